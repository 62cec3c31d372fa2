#pragma once

#include "Vantorell/UI/Preferences/PermissionAccess.h"

#include <QObject>
#include <QPointer>
#include <QRect>

namespace vantorell {

class AppActivationNotifier;
class AppPreferences;
class ClosingWindow;
class MainMenu;
class QuickGuideView;

// The guide's content rectangle on `visible`, a screen's available geometry, with a menu bar of
// `menuBarHeight` above the view: centred across and a little above the middle, shortened (its
// feature list scrolls) where the screen is too low for it.
QRect quickGuideWindowContent(const QRect& visible, int menuBarHeight);

// Owns the one quick-start guide: show() brings the open guide forward, also out of the task bar
// when minimised, and where it is; else it builds a new one on the screen under the pointer.
class QuickGuideWindowController : public QObject {
    Q_OBJECT
public:
    QuickGuideWindowController(AppPreferences& preferences, PermissionAccess permissions,
                               AppActivationNotifier* activation, QObject* parent = nullptr);
    ~QuickGuideWindowController() override;

    // The menus that windows of the application show; none in tests.
    void setMainMenu(const MainMenu* menu) { mainMenu_ = menu; }

    void show();
    void windowWillClose();

    // Null while no window is open.
    ClosingWindow* window() const;
    QuickGuideView* view() const;

private:
    AppPreferences& preferences_;
    PermissionAccess permissions_;
    QPointer<AppActivationNotifier> activation_;
    const MainMenu* mainMenu_ = nullptr;
    QPointer<ClosingWindow> window_;
    QPointer<QuickGuideView> view_;
};

} // namespace vantorell
