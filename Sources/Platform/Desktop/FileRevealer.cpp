#include "Platform/Desktop/FileRevealer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

namespace vantorell::platform {

namespace {

void openFolderOf(const QUrl& fileUrl) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fileUrl.toLocalFile()).absolutePath()));
}

} // namespace

void revealInFileManager(const QUrl& fileUrl) {
    if (!fileUrl.isLocalFile())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(fileUrl);
        return;
    }
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    request << QStringList{fileUrl.toString(QUrl::FullyEncoded)} << QString();
    // Asked without waiting: a file manager that has to start first must not hold up the GUI.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(request));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fileUrl](QDBusPendingCallWatcher* call) {
                         if (call->isError())
                             openFolderOf(fileUrl);
                         call->deleteLater();
                     });
}

} // namespace vantorell::platform
