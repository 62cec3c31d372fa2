#include "Vantorell/UI/Common/VantTheme.h"

#include "UI/UiTestSupport.h"

#include <QPixmap>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::pixelNear;

TEST(VantThemeTest, PaletteHasItsFixedOpaqueColours) {
    const struct {
        const char* name;
        const QColor& colour;
        const char* hex;
    } cases[] = {
        {"alabasterSurface", VantTheme::alabasterSurface(), "#faf7f1"},
        {"alabasterElevated", VantTheme::alabasterElevated(), "#fefdfb"},
        {"warmStoneCanvas", VantTheme::warmStoneCanvas(), "#efebe4"},
        {"hairlineBorder", VantTheme::hairlineBorder(), "#dfd8cb"},
        {"warmGold", VantTheme::warmGold(), "#d4a024"},
        {"warmGoldDeep", VantTheme::warmGoldDeep(), "#b57f16"},
        {"warmGoldSoft", VantTheme::warmGoldSoft(), "#f9efd2"},
        {"inkPrimary", VantTheme::inkPrimary(), "#211d18"},
        {"inkSecondary", VantTheme::inkSecondary(), "#696054"},
        {"recordCrimson", VantTheme::recordCrimson(), "#d93829"},
        {"successEmerald", VantTheme::successEmerald(), "#1f9d61"},
        {"windowBackground", VantTheme::windowBackground(), "#faf7f1"},
        {"dragOutlineGold", VantTheme::dragOutlineGold(), "#d4a024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.colour.name(), QLatin1String(c.hex));
        EXPECT_EQ(c.colour.alpha(), 255);
    }
    EXPECT_EQ(VantTheme::windowBackground(), VantTheme::alabasterSurface());
    EXPECT_EQ(VantTheme::dragOutlineGold(), VantTheme::warmGold());
}

TEST(VantThemeTest, RecordingInkIsItsOwnConstantNextToCrimson) {
    EXPECT_EQ(VantTheme::menuBarRecordingInk().name(), VantTheme::recordCrimson().name());
    EXPECT_NE(VantTheme::menuBarRecordingInk(), VantTheme::recordCrimson());
}

// Points of the 18 x 18 design: the centre mark, the corners of the brackets, and gaps between them.
TEST(VantThemeTest, MenuBarIconDrawsBracketsAndMarkAtEveryScale) {
    const QColor clear(0, 0, 0, 0);
    for (const bool isRecording : {false, true}) {
        const QColor ink = isRecording ? QColor(0xd9, 0x38, 0x29) : QColor(Qt::black);
        for (const double scale : {1.0, 2.0}) {
            SCOPED_TRACE(::testing::Message() << "recording " << isRecording << " scale " << scale);
            const QImage image =
                VantTheme::menuBarTemplateIcon(isRecording).pixmap(QSize(18, 18), scale).toImage();
            ASSERT_EQ(image.size(), QSize(18, 18) * scale);
            EXPECT_TRUE(pixelNear(image, {9, 9}, ink));
            for (const QPointF corner :
                 {QPointF(2, 2), QPointF(15.5, 2), QPointF(2, 15.5), QPointF(15.5, 15.5)})
                EXPECT_GT(image.pixelColor((corner * scale).toPoint()).alpha(), 100)
                    << corner.x() << "," << corner.y();
            for (const QPointF gap :
                 {QPointF(9, 2), QPointF(2, 9), QPointF(9, 4), QPointF(16, 9), QPointF(0, 0)})
                EXPECT_TRUE(pixelNear(image, gap, clear)) << gap.x() << "," << gap.y();
        }
    }
    // The idle mark is a low rounded rectangle; the recording dot reaches higher.
    const QImage idle = VantTheme::menuBarTemplateIcon(false).pixmap(QSize(18, 18), 2.0).toImage();
    const QImage recording = VantTheme::menuBarTemplateIcon(true).pixmap(QSize(18, 18), 2.0).toImage();
    EXPECT_EQ(idle.pixelColor(QPoint(18, 11)).alpha(), 0); // (9, 5.5): above the rectangle
    EXPECT_GT(recording.pixelColor(QPoint(18, 11)).alpha(), 240);
}

TEST(VantThemeTest, OnlyTheIdleIconIsATemplate) {
    EXPECT_TRUE(VantTheme::menuBarTemplateIcon(false).isMask());
    EXPECT_FALSE(VantTheme::menuBarTemplateIcon(true).isMask());
    EXPECT_TRUE(VantTheme::menuBarTemplateIcon(false).isMask()); // after recording, a template again
}

} // namespace
} // namespace vantorell
