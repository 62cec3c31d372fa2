#pragma once

#include "VantorellCore/Preferences/SettingsStore.h"

#include <QSettings>

#include <memory>

namespace vantorell {

// Settings kept by QSettings. Every write is flushed at once so that a crash loses nothing
// assigned before it.
class QSettingsStore : public SettingsStore {
public:
    // The user's own settings of the application.
    QSettingsStore();
    // Settings in an INI file at `filePath`.
    explicit QSettingsStore(const QString& filePath);

    QVariant object(const QString& key) const override;
    void setObject(const QString& key, const QVariant& value) override;

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace vantorell
