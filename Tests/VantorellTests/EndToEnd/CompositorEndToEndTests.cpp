// The overlays over the live screen and the floating panels on desktops with and without a
// compositing manager: openbox alone, and openbox with xcompmgr. Without a compositing manager a
// translucent window shows black wherever it is not painted, so what the user sees is read back
// from the screen itself and compared with the desktop by pixels.
#include "EndToEnd/EndToEndSupport.h"
#include "UI/UiTestSupport.h"

#include "Vantorell/UI/Common/PanelPlacement.h"

#include <QImage>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::end_to_end::Desktop;
using testing::end_to_end::displaySize;
using testing::end_to_end::EndToEndTest;
using testing::end_to_end::pollUntil;
using testing::end_to_end::shareDimmed;
using testing::end_to_end::StartSettings;

// Where a picture of ImageMagick's shows on the desktop, and the part of it that no bar or card of
// the overlays covers.
const QRect pictureFrame(640, 150, 600, 400);
const QRect comparedArea(700, 280, 460, 220);
// The pointer rests on the bare desktop, where no window is highlighted.
const QPoint restingPointer(300, 300);

class CompositorEndToEndTest : public EndToEndTest {
protected:
    explicit CompositorEndToEndTest(bool compositor)
        : EndToEndTest(displaySize, StartSettings::forCaptures,
                       Desktop{.windowManager = true, .compositor = compositor}) {}

    // A light desktop with a gradient picture on it, and the application.
    void startDesktopAndApp() {
        run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#c8d4e0")});
        startProgram(
            QStringLiteral("display"),
            {QStringLiteral("-title"), QStringLiteral("gradient-picture"), QStringLiteral("-geometry"),
             QStringLiteral("+%1+%2").arg(pictureFrame.x()).arg(pictureFrame.y()), QStringLiteral("-size"),
             QStringLiteral("%1x%2").arg(pictureFrame.width()).arg(pictureFrame.height()),
             QStringLiteral("gradient:white-gray35")});
        ASSERT_TRUE(waitForWindow(QStringLiteral("gradient-picture")));
        startApp();
        xdotool({QStringLiteral("mousemove"), QString::number(restingPointer.x()),
                 QString::number(restingPointer.y())});
    }

    // Opens the overlay of `digit`'s hotkey and returns the screen as the user sees it once the
    // overlay shows `desktop` dimmed by `dim` (or as it was last seen, after a generous wait): a
    // loaded machine may paint a mapped overlay a good while later.
    QImage overlayShot(const char* digit, const QImage& desktop, double dim) {
        const int before = visibleWindows().size();
        EXPECT_TRUE(pressHotkeyForOverlay(digit));
        QImage shot;
        pollUntil([&] {
            shot = screenshot();
            return shareDimmed(shot, desktop, comparedArea, dim) > 0.95;
        });
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        EXPECT_TRUE(pollUntil([&] { return !fullScreenOverlayShown(); }));
        EXPECT_LE(visibleWindows().size(), before + 1);
        return shot;
    }

    // The window picker and the recording selection show the desktop under their dim; the card of
    // an area capture has no dark margin around it.
    void overlaysAndPanelsShowTheDesktop(const char* desktopName) {
        ASSERT_NO_FATAL_FAILURE(startDesktopAndApp());
        ASSERT_TRUE(waitForHotkeys());
        // The picture as painted: its gradient runs from white at the top to grey at the bottom
        // (the bare desktop is one colour).
        const QImage desktop = stillScreenshot(comparedArea, [](const QImage& shot) {
            return qGray(shot.pixel(comparedArea.center().x(), comparedArea.top())) -
                       qGray(shot.pixel(comparedArea.center().x(), comparedArea.bottom())) >
                   50;
        });
        ASSERT_FALSE(desktop.isNull()) << "the picture was never painted";
        ASSERT_GT(qGray(desktop.pixel(comparedArea.topLeft())), 150) << "the picture is on the desktop";

        const QImage picker = overlayShot("7", desktop, 0.14);
        testing::saveArtefact(picker, QStringLiteral("picker-%1.png").arg(QLatin1String(desktopName)));
        EXPECT_GT(shareDimmed(picker, desktop, comparedArea, 0.14), 0.95) << "the picker shows the desktop";

        const QImage selection = overlayShot("0", desktop, 0.26);
        testing::saveArtefact(selection,
                              QStringLiteral("record-selection-%1.png").arg(QLatin1String(desktopName)));
        EXPECT_GT(shareDimmed(selection, desktop, comparedArea, 0.26), 0.95)
            << "the recording selection shows the desktop";

        const QStringList before = dragImages();
        ASSERT_TRUE(pressHotkeyForOverlay("6"));
        dragArea(QPoint(100, 300), QPoint(300, 400));
        ASSERT_FALSE(cardImageAfter(before).isNull());
        const QRect card = PanelPlacement::quickOverlayCard(QRect(QPoint(0, 0), displaySize));
        ASSERT_TRUE(pollUntil([&] {
            for (const auto& window : visibleWindows())
                if (window.frame == card)
                    return true;
            return false;
        }));
        // Once the card has faded in and been painted.
        const QImage withCard = stillScreenshot(card);
        ASSERT_FALSE(withCard.isNull()) << "the card never held still";
        testing::saveArtefact(withCard, QStringLiteral("card-%1.png").arg(QLatin1String(desktopName)));
        // The panel's outermost ring of pixels is shadow or nothing: never dark.
        int dark = 0;
        for (int x = card.left(); x <= card.right(); ++x)
            for (int y : {card.top(), card.top() + 1, card.bottom() - 1, card.bottom()})
                dark += qGray(withCard.pixel(x, y)) < 100;
        for (int y = card.top(); y <= card.bottom(); ++y)
            for (int x : {card.left(), card.left() + 1, card.right() - 1, card.right()})
                dark += qGray(withCard.pixel(x, y)) < 100;
        EXPECT_EQ(dark, 0) << "dark pixels around the card";
        EXPECT_EQ(app.state(), QProcess::Running);
    }
};

class WithoutCompositorEndToEndTest : public CompositorEndToEndTest {
protected:
    WithoutCompositorEndToEndTest() : CompositorEndToEndTest(false) {}
};

class WithCompositorEndToEndTest : public CompositorEndToEndTest {
protected:
    WithCompositorEndToEndTest() : CompositorEndToEndTest(true) {}
};

TEST_F(WithoutCompositorEndToEndTest, OverlaysShowAFrozenDimmedDesktopAndPanelsHaveNoBlackMargin) {
    ASSERT_FALSE(compositorRunning());
    overlaysAndPanelsShowTheDesktop("openbox");
}

TEST_F(WithCompositorEndToEndTest, OverlaysShowTheDimmedDesktopAndPanelsTheirShadows) {
    ASSERT_TRUE(compositorRunning());
    overlaysAndPanelsShowTheDesktop("xcompmgr");
}

} // namespace
} // namespace vantorell
