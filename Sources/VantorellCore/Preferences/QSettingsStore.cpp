#include "VantorellCore/Preferences/QSettingsStore.h"

#include "VantorellCore/Preferences/SettingsFileFormat.h"

namespace vantorell {

QSettingsStore::QSettingsStore()
    : settings_(std::make_unique<QSettings>(SettingsFileFormat::format(), QSettings::UserScope,
                                            QStringLiteral("Vantorell"), QStringLiteral("Vantorell"))) {}

QSettingsStore::QSettingsStore(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, SettingsFileFormat::format())) {}

QVariant QSettingsStore::object(const QString& key) const {
    if (!settings_->contains(key))
        return {};
    return settings_->value(key);
}

void QSettingsStore::setObject(const QString& key, const QVariant& value) {
    settings_->setValue(key, value);
    settings_->sync();
}

} // namespace vantorell
