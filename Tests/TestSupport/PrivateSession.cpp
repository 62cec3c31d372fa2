#include "PrivateSession.h"

#include <QDir>
#include <QFile>

namespace vantorell::testing {

QProcessEnvironment privateSessionEnvironment(QProcessEnvironment base, const QString& display,
                                              const QString& home, const QString& runtime) {
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    base.insert(QStringLiteral("DISPLAY"), display);
    base.remove(QStringLiteral("QT_QPA_PLATFORM"));
    base.remove(QStringLiteral("WAYLAND_DISPLAY"));
    base.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    const QDir homeFolder(home);
    base.insert(QStringLiteral("HOME"), home);
    base.insert(QStringLiteral("XDG_CONFIG_HOME"), homeFolder.filePath(QStringLiteral(".config")));
    base.insert(QStringLiteral("XDG_DATA_HOME"), homeFolder.filePath(QStringLiteral(".local/share")));
    base.insert(QStringLiteral("XDG_CACHE_HOME"), homeFolder.filePath(QStringLiteral(".cache")));
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return base;
}

} // namespace vantorell::testing
