#include "Vantorell/App/SingleInstance.h"

#include "XvfbServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <csignal>
#include <cstdlib>
#include <functional>

namespace {

using vantorell::SingleInstance;

QProcess* startApp(QProcess& process, const QProcessEnvironment& environment) {
    process.setProcessEnvironment(environment);
    process.setProgram(QStringLiteral(VANTORELL_APP_PATH));
    process.start();
    return &process;
}

// Polls `condition` until it holds, so that the test never races the start-up of another process.
bool waitUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    return false;
}

// True once the process has its own handler for `signal` (the SigCgt mask of /proc/<pid>/status).
bool isCatching(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
            return mask & (quint64(1) << (signal - 1));
        }
    }
    return false;
}

// An offscreen session on the null platform, with no display named (its single-instance socket is
// the one for no display): the app must run without hotkeys.
QProcessEnvironment offscreenEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VANTORELL_PLATFORM"), QStringLiteral("null"));
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

TEST(VantorellAppTest, QuitsCleanlyOnTerminationSignals) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcess process;
        startApp(process, offscreenEnvironment());
        ASSERT_TRUE(process.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return isCatching(process.processId(), signal); }));
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }
}

TEST(VantorellAppTest, ExplainsAndExitsWithoutADisplay) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    startApp(process, environment);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("DISPLAY is not set"));
}

TEST(VantorellAppTest, ALaunchWhileACopyRunsBringsThatCopyForward) {
    const QProcessEnvironment environment = offscreenEnvironment();
    // The socket is named after the display the launch sees.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    const QString socketPath = SingleInstance::defaultSocketPath();
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
    SingleInstance running(socketPath);
    QSignalSpy reopened(&running, &SingleInstance::reopenRequested);
    ASSERT_EQ(running.claim(), SingleInstance::Role::primary);

    QProcess launch;
    startApp(launch, environment);
    ASSERT_TRUE(launch.waitForFinished(10000));
    EXPECT_EQ(launch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launch.exitCode(), 0);
    ASSERT_TRUE(reopened.wait());
    EXPECT_EQ(reopened.count(), 1);
}

// On a real X server: the second launch leaves, the first keeps running with its hotkeys until
// it quits, and then gives them all back.
TEST(VantorellAppTest, UnderXTheFirstCopyStaysAndItsHotkeysGoWithIt) {
    vantorell::testing::XvfbServer server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server.displayName());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const QString socketPath = environment.value(QStringLiteral("XDG_RUNTIME_DIR")) +
                               QStringLiteral("/vantorell-_%1.socket").arg(server.displayName().mid(1));

    QProcess first;
    startApp(first, environment);
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(socketPath); }));

    QProcess second;
    startApp(second, environment);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(socketPath));

    xcb_connection_t* other = xcb_connect(server.displayName().toLocal8Bit().constData(), nullptr);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    for (const xcb_keysym_t key : {'6', '7', '8', '9', '0'}) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, key);
        xcb_generic_error_t* error = xcb_request_check(
            other, xcb_grab_key_checked(other, 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, codes[0],
                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        EXPECT_EQ(error, nullptr) << static_cast<char>(key);
        std::free(error);
        std::free(codes);
    }
    xcb_key_symbols_free(symbols);
    xcb_disconnect(other);
}

} // namespace
