#include "Vantorell/UI/Preferences/PreferencesEnvironment.h"

#include "Platform/Desktop/LoginItemService.h"
#include "Vantorell/App/AppActivationNotifier.h"
#include "VantorellCore/Preferences/AppPreferences.h"

#include <QFileDialog>

namespace vantorell {

PreferencesEnvironment PreferencesEnvironment::makeDefault(std::function<void(const QUrl&)> reveal) {
    static platform::LoginItemService loginItems;
    PreferencesEnvironment environment;
    environment.preferences = &AppPreferences::shared();
    environment.loginItems = &loginItems;
    environment.permissions = PermissionAccess::system();
    environment.chooseFolder = [](QWidget* parent) {
        return runFolderDialog(parent, AppPreferences::shared().saveFolderURL().toLocalFile());
    };
    environment.reveal = std::move(reveal);
    environment.activation = &AppActivationNotifier::shared();
    return environment;
}

std::optional<QString> PreferencesEnvironment::runFolderDialog(QWidget* parent, const QString& start) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select Save Folder"));
    dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace vantorell
