#include "Vantorell/App/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace vantorell {
namespace {

using Role = SingleInstance::Role;

// Sets an environment variable for the life of the object; an empty value unsets it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), previous_(qgetenv(name)), hadPrevious_(qEnvironmentVariableIsSet(name)) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv() {
        if (hadPrevious_)
            qputenv(name_, previous_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray previous_;
    bool hadPrevious_;
};

// A socket file nobody listens on, as a killed copy leaves it.
bool leaveSocketFile(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path = folder.path() + QStringLiteral("/vantorell.socket");
};

TEST_F(SingleInstanceTest, ALaterLaunchAsksTheRunningCopyToComeForward) {
    {
        SingleInstance first(path);
        QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
        ASSERT_EQ(first.claim(), Role::primary);

        SingleInstance second(path);
        EXPECT_EQ(second.claim(), Role::secondary);
        ASSERT_TRUE(reopened.wait());
        EXPECT_EQ(reopened.count(), 1);
    }
    SingleInstance afterTheFirstQuit(path);
    EXPECT_EQ(afterTheFirstQuit.claim(), Role::primary);
}

TEST_F(SingleInstanceTest, WhatACrashedCopyLeftBehindIsReplaced) {
    ASSERT_TRUE(leaveSocketFile(path));
    ASSERT_TRUE(QFile::exists(path));

    SingleInstance instance(path);
    EXPECT_EQ(instance.claim(), Role::primary);
    SingleInstance later(path);
    EXPECT_EQ(later.claim(), Role::secondary);
}

// The ask a launch makes before it starts Qt reaches the running copy as the claim's own does;
// with nobody listening, or only a crashed copy's socket file, it gives up and leaves the claim
// to decide.
TEST_F(SingleInstanceTest, TheAskBeforeStartReachesOnlyALiveCopy) {
    EXPECT_FALSE(SingleInstance::askRunningCopyBeforeStart(path)) << "nobody listens";
    ASSERT_TRUE(leaveSocketFile(path));
    EXPECT_FALSE(SingleInstance::askRunningCopyBeforeStart(path)) << "a file left behind";
    EXPECT_FALSE(SingleInstance::askRunningCopyBeforeStart(folder.path() + QLatin1Char('/') +
                                                           QString(200, QLatin1Char('x'))))
        << "a path too long for a socket";

    SingleInstance running(path);
    QSignalSpy reopened(&running, &SingleInstance::reopenRequested);
    ASSERT_EQ(running.claim(), Role::primary);
    EXPECT_TRUE(SingleInstance::askRunningCopyBeforeStart(path));
    ASSERT_TRUE(reopened.wait());
    EXPECT_EQ(reopened.count(), 1);
}

TEST_F(SingleInstanceTest, OnlyTheReopenRequestCounts) {
    SingleInstance running(path);
    QSignalSpy reopened(&running, &SingleInstance::reopenRequested);
    ASSERT_EQ(running.claim(), Role::primary);

    QLocalSocket other;
    other.connectToServer(path);
    ASSERT_TRUE(other.waitForConnected());
    other.write("quit\n");
    QLocalSocket flood;
    flood.connectToServer(path);
    ASSERT_TRUE(flood.waitForConnected());
    QSignalSpy floodCutOff(&flood, &QLocalSocket::disconnected);
    flood.write(QByteArray(4096, 'x'));
    ASSERT_TRUE(floodCutOff.wait()) << "a request without an end is cut off";

    SingleInstance later(path);
    EXPECT_EQ(later.claim(), Role::secondary);
    ASSERT_TRUE(reopened.wait());
    EXPECT_EQ(reopened.count(), 1);
}

TEST(SingleInstancePathTest, OnePerUserAndDisplayInAPrivateFolder) {
    QTemporaryDir runtime;
    const struct {
        const char* name;
        QByteArray runtimeDir;
        QByteArray display;
        QString expected;
    } cases[] = {
        {"runtime folder", runtime.path().toLocal8Bit(), ":0", runtime.path() + "/vantorell-_0.socket"},
        {"remote display", runtime.path().toLocal8Bit(), "host:10.0",
         runtime.path() + "/vantorell-host_10.0.socket"},
        {"no display", runtime.path().toLocal8Bit(), "", runtime.path() + "/vantorell-nodisplay.socket"},
        {"a display name that is a path", runtime.path().toLocal8Bit(), "../../x:1",
         runtime.path() + "/vantorell-.._.._x_1.socket"},
        {"no runtime folder", "", ":1",
         QDir::tempPath() + QStringLiteral("/vantorell-%1/vantorell-_1.socket").arg(::geteuid())},
        {"a runtime folder that is missing", "/nonexistent/runtime", ":1",
         QDir::tempPath() + QStringLiteral("/vantorell-%1/vantorell-_1.socket").arg(::geteuid())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv runtimeDir("XDG_RUNTIME_DIR", c.runtimeDir);
        ScopedEnv display("DISPLAY", c.display);
        EXPECT_EQ(SingleInstance::defaultSocketPath(), c.expected);
    }
}

TEST(SingleInstancePathTest, AFolderOfAnotherUserInTheSharedTempIsNeverUsed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a folder of another user needs root";
    QTemporaryDir temp;
    ScopedEnv tmpdir("TMPDIR", temp.path().toLocal8Bit());
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", "");
    ScopedEnv display("DISPLAY", ":3");
    const QString taken = QDir::tempPath() + QStringLiteral("/vantorell-%1").arg(::geteuid());
    ASSERT_TRUE(QDir().mkpath(taken));
    ASSERT_EQ(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);

    const QString path = SingleInstance::defaultSocketPath();
    EXPECT_FALSE(path.startsWith(taken));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/vantorell/vantorell-_3.socket")));
    const QFileInfo folder(QFileInfo(path).path());
    EXPECT_EQ(folder.ownerId(), ::geteuid());
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);

    SingleInstance instance(path);
    EXPECT_EQ(instance.claim(), Role::primary);
}

// Connections that never say anything are dropped after the idle time-out, and never more than
// the cap are held at once; the running copy still answers a real launch afterwards.
TEST_F(SingleInstanceTest, IdleConnectionsAreCappedAndTimedOut) {
    SingleInstance::Limits limits;
    limits.idleTimeout = std::chrono::milliseconds(300);
    limits.maxConnections = 4;
    SingleInstance running(path, limits);
    ASSERT_EQ(running.claim(), Role::primary);
    QSignalSpy reopened(&running, &SingleInstance::reopenRequested);

    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 12; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(path);
        ASSERT_TRUE(idle.back()->waitForConnected(2000));
    }
    const auto stillOpen = [&] {
        return std::count_if(idle.begin(), idle.end(), [](const auto& socket) {
            return socket->state() == QLocalSocket::ConnectedState;
        });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (auto& socket : idle)
            socket->waitForReadyRead(1);
        return stillOpen() <= limits.maxConnections;
    }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (auto& socket : idle)
            socket->waitForReadyRead(1);
        return stillOpen() == 0;
    }, 10000));

    SingleInstance later(path);
    EXPECT_EQ(later.claim(), Role::secondary);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopened.count() == 1; }, 5000));
}

// While another launch holds the claim, a launch waits for it and does not become a second
// primary; once the lock is free the claim goes ahead.
TEST_F(SingleInstanceTest, TheClaimIsMadeUnderALock) {
    SingleInstance::Limits limits;
    limits.claimWait = std::chrono::milliseconds(200);
    SingleInstance instance(path, limits);

    const int holder = ::open(QFile::encodeName(instance.lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_EQ(instance.claim(), Role::unavailable);
    EXPECT_FALSE(QFileInfo::exists(path));

    ::close(holder);
    EXPECT_EQ(instance.claim(), Role::primary);
}

} // namespace
} // namespace vantorell
