#pragma once

#include "Vantorell/UI/Preferences/PermissionAccess.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace vantorell {

class AppActivationNotifier;
class AppPreferences;

namespace platform {
class LoginItemService;
}

// What the preferences window works on. The folder chooser and the file manager are reached
// through functions so that tests answer them without a modal dialog or another application.
struct PreferencesEnvironment {
    // Runs the folder chooser over `parent`; the chosen folder's path, or nothing when cancelled.
    using FolderChooser = std::function<std::optional<QString>(QWidget* parent)>;

    AppPreferences* preferences = nullptr;
    platform::LoginItemService* loginItems = nullptr;
    PermissionAccess permissions;
    FolderChooser chooseFolder;
    // Shows a folder selected in the file manager.
    std::function<void(const QUrl&)> reveal;
    AppActivationNotifier* activation = nullptr;

    // The application's own: its settings, the autostart entry of this executable, the system's
    // permissions, a directory dialog, and the activation of the application. The service it
    // makes lives as long as the process.
    static PreferencesEnvironment makeDefault(AppPreferences& preferences,
                                              std::function<void(const QUrl&)> reveal);
    // The directory dialog, titled "Select Save Folder" on its accept button, opened on `start`.
    static std::optional<QString> runFolderDialog(QWidget* parent, const QString& start);
};

} // namespace vantorell
