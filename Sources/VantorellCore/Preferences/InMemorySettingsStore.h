#pragma once

#include "VantorellCore/Preferences/SettingsStore.h"

#include <QVariantMap>

namespace vantorell {

// Settings that live only as long as the object: for tests and for runs that must leave the
// user's settings alone.
class InMemorySettingsStore : public SettingsStore {
public:
    InMemorySettingsStore() = default;
    explicit InMemorySettingsStore(QVariantMap values) : values_(std::move(values)) {}

    QVariant object(const QString& key) const override { return values_.value(key); }
    void setObject(const QString& key, const QVariant& value) override { values_.insert(key, value); }

    const QVariantMap& values() const { return values_; }

private:
    QVariantMap values_;
};

} // namespace vantorell
