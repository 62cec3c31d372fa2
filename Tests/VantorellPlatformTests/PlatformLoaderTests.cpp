#include "Platform/PlatformLoader.h"

#include "Platform/Audio/AudioCapture.h"
#include "Platform/CompositorWatch.h"
#include "Platform/Input/GlobalInputMonitor.h"
#include "Platform/Input/PointerInput.h"
#include "Platform/NullDisplayServer.h"
#include "Platform/WindowHints.h"
#include "Platform/X11/X11DisplayServer.h"
#include "Platform/X11/X11HotkeyGrabber.h"
#include "Platform/X11/X11PointerInput.h"
#include "ScopedVariable.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantorell::platform {
namespace {

using testing::ScopedVariable;

TEST(PlatformLoaderTest, PicksX11OnlyWhereAnXServerAnswers) {
    testing::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    const struct {
        QByteArray display;
        bool x11;
    } cases[] = {{xvfb.displayName().toLocal8Bit(), true}, {"", false}, {":4095", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display.toStdString());
        ScopedVariable display("DISPLAY", c.display);
        const std::unique_ptr<DisplayServer> server = PlatformLoader::displayServer();
        ASSERT_TRUE(server);
        EXPECT_EQ(dynamic_cast<X11DisplayServer*>(server.get()) != nullptr, c.x11);
        EXPECT_EQ(dynamic_cast<NullDisplayServer*>(server.get()) != nullptr, !c.x11);
    }
}

// One variable picks the backend of every piece: the null one makes nothing reach the X server
// that answers, and anything else leaves the pick to the session.
TEST(PlatformLoaderTest, TheVariableMakesEveryPieceNull) {
    testing::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    ScopedVariable display("DISPLAY", xvfb.displayName().toLocal8Bit());
    const struct {
        std::optional<QByteArray> value;
        PlatformLoader::Backend backend;
    } cases[] = {{std::nullopt, PlatformLoader::Backend::x11},
                 {"x11", PlatformLoader::Backend::x11},
                 {"wayland", PlatformLoader::Backend::x11},
                 {"null", PlatformLoader::Backend::null}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)").toStdString());
        ScopedVariable variable(PlatformLoader::backendVariable, c.value);
        EXPECT_EQ(PlatformLoader::backend(), c.backend);
        const bool x11 = c.backend == PlatformLoader::Backend::x11;

        const std::unique_ptr<DisplayServer> server = PlatformLoader::displayServer();
        EXPECT_EQ(dynamic_cast<X11DisplayServer*>(server.get()) != nullptr, x11);
        EXPECT_EQ(dynamic_cast<NullDisplayServer*>(server.get()) != nullptr, !x11);

        const std::unique_ptr<PointerInput> pointer = PlatformLoader::pointerInput();
        EXPECT_EQ(dynamic_cast<X11PointerInput*>(pointer.get()) != nullptr, x11);
        EXPECT_EQ(dynamic_cast<NullPointerInput*>(pointer.get()) != nullptr, !x11);

        const std::unique_ptr<HotkeyGrabber> hotkeys = PlatformLoader::hotkeyGrabber();
        auto* x11Hotkeys = dynamic_cast<X11HotkeyGrabber*>(hotkeys.get());
        EXPECT_EQ(x11Hotkeys && x11Hotkeys->isConnected(), x11);
        EXPECT_EQ(dynamic_cast<NullHotkeyGrabber*>(hotkeys.get()) != nullptr, !x11);

        // Qt shows these tests offscreen: nothing of its windows is X11's in either backend.
        EXPECT_TRUE(dynamic_cast<NullInputMonitor*>(PlatformLoader::inputMonitor().get()));
        EXPECT_TRUE(dynamic_cast<NullWindowHints*>(PlatformLoader::windowHints().get()));
        EXPECT_TRUE(dynamic_cast<FixedCompositorWatch*>(PlatformLoader::compositorWatch().get()));

        const std::unique_ptr<AudioCapture> audio = PlatformLoader::audioCapture();
        ASSERT_TRUE(audio);
        EXPECT_EQ(dynamic_cast<NullAudioCapture*>(audio.get()) != nullptr, !x11);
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

TEST(PlatformLoaderTest, TheNullHotkeysAndSoundTakeNothing) {
    NullHotkeyGrabber hotkeys;
    EXPECT_FALSE(hotkeys.grab(1, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_4)));

    // Recordings go silent: no microphone, and no source opens.
    NullAudioCapture audio;
    EXPECT_EQ(audio.microphoneAuthorization(), MicrophoneAuthorization::denied);
    EXPECT_THROW(audio.start(true, false, {}), AudioCaptureError);
    EXPECT_THROW(audio.start(false, true, {}), AudioCaptureError);
    EXPECT_EQ(audio.start(false, false, {}), nullptr);
}

} // namespace
} // namespace vantorell::platform
