#include "XvfbServer.h"

#include "Platform/Desktop/SessionEnvironment.h"
#include "ScopedVariable.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace vantorell {
namespace {

// The fixture every X11 test stands on: a private server that comes up and names itself.
TEST(XvfbServerTest, StartsAPrivateDisplayAndExportsIt) {
    testing::XvfbServer server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    testing::ScopedDisplay display(server);
    EXPECT_TRUE(platform::SessionEnvironment::hasX11Display());
    EXPECT_EQ(platform::SessionEnvironment::x11DisplayName(), server.displayName());
}

// An "Xvfb" first on the PATH that runs `script` (sh) in place of the real one, which it may start
// with "$REAL" "$@".
class StandInXvfb {
public:
    explicit StandInXvfb(const QByteArray& script)
        : real_(QStandardPaths::findExecutable(QStringLiteral("Xvfb"))),
          path_("PATH", folder_.path().toLocal8Bit() + ':' + qgetenv("PATH")) {
        QFile file(folder_.filePath(QStringLiteral("Xvfb")));
        if (real_.isEmpty() || !file.open(QIODevice::WriteOnly))
            return;
        file.write("#!/bin/sh\nREAL='" + real_.toLocal8Bit() + "'\ncd '" + folder_.path().toLocal8Bit() +
                   "'\n" + script);
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ready_ = true;
    }

    bool ready() const { return ready_; }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    QString real_;
    testing::ScopedVariable path_;
    bool ready_ = false;
};

// A machine too loaded to let the server start for a long while: it is waited for until it takes
// clients, however long that is, and not given up on after a fixed time.
TEST(XvfbServerTest, AServerSlowToStartIsWaitedForUntilItTakesClients) {
    const StandInXvfb standIn("while [ ! -e go ]; do sleep 0.1; done\nexec \"$REAL\" \"$@\"\n");
    ASSERT_TRUE(standIn.ready());
    std::unique_ptr<testing::XvfbServer> server;
    std::thread starting([&] { server = std::make_unique<testing::XvfbServer>(); });
    // Longer than a fixed wait for the server would have allowed.
    std::this_thread::sleep_for(std::chrono::seconds(20));
    QFile go(standIn.filePath(QStringLiteral("go")));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    starting.join();
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    EXPECT_FALSE(server->displayName().isEmpty());
}

// A server that ends before it takes clients says so at once rather than leaving the test waiting.
TEST(XvfbServerTest, AServerThatEndsAtItsStartIsReportedAtOnce) {
    const StandInXvfb standIn("exit 1\n");
    ASSERT_TRUE(standIn.ready());
    const testing::XvfbServer server;
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.error().toStdString(), "Xvfb ended before it reported a display number");
}

} // namespace
} // namespace vantorell
