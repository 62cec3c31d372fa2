#include "Platform/PlatformLoader.h"

#include "Platform/NullDisplayServer.h"
#include "Platform/X11/X11DisplayServer.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

namespace vantorell::platform {
namespace {

class ScopedDisplayName {
public:
    explicit ScopedDisplayName(const QByteArray& name) : previous_(qgetenv("DISPLAY")) {
        qputenv("DISPLAY", name);
    }
    ~ScopedDisplayName() { qputenv("DISPLAY", previous_); }

private:
    QByteArray previous_;
};

TEST(PlatformLoaderTest, PicksX11OnlyWhereAnXServerAnswers) {
    testing::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    const struct {
        QByteArray display;
        bool x11;
    } cases[] = {{xvfb.displayName().toLocal8Bit(), true}, {"", false}, {":4095", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display.toStdString());
        ScopedDisplayName display(c.display);
        const std::unique_ptr<DisplayServer> server = PlatformLoader::displayServer();
        ASSERT_TRUE(server);
        EXPECT_EQ(dynamic_cast<X11DisplayServer*>(server.get()) != nullptr, c.x11);
        EXPECT_EQ(dynamic_cast<NullDisplayServer*>(server.get()) != nullptr, !c.x11);
    }
}

TEST(PlatformLoaderTest, TheNullServerHasNothingToCapture) {
    NullDisplayServer server;
    EXPECT_TRUE(server.desktopContent().displays.empty());
    EXPECT_TRUE(server.desktopContent().windows.empty());
    EXPECT_THROW(server.grabRegion(QRect(0, 0, 10, 10), {}), DisplayServerError);
    EXPECT_THROW(server.grabWindow(1), DisplayServerError);
    EXPECT_FALSE(server.isTrustedForInput());
    EXPECT_EQ(server.pointerPosition(), std::nullopt);
}

} // namespace
} // namespace vantorell::platform
