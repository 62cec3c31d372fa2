#pragma once

#include "Vantorell/UI/Preferences/PreferencesEnvironment.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vantorell {

class DaylightButton;
class ModelChip;
class PathBox;
class SegmentedPicker;

// One permission of the preferences window: its title, a coloured dot and a line saying whether
// it is granted, and "Open Settings".
class PermissionRow : public QWidget {
    Q_OBJECT
public:
    PermissionRow(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

    void setState(bool granted, const QString& detail);
    bool isGranted() const { return granted_; }
    QString detail() const;
    QColor dotColour() const;
    DaylightButton* settingsButton() const { return button_; }

private:
    bool granted_ = false;
    QWidget* dot_;
    QLabel* detail_;
    DaylightButton* button_;
};

// The content of the preferences window. It keeps no copy of a setting: every control shows the
// settings object and writes each change to it at once, and follows changes made elsewhere.
// Launch at login and the permissions are the system's; they are read again whenever the view
// comes on screen and whenever the application becomes active.
class PreferencesView : public QWidget {
    Q_OBJECT
public:
    static constexpr int viewWidth = 560;
    static constexpr int viewHeight = 690;
    // On a low screen: header and buttons whole, the settings scrolled.
    static constexpr int minimumViewHeight = 400;

    static const QString registeredNote;
    static const QString removedNote;
    // The note after a failed change of launch at login, carrying the system's description.
    static QString loginFailureNote(const QString& error);

    explicit PreferencesView(PreferencesEnvironment environment, QWidget* parent = nullptr);

    void chooseSaveFolder();
    void revealSaveFolder();
    void setLaunchAtLogin(bool enabled);
    void refreshSystemStates();
    PermissionRow* permissionRow(const QString& title, bool granted, const QString& detail,
                                 std::function<void()> action);

    bool launchAtLogin() const { return launchAtLogin_; }
    const std::optional<QString>& loginStatusNote() const { return loginStatusNote_; }
    bool hasScreenPermission() const { return hasScreenPermission_; }
    bool hasAccessibilityPermission() const { return hasAccessibilityPermission_; }

    PathBox* pathBox() const { return pathBox_; }
    DaylightButton* chooseButton() const { return chooseButton_; }
    DaylightButton* revealButton() const { return revealButton_; }
    // The checkbox labelled `label` exactly; null when there is none.
    QCheckBox* checkBox(const QString& label) const;
    QCheckBox* launchAtLoginBox() const { return launchBox_; }
    QLabel* noteLabel() const { return note_; }
    SegmentedPicker* formatPicker() const { return formatPicker_; }
    SegmentedPicker* providerPicker() const { return providerPicker_; }
    QLineEdit* endpointField() const { return endpoint_; }
    QLineEdit* modelField() const { return model_; }
    const QList<ModelChip*>& modelChips() const { return chips_; }
    PermissionRow* screenRow() const { return screenRow_; }
    PermissionRow* accessibilityRow() const { return accessibilityRow_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHeader();
    void addSaveFolderSection(QVBoxLayout* column);
    void addCaptureSection(QVBoxLayout* column);
    void addLocalAISection(QVBoxLayout* column);
    void addPermissionsSection(QVBoxLayout* column);
    QCheckBox* addToggle(QVBoxLayout* column, const QString& label, bool (AppPreferences::*read)() const,
                         void (AppPreferences::*write)(bool));
    QLineEdit* makeField(const QString& placeholder, void (AppPreferences::*write)(const QString&));
    void rebuildChips();
    // Shows the settings as they are now.
    void showPreferences();
    void showSystemStates();

    PreferencesEnvironment environment_;
    AppPreferences& preferences_;
    bool launchAtLogin_ = false;
    std::optional<QString> loginStatusNote_;
    bool hasScreenPermission_ = false;
    bool hasAccessibilityPermission_ = false;

    PathBox* pathBox_ = nullptr;
    DaylightButton* chooseButton_ = nullptr;
    DaylightButton* revealButton_ = nullptr;
    QCheckBox* launchBox_ = nullptr;
    QLabel* note_ = nullptr;
    QList<std::pair<QCheckBox*, bool (AppPreferences::*)() const>> toggles_;
    SegmentedPicker* formatPicker_ = nullptr;
    SegmentedPicker* providerPicker_ = nullptr;
    QLineEdit* endpoint_ = nullptr;
    QLineEdit* model_ = nullptr;
    QWidget* chipRow_ = nullptr;
    QList<ModelChip*> chips_;
    PermissionRow* screenRow_ = nullptr;
    PermissionRow* accessibilityRow_ = nullptr;
};

} // namespace vantorell
