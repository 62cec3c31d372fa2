#include "Vantorell/UI/Common/TextLabel.h"

#include "Vantorell/UI/Common/ThemeFont.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

// Every size a layout asks of the label is the one QLabel gives for the same text and font:
// short and long texts, new lines, trailing spaces, a word longer than the line, mixed scripts,
// wrapped and not, at widths from nothing to wide.
TEST(TextLabelTest, SizesAreQLabelsOwn) {
    const QString texts[] = {
        QStringLiteral("Snap a region."),
        QStringLiteral("Revisit your last 15 screenshots and recordings anytime from the Quick-Capture "
                       "Bar or Menu Bar to Copy, Annotate, or Pin."),
        QStringLiteral("First line\nSecond, a longer line that wraps\n\nafter an empty one\r"),
        QStringLiteral("Trailing spaces   "),
        QStringLiteral("Supercalifragilisticexpialidocious-and-then-some words"),
        QStringLiteral("Mixed \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 and \u00E9t\u00E9 "
                       "\u65E5\u672C\u8A9E text & more"),
    };
    const QFont fonts[] = {themeFont(11.5), themeFont(19, FontWeight::Bold),
                           themeFont(9.5, FontWeight::Semibold, FontDesign::Monospaced)};
    for (const QString& text : texts) {
        for (const QFont& font : fonts) {
            for (const bool wrap : {true, false}) {
                SCOPED_TRACE(QStringLiteral("%1, %2 px, %3")
                                 .arg(text)
                                 .arg(QFontInfo(font).pixelSize())
                                 .arg(wrap ? QStringLiteral("wrapped") : QStringLiteral("one line"))
                                 .toStdString());
                TextLabel label(text);
                QLabel plain(text);
                for (QLabel* each : {static_cast<QLabel*>(&label), &plain}) {
                    each->setTextFormat(Qt::PlainText);
                    each->setFont(font);
                    each->setWordWrap(wrap);
                }
                EXPECT_EQ(label.sizeHint(), plain.sizeHint());
                EXPECT_EQ(label.minimumSizeHint(), plain.minimumSizeHint());
                for (const int width : {0, 37, 120, 240, 1000})
                    EXPECT_EQ(label.heightForWidth(width), plain.heightForWidth(width)) << width;
            }
        }
    }
}

// A capsule is filled edge to edge along its middle and rounded at its ends; the text is drawn on
// top of it.
TEST(TextLabelTest, ACapsuleFillsBehindTheText) {
    TextLabel label(QStringLiteral("NEEDED"));
    label.setTextFormat(Qt::PlainText);
    label.setFont(themeFont(9, FontWeight::Bold));
    label.setContentsMargins(5, 1, 5, 1);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(palette);
    label.setCapsuleFill(QColor(255, 200, 0));
    label.resize(label.sizeHint());
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    const int middle = image.height() / 2;
    EXPECT_EQ(image.pixelColor(image.width() / 2, 0).alpha(), 255) << "filled along the middle";
    EXPECT_EQ(image.pixelColor(2, middle), QColor(255, 200, 0)) << "filled to the left end";
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "a rounded corner";
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0) << "a rounded corner";
    int ink = 0;
    for (int x = 0; x < image.width(); ++x)
        ink += qGray(image.pixel(x, middle)) < 60;
    EXPECT_GT(ink, 3) << "the text on top";
}

} // namespace
} // namespace vantorell
