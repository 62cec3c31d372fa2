#pragma once

#include <QObject>
#include <QString>

#include <chrono>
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

    // What a local process can hold of the running copy: a connection that says nothing is
    // dropped after `idleTimeout`, and beyond `maxConnections` at once new ones are refused. The
    // claim waits at most `claimWait` for another launch that is claiming at the same moment.
    struct Limits {
        std::chrono::milliseconds idleTimeout{2000};
        int maxConnections = 8;
        std::chrono::milliseconds claimWait{5000};
    };

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    SingleInstance(QString socketPath, Limits limits, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket of this user on this display: in the user's runtime folder, else in a folder of
    // this user's own in the temp folder, else (when another user took that name) in the user's
    // cache folder. The folder is made when missing.
    static QString defaultSocketPath();
    // The file whose lock makes "ask the running copy, else become it" one step for concurrent
    // launches.
    QString lockPath() const { return socketPath_ + QStringLiteral(".lock"); }

    Role claim();

    // Asks a copy of this user listening on `socketPath` to come forward, with nothing of Qt's
    // event machinery, so that a later launch can leave before it starts any. False when nobody
    // of this user listens there or the request could not be sent at once: `claim` then decides.
    static bool askRunningCopyBeforeStart(const QString& socketPath);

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

    Role claimHoldingTheLock();

    QString socketPath_;
    Limits limits_;
    QLocalServer* server_ = nullptr;
    int openConnections_ = 0;
};

} // namespace vantorell
