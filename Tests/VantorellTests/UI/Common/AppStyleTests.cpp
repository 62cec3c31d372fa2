#include "Vantorell/UI/Common/AppStyle.h"

#include <QStyleFactory>
#include <QStyleOption>

#include <gtest/gtest.h>

#include <memory>

namespace vantorell {
namespace {

QImage imageAt(const QIcon& icon, int side) {
    return icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The arrows read without the image plugins are Fusion's own, at every size Fusion has them, in
// both directions.
TEST(AppStyleTest, ExtensionArrowsAreFusions) {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    AppStyle style;
    QStyleOption rightToLeft;
    rightToLeft.direction = Qt::RightToLeft;
    const struct {
        const char* name;
        QStyle::StandardPixmap which;
        const QStyleOption* option;
    } cases[] = {
        {"horizontal", QStyle::SP_ToolBarHorizontalExtensionButton, nullptr},
        {"horizontal, right to left", QStyle::SP_ToolBarHorizontalExtensionButton, &rightToLeft},
        {"vertical", QStyle::SP_ToolBarVerticalExtensionButton, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QIcon ours = style.standardIcon(c.which, c.option);
        const QIcon theirs = fusion->standardIcon(c.which, c.option);
        ASSERT_FALSE(theirs.isNull());
        EXPECT_EQ(ours.availableSizes(), theirs.availableSizes());
        for (const int side : {5, 8, 10, 12, 16, 20, 24, 32}) {
            SCOPED_TRACE(side);
            EXPECT_EQ(imageAt(ours, side), imageAt(theirs, side));
        }
    }
    // Everything else is Fusion's.
    EXPECT_EQ(imageAt(style.standardIcon(QStyle::SP_TitleBarCloseButton), 16),
              imageAt(fusion->standardIcon(QStyle::SP_TitleBarCloseButton), 16));
    EXPECT_EQ(style.standardPalette(), fusion->standardPalette());
}

} // namespace
} // namespace vantorell
