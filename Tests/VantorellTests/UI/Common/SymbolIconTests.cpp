#include "Vantorell/UI/Common/SymbolIcon.h"

#include "Vantorell/UI/Common/VantTheme.h"

#include "UI/UiTestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

// Every symbol name the windows, panels and toasts of the application ask for.
const char* const usedNames[] = {
    "1.circle.fill",
    "arrow.down.right.and.arrow.up.left",
    "arrow.up.and.down.text.horizontal",
    "arrow.up.right",
    "arrow.uturn.backward",
    "arrow.uturn.forward",
    "bolt.horizontal.circle",
    "capsule",
    "capsule.fill",
    "checkmark",
    "checkmark.circle.fill",
    "checkmark.shield.fill",
    "clock.arrow.circlepath",
    "cpu",
    "crop",
    "curlybraces",
    "curlybraces.square",
    "cursorarrow",
    "cursorarrow.click.2",
    "doc.on.doc",
    "drop.halffull",
    "exclamationmark.icloud",
    "exclamationmark.shield.fill",
    "exclamationmark.triangle.fill",
    "eye",
    "eye.slash",
    "eyedropper",
    "folder",
    "gearshape",
    "hand.draw",
    "hand.raised.fill",
    "highlighter",
    "hourglass.circle",
    "keyboard",
    "lock.shield",
    "macwindow",
    "mic.fill",
    "mic.slash",
    "pencil",
    "pencil.and.outline",
    "pencil.tip",
    "photo",
    "photo.on.rectangle.angled",
    "photo.stack",
    "pin",
    "pin.fill",
    "play.circle.fill",
    "qrcode.viewfinder",
    "questionmark.circle",
    "rectangle",
    "rectangle.inset.filled",
    "rectangle.roundedtop",
    "ruler",
    "sparkles",
    "sparkles.rectangle.stack",
    "speaker.slash",
    "speaker.wave.2.fill",
    "square.and.arrow.down",
    "squareshape.split.3x3",
    "stop.circle.fill",
    "sun.max.circle",
    "text.quote",
    "text.viewfinder",
    "textformat",
    "timer",
    "trash",
    "video.fill",
    "video.slash",
    "viewfinder",
    "wand.and.stars",
    "wifi.slash",
    "xmark",
};

TEST(SymbolIconTest, DrawsEveryUsedNameAsItsOwnShapeInsideTheBox) {
    const QRectF box(-0.5, -0.5, 25, 25);
    QList<QPainterPath> seen;
    for (const char* name : usedNames) {
        SCOPED_TRACE(name);
        const QString symbol = QString::fromLatin1(name);
        EXPECT_TRUE(SymbolIcon::isKnown(symbol));
        const QPainterPath shape = SymbolIcon::shape(symbol);
        EXPECT_FALSE(shape.isEmpty());
        EXPECT_TRUE(box.contains(shape.boundingRect()));
        EXPECT_FALSE(seen.contains(shape)) << "drawn like another symbol";
        seen.append(shape);
    }
}

QImage paintSymbol(const QString& name, const QColor& colour) {
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SymbolIcon::paint(painter, name, QRectF(0, 0, 48, 48), colour);
    return image;
}

TEST(SymbolIconTest, FillsWithTheColourAndCutsGlyphsOutOfFilledShapes) {
    const QImage check = paintSymbol(QStringLiteral("checkmark.circle.fill"), VantTheme::warmGold());
    EXPECT_TRUE(testing::pixelNear(check, {24, 8}, VantTheme::warmGold()));   // the disc
    EXPECT_TRUE(testing::pixelNear(check, {21.2, 31.2}, QColor(0, 0, 0, 0))); // the check cut out of it
    EXPECT_TRUE(testing::pixelNear(check, {1, 1}, QColor(0, 0, 0, 0)));

    const QImage error =
        paintSymbol(QStringLiteral("exclamationmark.triangle.fill"), VantTheme::recordCrimson());
    EXPECT_TRUE(testing::pixelNear(error, {10, 36}, VantTheme::recordCrimson()));
    EXPECT_TRUE(testing::pixelNear(error, {24, 24}, QColor(0, 0, 0, 0))); // the exclamation mark
}

TEST(SymbolIconTest, UnknownNameDrawsAnEmptySquare) {
    EXPECT_FALSE(SymbolIcon::isKnown(QStringLiteral("no.such.symbol")));
    const QImage image = paintSymbol(QStringLiteral("no.such.symbol"), Qt::black);
    EXPECT_TRUE(testing::pixelNear(image, {24, 6}, Qt::black));           // top edge
    EXPECT_TRUE(testing::pixelNear(image, {24, 24}, QColor(0, 0, 0, 0))); // empty inside
}

TEST(SymbolIconTest, ViewKeepsItsName) {
    SymbolView view(QStringLiteral("xmark"), VantTheme::inkPrimary(), 20);
    EXPECT_EQ(view.symbolName(), QStringLiteral("xmark"));
    EXPECT_EQ(view.size(), QSize(20, 20));
}

} // namespace
} // namespace vantorell
