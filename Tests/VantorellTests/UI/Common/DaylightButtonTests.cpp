#include "Vantorell/UI/Common/DaylightButton.h"

#include "Vantorell/UI/Common/VantTheme.h"

#include "UI/UiTestSupport.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::pixelNear;

QImage render(DaylightButton& button, bool pressed) {
    button.resize(button.sizeHint());
    button.setDown(pressed);
    const QImage image = button.grab().toImage();
    testing::saveArtefact(image,
                          QStringLiteral("button-%1-%2.png")
                              .arg(button.kind() == DaylightButton::Kind::Primary ? "primary" : "secondary")
                              .arg(pressed ? "pressed" : "released"));
    return image;
}

QColor mix(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// Whether the label's glyphs have pixels of `ink` (text is antialiased; its cores are solid).
bool labelHasInk(const QImage& image, const QColor& ink) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (testing::pixelNear(image, {double(x), double(y)}, ink, 12))
                return true;
    return false;
}

TEST(DaylightButtonTest, PrimaryFillsGoldDeeperWhilePressedAndKeepsLabelAndShadow) {
    DaylightButton button(DaylightButton::Kind::Primary, QStringLiteral("Finish & Stitch"));
    for (const bool pressed : {false, true}) {
        SCOPED_TRACE(pressed ? "pressed" : "released");
        const QImage image = render(button, pressed);
        const QRectF body = button.bodyRect();
        const QColor fill = pressed ? VantTheme::warmGoldDeep() : VantTheme::warmGold();
        EXPECT_TRUE(pixelNear(image, {body.left() + 4, body.center().y()}, fill));
        EXPECT_TRUE(labelHasInk(image, Qt::white));
        // The shadow falls below the button, not above it.
        const int below = image.pixelColor(QPoint(int(body.center().x()), int(body.bottom()) + 1)).alpha();
        const int above = image.pixelColor(QPoint(int(body.center().x()), int(body.top()) - 2)).alpha();
        EXPECT_GT(below, 10);
        EXPECT_GT(below, above);
    }
}

TEST(DaylightButtonTest, SecondaryFillsStoneWhilePressedAndKeepsItsOutline) {
    DaylightButton button(DaylightButton::Kind::Secondary, QStringLiteral("Cancel"));
    for (const bool pressed : {false, true}) {
        SCOPED_TRACE(pressed ? "pressed" : "released");
        const QImage image = render(button, pressed);
        const QRectF body = button.bodyRect();
        const QColor fill = pressed ? VantTheme::warmStoneCanvas() : VantTheme::alabasterElevated();
        EXPECT_TRUE(pixelNear(image, {body.left() + 4, body.center().y()}, fill));
        // The one-pixel outline is centred on the edge: the pixel just inside is half outline, half fill.
        EXPECT_TRUE(
            pixelNear(image, {body.center().x(), body.top()}, mix(VantTheme::hairlineBorder(), fill), 3));
        EXPECT_TRUE(labelHasInk(image, VantTheme::inkPrimary()));
    }
}

// A button that cannot be clicked must not look like one that can.
TEST(DaylightButtonTest, DisabledButtonsAreDrawnFaded) {
    for (const auto kind : {DaylightButton::Kind::Primary, DaylightButton::Kind::Secondary}) {
        SCOPED_TRACE(kind == DaylightButton::Kind::Primary ? "primary" : "secondary");
        DaylightButton button(kind, QStringLiteral("Copy Markdown"));
        const QColor fill =
            kind == DaylightButton::Kind::Primary ? VantTheme::warmGold() : VantTheme::alabasterElevated();
        const QColor ink =
            kind == DaylightButton::Kind::Primary ? QColor(Qt::white) : VantTheme::inkPrimary();
        button.setEnabled(false);
        const QImage image = render(button, false);
        const QPointF inside(button.bodyRect().left() + 4, button.bodyRect().center().y());
        EXPECT_LT(image.pixelColor(inside.toPoint()).alpha(), 200);
        EXPECT_FALSE(pixelNear(image, inside, fill));
        EXPECT_FALSE(labelHasInk(image, ink));

        button.setEnabled(true);
        EXPECT_TRUE(pixelNear(render(button, false), inside, fill));
    }
}

TEST(DaylightButtonTest, AmpersandStaysInTheLabelAndMakesNoShortcut) {
    DaylightButton button(DaylightButton::Kind::Primary, QStringLiteral("Finish & Stitch"));
    EXPECT_EQ(button.label(), QStringLiteral("Finish & Stitch"));
    EXPECT_TRUE(button.text().isEmpty());
    EXPECT_TRUE(button.shortcut().isEmpty());
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    DaylightButton shorter(DaylightButton::Kind::Primary, QStringLiteral("Finish"));
    EXPECT_GT(button.sizeHint().width(), shorter.sizeHint().width());
}

} // namespace
} // namespace vantorell
