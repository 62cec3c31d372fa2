#include "Vantorell/App/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
    // A socket file nobody listens on, as a killed copy leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));

    SingleInstance instance(path);
    EXPECT_EQ(instance.claim(), Role::primary);
    SingleInstance later(path);
    EXPECT_EQ(later.claim(), Role::secondary);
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
         QDir::tempPath() + QStringLiteral("/vantorell-%1-_1.socket").arg(::geteuid())},
        {"a runtime folder that is missing", "/nonexistent/runtime", ":1",
         QDir::tempPath() + QStringLiteral("/vantorell-%1-_1.socket").arg(::geteuid())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv runtimeDir("XDG_RUNTIME_DIR", c.runtimeDir);
        ScopedEnv display("DISPLAY", c.display);
        EXPECT_EQ(SingleInstance::defaultSocketPath(), c.expected);
    }
}

} // namespace
} // namespace vantorell
