#include "Vantorell/UI/Preferences/PreferencesEnvironment.h"

#include "Platform/Desktop/LoginItemService.h"
#include "Vantorell/UI/Common/AppActivationNotifier.h"
#include "VantorellCore/Preferences/AppPreferences.h"

#include <QFileDialog>

namespace vantorell {

PreferencesEnvironment PreferencesEnvironment::makeDefault(AppPreferences& preferences,
                                                           std::function<void(const QUrl&)> reveal) {
    static platform::LoginItemService loginItems;
    PreferencesEnvironment environment;
    environment.preferences = &preferences;
    environment.loginItems = &loginItems;
    environment.permissions = PermissionAccess::system();
    environment.chooseFolder = [&preferences](QWidget* parent) {
        return runFolderDialog(parent, preferences.saveFolderURL().toLocalFile());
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
