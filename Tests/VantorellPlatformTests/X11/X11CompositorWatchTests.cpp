#include "Platform/X11/X11CompositorWatch.h"

#include "XvfbServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace vantorell::platform {
namespace {

// Runs the event loop until `condition` holds or half a minute has gone: another process is
// waited for.
bool pollUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        if (condition())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return false;
}

class X11CompositorWatchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString(); }
    void TearDown() override { stopCompositor(); }

    void startCompositor() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), xvfb.displayName());
        compositor.setProcessEnvironment(environment);
        compositor.start(QStringLiteral("xcompmgr"), {});
        ASSERT_TRUE(compositor.waitForStarted(10000));
    }
    void stopCompositor() {
        if (compositor.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(compositor.processId()), SIGTERM);
        if (!compositor.waitForFinished(10000))
            compositor.kill();
        compositor.waitForFinished(10000);
    }

    testing::XvfbServer xvfb;
    QProcess compositor;
};

TEST_F(X11CompositorWatchTest, FollowsACompositingManagerAsItStartsAndStops) {
    auto watch = X11CompositorWatch::connect(xvfb.displayName());
    ASSERT_TRUE(watch);
    EXPECT_FALSE(watch->isCompositing());
    std::vector<bool> heard;
    QObject::connect(watch.get(), &CompositorWatch::compositingChanged,
                     [&](bool compositing) { heard.push_back(compositing); });

    ASSERT_NO_FATAL_FAILURE(startCompositor());
    ASSERT_TRUE(pollUntil([&] { return watch->isCompositing(); }));
    // A watch made while the manager runs sees it at once.
    EXPECT_TRUE(X11CompositorWatch::connect(xvfb.displayName())->isCompositing());

    stopCompositor();
    ASSERT_TRUE(pollUntil([&] { return !watch->isCompositing(); }));
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));

    ASSERT_NO_FATAL_FAILURE(startCompositor());
    EXPECT_TRUE(pollUntil([&] { return watch->isCompositing(); })) << "a manager started again";
}

TEST(X11CompositorWatchConnectTest, NoServerGivesNoWatch) {
    EXPECT_FALSE(X11CompositorWatch::connect(QStringLiteral(":65000")));
}

} // namespace
} // namespace vantorell::platform
