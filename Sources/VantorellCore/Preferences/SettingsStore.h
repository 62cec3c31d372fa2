#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace vantorell {

// A persistent key-value store for settings. Backends hold plain values; the typed reads below
// give every absent or unusable entry a fixed answer, so loading settings can never fail.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The value stored under `key`; an invalid QVariant when there is none.
    virtual QVariant object(const QString& key) const = 0;
    virtual void setObject(const QString& key, const QVariant& value) = 0;

    bool contains(const QString& key) const { return object(key).isValid(); }

    // The text under `key`; numbers and Booleans read as their text, anything else as none.
    std::optional<QString> string(const QString& key) const;

    // False when the key is absent. Text counts as true when it says "true" or "yes" (any case) or
    // holds a non-zero number.
    bool boolean(const QString& key) const;

    // 0 when the key is absent or holds nothing numeric.
    double number(const QString& key) const;

    void setString(const QString& key, const QString& value) { setObject(key, value); }
    void setBoolean(const QString& key, bool value) { setObject(key, value); }
    void setNumber(const QString& key, double value) { setObject(key, value); }
};

} // namespace vantorell
