#pragma once

#include "Vantorell/UI/Common/RoundedPanel.h"
#include "Vantorell/UI/Preferences/PermissionAccess.h"
#include "Vantorell/UI/QuickGuide/GuideFeatureCard.h"

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;

namespace vantorell {

class AppActivationNotifier;
class AppPreferences;
class DaylightButton;
class SymbolView;
class TextLabel;

// One permission in the guide's header: a shield, the title with a GRANTED or NEEDED badge, a
// line on what the permission is for, and the button to its settings.
class PermissionBadgeCard : public RoundedPanel {
    Q_OBJECT
public:
    PermissionBadgeCard(const QString& title, const QString& buttonTitle, std::function<void()> action,
                        QWidget* parent = nullptr);

    void setState(bool granted, const QString& subtitle);
    bool isGranted() const { return granted_; }
    QString symbolName() const;
    QString badgeText() const;
    QString subtitle() const;
    DaylightButton* button() const { return button_; }

private:
    bool granted_ = false;
    QWidget* iconSlot_;
    SymbolView* icon_ = nullptr;
    TextLabel* badge_;
    QLabel* subtitle_;
    DaylightButton* button_;
};

// The guide's content: the welcome header with the two permissions, the feature cards and the
// global shortcuts, and the footer with the start-up checkbox and "Get Started". The permissions
// are probed when the view is made and read again only on appearing, when the application
// becomes active and on "Refresh Status".
class QuickGuideView : public QWidget {
    Q_OBJECT
public:
    static constexpr int viewWidth = 820;
    static constexpr int viewHeight = 740;
    // On a low screen: the header and footer whole, the feature list scrolled.
    static constexpr int minimumViewHeight = 420;
    static constexpr int minimumCardHeight = 86;

    QuickGuideView(AppPreferences& preferences, PermissionAccess permissions,
                   AppActivationNotifier* activation, std::function<void()> onClose,
                   QWidget* parent = nullptr);

    bool hasScreenPermission() const { return hasScreenPermission_; }
    bool hasAccessibilityPermission() const { return hasAccessibilityPermission_; }
    const std::vector<GuideFeatureCard>& featureCards() const { return featureCards_; }

    void refreshPermissions();

    PermissionBadgeCard* permissionBadgeCard(const QString& title, const QString& subtitle, bool granted,
                                             const QString& buttonTitle, std::function<void()> action);
    static QWidget* featureCardView(const GuideFeatureCard& card);
    static QWidget* shortcutChip(const QString& label, const QString& keys);

    PermissionBadgeCard* screenCard() const { return screenCard_; }
    PermissionBadgeCard* accessibilityCard() const { return accessibilityCard_; }
    DaylightButton* refreshButton() const { return refreshButton_; }
    QCheckBox* startupCheckBox() const { return startupBox_; }
    DaylightButton* getStartedButton() const { return getStarted_; }
    const QList<QWidget*>& cardViews() const { return cardViews_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeContent();
    QWidget* makeFooter();
    void showPermissions();

    AppPreferences& preferences_;
    PermissionAccess permissions_;
    std::function<void()> onClose_;
    bool hasScreenPermission_;
    bool hasAccessibilityPermission_;
    std::vector<GuideFeatureCard> featureCards_;

    PermissionBadgeCard* screenCard_ = nullptr;
    PermissionBadgeCard* accessibilityCard_ = nullptr;
    DaylightButton* refreshButton_ = nullptr;
    QCheckBox* startupBox_ = nullptr;
    DaylightButton* getStarted_ = nullptr;
    QList<QWidget*> cardViews_;
};

} // namespace vantorell
