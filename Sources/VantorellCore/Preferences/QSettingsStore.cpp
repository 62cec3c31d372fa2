#include "VantorellCore/Preferences/QSettingsStore.h"

namespace vantorell {

QSettingsStore::QSettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("Vantorell"), QStringLiteral("Vantorell"))) {}

QSettingsStore::QSettingsStore(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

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
