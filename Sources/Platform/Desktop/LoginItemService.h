#pragma once

#include <QString>

#include <optional>

namespace vantorell::platform {

// Starting the application when the user logs in, through the desktop's autostart folder: an
// entry "vantorell.desktop" in $XDG_CONFIG_HOME/autostart (~/.config/autostart when the variable
// is unset or not absolute) that runs this executable. The entry is the only state: the service
// reads it back at every call, so a change made in the desktop's own settings shows at once.
class LoginItemService {
public:
    enum class Status { enabled, notRegistered };

    // A service that starts `executablePath` (this process's executable when empty).
    explicit LoginItemService(QString executablePath = {});

    // Enabled while the entry exists and is not switched off by "Hidden=true" or
    // "X-GNOME-Autostart-enabled=false".
    Status status() const;
    // Writes the entry atomically, making the autostart folder when it is missing. Returns the
    // system's description of what failed, or nothing on success.
    std::optional<QString> registerItem() const;
    // Removes the entry; nothing there counts as success. Returns the failure's description.
    std::optional<QString> unregisterItem() const;

    const QString& executablePath() const { return executablePath_; }

    // Where the entry lives, read from the environment at every call.
    static QString autostartFolder();
    static QString entryPath();

    // The entry's text for `executablePath`.
    static QByteArray desktopEntry(const QString& executablePath);
    // `program` as one argument of an Exec line: quoted, with the quoting's escapes, "%" written
    // "%%" so that it is not read as a field code, and the escapes of a string value on top.
    static QString execArgument(const QString& program);

private:
    QString executablePath_;
};

} // namespace vantorell::platform
