#include "Vantorell/UI/Common/ThemedLabel.h"

#include "Vantorell/UI/Common/ThemeFont.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace vantorell {
namespace {

// The sizes a wrapping label asks for always match a plain QLabel in the same state, however its
// text, font, margins, alignment or wrapping changed since it was last asked.
TEST(ThemedLabelTest, HeightForWidthFollowsEveryChange) {
    const QString shortText = QStringLiteral("Snap a region.");
    const QString longText = QStringLiteral(
        "Revisit your last 15 screenshots and recordings anytime from the Quick-Capture Bar or Menu Bar "
        "to Copy, Annotate, or Pin.");
    std::unique_ptr<QLabel> label(wrappingLabel(shortText, themeFont(11.5), Qt::black));
    QLabel plain(shortText);
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(themeFont(11.5));
    plain.setWordWrap(true);

    const auto expectSame = [&](const char* step) {
        SCOPED_TRACE(step);
        for (const int width : {120, 240, 120})
            EXPECT_EQ(label->heightForWidth(width), plain.heightForWidth(width)) << width;
        EXPECT_EQ(label->sizeHint(), plain.sizeHint());
        EXPECT_EQ(label->minimumSizeHint(), plain.minimumSizeHint());
    };
    expectSame("first");
    label->setText(longText);
    plain.setText(longText);
    expectSame("text");
    label->setFont(themeFont(19, FontWeight::Bold));
    plain.setFont(themeFont(19, FontWeight::Bold));
    expectSame("font");
    label->setContentsMargins(20, 4, 20, 4);
    plain.setContentsMargins(20, 4, 20, 4);
    expectSame("margins");
    label->setMargin(3);
    plain.setMargin(3);
    expectSame("margin");
    label->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    plain.setAlignment(Qt::AlignRight | Qt::AlignBottom);
    expectSame("alignment");
    // QLabel keeps the hints it worked out through new size limits until something else changes;
    // setting its wrapping again makes it work them out anew.
    label->setMinimumWidth(150);
    plain.setMinimumWidth(150);
    plain.setWordWrap(true);
    expectSame("minimum width");
    label->setMaximumWidth(400);
    plain.setMaximumWidth(400);
    plain.setWordWrap(true);
    expectSame("maximum width");
    label->setIndent(30);
    plain.setIndent(30);
    expectSame("indent");
    label->setTextFormat(Qt::RichText);
    plain.setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<b>Bold</b> and plain"));
    plain.setText(QStringLiteral("<b>Bold</b> and plain"));
    expectSame("rich text");
    label->setWordWrap(false);
    plain.setWordWrap(false);
    expectSame("unwrapped");
    EXPECT_GT(plain.heightForWidth(120), 0);
}

} // namespace
} // namespace vantorell
