#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace vantorell {

// Keeps one running copy of the application per user and display. The first copy listens on a
// local socket; a later launch finds it there, asks it to come forward and leaves.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        // This process is the running copy and listens for later launches.
        primary,
        // Another copy runs and was asked to come forward; this process should exit.
        secondary,
        // Neither: the socket is someone else's or cannot be made. The process runs alone.
        unavailable,
    };

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket of this user on this display: in the user's runtime folder, else in the temp
    // folder under a name that carries the user id.
    static QString defaultSocketPath();

    Role claim();

signals:
    // A later launch asked this copy to come forward.
    void reopenRequested();

private:
    bool listen();
    // Connects to whoever listens and sends the request. Empty when nobody listens (a socket
    // file left behind by a copy that crashed), false when the listener is not this user's.
    std::optional<bool> askRunningCopyToReopen();
    void accept();
    void read(QLocalSocket* socket);

    QString socketPath_;
    QLocalServer* server_ = nullptr;
};

} // namespace vantorell
