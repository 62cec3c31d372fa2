#include "VantorellCore/Recognition/TextRecognizer.h"

#include "ColumnPage.h"
#include "RecognitionFixtures.h"
#include "TextAccuracy.h"

#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace vantorell;
using vantorell::testing::characterAccuracy;
using vantorell::testing::ColumnLayout;
using vantorell::testing::ColumnPage;
using vantorell::testing::drawColumnPage;
using vantorell::testing::proseLines;
using vantorell::testing::TestPicture;

TEST(TextRecognizerTests, BoxOfRangeUnitesTheCharactersItTouches) {
    RecognizedLine line{QStringLiteral("ab cd"),
                        QRectF(0, 0, 50, 10),
                        {{0, 1, QRectF(0, 0, 8, 10)},
                         {1, 2, QRectF(10, 1, 8, 9)},
                         {3, 4, QRectF(30, 0, 8, 12)},
                         {4, 5, QRectF(40, 2, 8, 8)}}};
    EXPECT_EQ(line.boxOfRange(0, 2), QRectF(0, 0, 18, 10));
    EXPECT_EQ(line.boxOfRange(1, 4), QRectF(10, 0, 28, 12));
    // Only the space: no character with a box, so the caller falls back to the line.
    EXPECT_EQ(line.boxOfRange(2, 3), std::nullopt);
    EXPECT_EQ(line.boxOfRange(5, 9), std::nullopt);
}

TEST(TextRecognizerTests, EnlargesOnlySmallText) {
    struct Case {
        const char* name;
        int pixelSize;
        int factor;
    };
    for (const Case& c : {Case{"small print", 8, 2}, Case{"menu-sized text", 13, 1}, Case{"heading", 28, 1},
                          Case{"poster text", 64, 1}}) {
        SCOPED_TRACE(c.name);
        TestPicture picture(QSize(900, 400));
        picture.drawText({QStringLiteral("Quick brown foxes"), QStringLiteral("jump over lazy dogs")},
                         QPointF(10, 10 + c.pixelSize), c.pixelSize);
        EXPECT_EQ(TextRecognizer::upscaleFactorFor(TextRecognizer::grayscaleForRecognition(picture.image())),
                  c.factor);
    }
    EXPECT_EQ(TextRecognizer::upscaleFactorFor(
                  TextRecognizer::grayscaleForRecognition(TestPicture(QSize(200, 100)).image())),
              1);
}

TEST(TextRecognizerTests, TransparentPartsReadAsWhite) {
    QImage image(4, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(1, 0, qRgba(0, 0, 0, 255));
    const QImage gray = TextRecognizer::grayscaleForRecognition(image);
    ASSERT_EQ(gray.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(gray.constScanLine(0)[0], 255);
    EXPECT_EQ(gray.constScanLine(0)[1], 0);
}

namespace {

// A white page with black bars over rows [top, bottom) and columns [left, right).
struct Bar {
    int top;
    int bottom;
    int left = 20;
    int right = 580;
};

QImage pageWithBars(int height, const std::vector<Bar>& bars) {
    QImage page(600, height, QImage::Format_Grayscale8);
    page.fill(255);
    for (const Bar& bar : bars) {
        for (int y = bar.top; y < bar.bottom; ++y) {
            std::fill_n(page.scanLine(y) + bar.left, bar.right - bar.left, uchar(0));
        }
    }
    return page;
}

bool rowHasInk(const QImage& gray, int y) {
    const uchar* row = gray.constScanLine(y);
    return std::any_of(row, row + gray.width(), [](uchar value) { return value < 230; });
}

bool columnHasInk(const QImage& gray, int x, int top, int bottom) {
    for (int y = top; y < bottom; ++y) {
        if (gray.constScanLine(y)[x] < 230) {
            return true;
        }
    }
    return false;
}

bool rowHasInk(const QImage& gray, int y, int left, int right) {
    const uchar* row = gray.constScanLine(y);
    return std::any_of(row + left, row + right, [](uchar value) { return value < 230; });
}

// Bands cover every pixel of the page exactly once, and no edge between two bands lies on or next
// to a row or column with ink.
void expectCleanCuts(const QImage& gray, const QList<TextBand>& bands) {
    ASSERT_FALSE(bands.isEmpty());
    std::vector<int> covered(size_t(gray.width()) * size_t(gray.height()), 0);
    for (qsizetype i = 0; i < bands.size(); ++i) {
        SCOPED_TRACE(i);
        const TextBand& band = bands[i];
        ASSERT_GT(band.width, 0);
        ASSERT_GT(band.height, 0);
        ASSERT_GE(band.left, 0);
        ASSERT_GE(band.top, 0);
        ASSERT_LE(band.left + band.width, gray.width());
        ASSERT_LE(band.top + band.height, gray.height());
        for (int y = band.top; y < band.top + band.height; ++y) {
            for (int x = band.left; x < band.left + band.width; ++x) {
                ++covered[size_t(y) * size_t(gray.width()) + size_t(x)];
            }
        }
        const int right = band.left + band.width;
        const int bottom = band.top + band.height;
        if (band.top > 0) {
            EXPECT_FALSE(rowHasInk(gray, band.top - 1, band.left, right));
            EXPECT_FALSE(rowHasInk(gray, band.top, band.left, right));
        }
        if (band.left > 0) {
            EXPECT_FALSE(columnHasInk(gray, band.left - 1, band.top, bottom));
            EXPECT_FALSE(columnHasInk(gray, band.left, band.top, bottom));
        }
    }
    EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int count) { return count == 1; }));
}

} // namespace

TEST(TextRecognizerTests, BandsAreCutOnlyInTheMiddleOfLongEnoughBlankRuns) {
    struct Case {
        const char* name;
        int height;
        std::vector<Bar> bars;
        QList<TextBand> bands;
    };
    std::vector<Bar> diagonal;
    for (int y = 0; y < 200; ++y) {
        diagonal.push_back({y, y + 1, 20 + 2 * y, 23 + 2 * y});
    }
    const Case cases[] = {
        {"a single line is one band", 80, {{30, 45}}, {{0, 0, 600, 80}}},
        {"an empty page is one band", 50, {}, {{0, 0, 600, 50}}},
        {"three blank rows are not enough to cut", 100, {{10, 30}, {33, 50}}, {{0, 0, 600, 100}}},
        {"four blank rows are cut in their middle",
         100,
         {{10, 30}, {34, 50}},
         {{0, 0, 600, 32}, {0, 32, 600, 68}}},
        {"bands on an odd height end at the last row",
         333,
         {{7, 20}, {120, 140}, {300, 333}},
         {{0, 0, 600, 70}, {0, 70, 600, 150}, {0, 220, 600, 113}}},
        {"ink on the first and last rows", 61, {{0, 12}, {49, 61}}, {{0, 0, 600, 30}, {0, 30, 600, 31}}},
        {"a stroke down the page leaves no blank row", 200, diagonal, {{0, 0, 600, 200}}},
        {"side-by-side columns are parted at the gutter's middle, left column first",
         200,
         {{10, 30, 20, 250}, {60, 80, 20, 250}, {40, 50, 350, 580}, {90, 110, 350, 580}},
         {{0, 0, 300, 45}, {0, 45, 300, 155}, {300, 0, 300, 70}, {300, 70, 300, 130}}},
        {"three columns on shared baselines",
         120,
         {{10, 30, 10, 150}, {50, 70, 10, 150}, {10, 30, 230, 370}, {50, 70, 230, 370}, {10, 30, 450, 590}},
         {{0, 0, 190, 40}, {0, 40, 190, 80}, {190, 0, 220, 40}, {190, 40, 220, 80}, {410, 0, 190, 120}}},
        {"full-width text below the columns is cut off",
         200,
         {{10, 30, 20, 250}, {40, 50, 350, 580}, {150, 170}},
         {{0, 0, 300, 100}, {300, 0, 300, 100}, {0, 100, 600, 100}}},
        {"a column in the page's last few columns",
         100,
         {{10, 30, 20, 250}, {40, 60, 593, 600}},
         {{0, 0, 421, 100}, {421, 0, 179, 100}}},
        {"a heading above and a footer below a short second column",
         180,
         {{5, 20}, {40, 60, 20, 250}, {80, 100, 20, 250}, {40, 60, 350, 580}, {140, 160}},
         {{0, 0, 600, 30}, {0, 30, 300, 40}, {0, 70, 300, 50}, {300, 30, 300, 90}, {0, 120, 600, 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage page = pageWithBars(c.height, c.bars);
        const QList<TextBand> bands = TextRecognizer::textBands(page);
        EXPECT_EQ(bands, c.bands);
        expectCleanCuts(page, bands);
    }
    EXPECT_TRUE(TextRecognizer::textBands(QImage()).isEmpty());
}

TEST(TextRecognizerTests, TextBesideACutOrTouchingThePageEdgeIsReadOnceInPlace) {
    const QStringList lines{
        QStringLiteral("Meeting notes for the quarterly review"),
        QStringLiteral("Please send the final report by Friday"),
        QStringLiteral("The build finished without any errors"),
        QStringLiteral("Remember to update the project timeline"),
    };
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    const QFontMetrics metrics(font);
    // Four blank rows between one line's lowest ink and the next one's highest: the closest lines
    // that are still cut apart, two rows from each cut.
    const int pitch = metrics.height() + 4;
    QImage drawn(560, 40 + pitch * int(lines.size()), QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            painter.drawText(12, 20 + metrics.ascent() + int(i) * pitch, lines[i]);
        }
    }
    const QImage gray = TextRecognizer::grayscaleForRecognition(drawn);
    int firstInk = 0;
    while (!rowHasInk(gray, firstInk)) {
        ++firstInk;
    }
    int lastInk = gray.height() - 1;
    while (!rowHasInk(gray, lastInk)) {
        --lastInk;
    }

    struct Case {
        const char* name;
        QImage page;
        // Where the first line's text box starts in the page.
        int firstLineTop;
    };
    const Case cases[] = {
        {"lines with margins", drawn, 20},
        {"ink on the page's first and last rows",
         drawn.copy(0, firstInk, drawn.width(), lastInk - firstInk + 1), 20 - firstInk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(TextRecognizer::textBands(TextRecognizer::grayscaleForRecognition(c.page)).size(),
                  lines.size());
        const QList<RecognizedLine> read = TextRecognizer::recognize(c.page, {}, true);
        ASSERT_EQ(read.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(characterAccuracy(lines[i], read[i].text), 0.95) << read[i].text.toStdString();
            const double top = c.firstLineTop + double(i) * pitch;
            const double middle = read[i].box.center().y();
            EXPECT_GT(middle, top);
            EXPECT_LT(middle, top + metrics.height());
        }
    }
}

TEST(TextRecognizerTests, TwoColumnsReadInReadingOrder) {
    // A heading across the page, a left column of five lines and a right one of three on the same
    // baselines, then a line across the page again (both wider than the left column reaches): the
    // heading, the left column top to bottom, the right column, the footer.
    const QStringList left{
        QStringLiteral("Shipping address"),   QStringLiteral("Harbour Street 12"),
        QStringLiteral("Northfield 4021"),    QStringLiteral("Delivery on Tuesday"),
        QStringLiteral("Leave at the porch"),
    };
    const QStringList right{
        QStringLiteral("Payment method"),
        QStringLiteral("Card ending 7734"),
        QStringLiteral("Paid in full today"),
    };
    TestPicture picture(QSize(900, 330));
    picture.drawText({QStringLiteral("Order summary for the spring catalogue and the summer sale")},
                     QPointF(40, 40), 18);
    picture.drawText(left, QPointF(40, 100), 15);
    picture.drawText(right, QPointF(480, 100), 15);
    picture.drawText(
        {QStringLiteral("Questions about your order? Write to the help desk at any time of day")},
        QPointF(40, 300), 15);

    const QImage gray = TextRecognizer::grayscaleForRecognition(picture.image());
    const QList<TextBand> bands = TextRecognizer::textBands(gray);
    expectCleanCuts(gray, bands);

    QStringList expected{QStringLiteral("Order summary for the spring catalogue and the summer sale")};
    expected += left;
    expected += right;
    expected.append(QStringLiteral("Questions about your order? Write to the help desk at any time of day"));
    const QList<RecognizedLine> read = TextRecognizer::recognize(picture.image(), {}, true);
    ASSERT_EQ(read.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(characterAccuracy(expected[i], read[i].text), 0.9) << read[i].text.toStdString();
    }
    // Each line's box lies in its own column.
    for (qsizetype i = 1; i <= left.size(); ++i) {
        EXPECT_LT(read[i].box.right(), 480);
    }
    for (qsizetype i = 1 + left.size(); i <= left.size() + right.size(); ++i) {
        EXPECT_GE(read[i].box.left(), 470);
    }
}

namespace {

// Fixed-pitch text as a terminal draws it: every character in a cell of its own, as wide as the
// font's advance, lines as far apart as the font is high; the first word of a line that starts
// with a dash in bold, as a manual page shows its options.
QImage terminalText(const QStringList& lines, int pixelSize, bool dark) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(pixelSize);
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics metrics(font);
    const int cell = metrics.horizontalAdvance(QLatin1Char('M'));
    const int lineHeight = metrics.height();
    qsizetype columns = 0;
    for (const QString& line : lines) {
        columns = std::max(columns, line.size());
    }
    QImage image(cell * int(columns + 2), lineHeight * int(lines.size() + 2), QImage::Format_RGB32);
    image.fill(dark ? QColor(Qt::black) : QColor(Qt::white));
    QPainter painter(&image);
    painter.setPen(dark ? QColor(220, 220, 220) : QColor(Qt::black));
    for (qsizetype row = 0; row < lines.size(); ++row) {
        const QString& line = lines[row];
        qsizetype indent = 0;
        while (indent < line.size() && line[indent] == QLatin1Char(' ')) {
            ++indent;
        }
        const bool option = line.mid(indent).startsWith(QLatin1Char('-'));
        const qsizetype optionEnd = option ? line.indexOf(QLatin1Char(' '), indent) : -1;
        for (qsizetype column = 0; column < line.size(); ++column) {
            if (line[column] == QLatin1Char(' ')) {
                continue;
            }
            painter.setFont(option && (optionEnd < 0 || column < optionEnd) ? bold : font);
            painter.drawText(cell * int(column + 1), lineHeight * int(row + 1) + metrics.ascent(),
                             QString(line[column]));
        }
    }
    return image;
}

} // namespace

// Columns of proportional text whose gutters are narrower than twice a line's height, lines of all
// columns on the same baselines: the lines come back column by column, each line from one column.
TEST(TextRecognizerTests, ColumnsSetCloseTogetherAreReadOneAfterAnother) {
    struct Case {
        const char* name;
        ColumnLayout layout;
    };
    const Case cases[] = {
        {"six columns on a 4K screen", {QSize(3840, 2160), 6, 600, 572, 20, 30, 68}},
        {"three columns with headings at 1080p", {QSize(1920, 1080), 3, 620, 596, 15, 22, 42, 26}},
        {"two columns of large print at 1080p", {QSize(1920, 1080), 2, 940, 900, 24, 34, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ColumnPage page = drawColumnPage(c.layout);
        const QImage gray = TextRecognizer::grayscaleForRecognition(page.image);
        expectCleanCuts(gray, TextRecognizer::textBands(gray));

        const QList<RecognizedLine> read = TextRecognizer::recognize(page.image, {}, true);
        QStringList readLines;
        int acrossGutters = 0;
        for (const RecognizedLine& line : read) {
            readLines.append(line.text.simplified());
            acrossGutters += line.box.width() > c.layout.pitch ? 1 : 0;
        }
        EXPECT_EQ(acrossGutters, 0) << "lines read across a gutter";
        EXPECT_EQ(read.size(), page.lines.size());
        // Characters in reading order: a page read row by row across its columns keeps most words,
        // but few of them in their place.
        EXPECT_GE(characterAccuracy(page.lines.join(QLatin1Char('\n')), readLines.join(QLatin1Char('\n'))),
                  0.97);
    }
}

// A terminal's text lines its spaces up from line to line: a manual page's option list and
// justified lines, a long listing's fields, comments set in a column beside code. Parted there,
// its lines would be read in pieces, so its bands always span it whole; a column of proportional
// text beside it is still parted from it.
TEST(TextRecognizerTests, FixedPitchTextIsNotPartedWhereItsSpacesLineUp) {
    const QStringList manual{
        QStringLiteral("PACK(1)                      User Commands                      PACK(1)"),
        QString(),
        QStringLiteral("DESCRIPTION"),
        QStringLiteral("       pack  gathers  the  files and folders named on its command line into"),
        QStringLiteral("       one archive, keeping their owners, modes and times.  Folders are read"),
        QStringLiteral("       recursively unless the -n option is given.  The archive is written to"),
        QStringLiteral("       standard output when no -f option names it."),
        QString(),
        QStringLiteral("OPTIONS"),
        QStringLiteral("       -c     Create a new archive.  An archive of the same name is replaced"),
        QStringLiteral("              without a warning, so keep a copy of it if you still need it."),
        QStringLiteral("       -v     List each file as it is added, with its size  and  the  space"),
        QStringLiteral("              it takes in the archive."),
        QStringLiteral("       -z     Compress the archive with the default method; see  COMPRESSION"),
        QStringLiteral("              below for the others and their levels."),
        QStringLiteral("       -f archive"),
        QStringLiteral("              Write  the  archive to the file archive instead of standard"),
        QStringLiteral("              output.  A name of - stands for standard output."),
        QStringLiteral("       -n     Do not descend into folders."),
        QStringLiteral("       -q     Print nothing but errors."),
        QStringLiteral("       --level n"),
        QStringLiteral("              Set the compression level from 1 (fastest) to 9 (smallest)."),
        QString(),
        QStringLiteral("EXIT STATUS"),
        QStringLiteral("       0      Every file was added."),
        QStringLiteral("       1      Some files could not be read; the archive holds the others."),
        QStringLiteral("       2      The archive could not be written."),
    };
    const QStringList listing{
        QStringLiteral("total 2188"),
        QStringLiteral("-rwxr-xr-x  1 root root   55744 Mar 23  2024 addpart"),
        QStringLiteral("lrwxrwxrwx  1 root root       6 Jun  3  2024 apropos -> whatis"),
        QStringLiteral("-rwxr-xr-x  1 root root   35328 Apr  8  2024 arch"),
        QStringLiteral("-rwxr-xr-x  1 root root 1446024 Mar 31  2024 bash"),
        QStringLiteral("-rwxr-xr-x  1 root root   31104 Apr  8  2024 basename"),
        QStringLiteral("drwxr-xr-x  2 root root    4096 Dec 18 08:12 cache"),
        QStringLiteral("-rwxr-xr-x  1 root root   68496 Apr  8  2024 cat"),
        QStringLiteral("-rwxr-xr-x  1 root root   76248 Apr  8  2024 chown"),
        QStringLiteral("drwxr-xr-x 14 root root    4096 Dec 18 08:12 share"),
    };
    const QStringList code{
        QStringLiteral("enum class Level {"),
        QStringLiteral("    quiet = 0,          // errors only"),
        QStringLiteral("    normal = 1,         // one line per file"),
        QStringLiteral("    verbose = 2,        // sizes and timings too"),
        QStringLiteral("    trace = 3,          // every read and write"),
        QStringLiteral("};"),
        QString(),
        QStringLiteral("struct Limits {"),
        QStringLiteral("    int files = 4096;           // most files in one archive"),
        QStringLiteral("    int depth = 64;             // deepest folder followed"),
        QStringLiteral("    long long bytes = 1 << 30;  // largest file added whole"),
        QStringLiteral("    double ratio = 0.95;        // stored as is above this"),
        QStringLiteral("};"),
    };
    struct Case {
        const char* name;
        const QStringList& lines;
        int pixelSize;
        bool dark;
    };
    const Case cases[] = {
        {"a manual page at a terminal's usual size", manual, 19, false},
        {"a manual page in small print on a dark theme", manual, 11, true},
        {"a manual page in large print", manual, 24, false},
        {"a long listing", listing, 19, false},
        {"a long listing in small print", listing, 11, false},
        {"code with aligned comments", code, 24, false},
        {"code with aligned comments on a dark theme", code, 13, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage gray =
            TextRecognizer::grayscaleForRecognition(terminalText(c.lines, c.pixelSize, c.dark));
        const QList<TextBand> bands = TextRecognizer::textBands(gray);
        // The cuts are judged by dark ink on a light page.
        QImage light = gray;
        if (c.dark) {
            light.invertPixels();
        }
        expectCleanCuts(light, bands);
        for (const TextBand& band : bands) {
            EXPECT_EQ(band.left, 0);
            EXPECT_EQ(band.width, gray.width());
        }
    }

    // The manual page on the left of a screen, a column of prose to its right.
    const QImage terminal = terminalText(manual, 13, false);
    QImage screen(terminal.width() + 700, terminal.height(), QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
        QPainter painter(&screen);
        painter.drawImage(0, 0, terminal);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(15);
        painter.setFont(font);
        painter.setPen(Qt::black);
        quint32 seed = 11;
        const QStringList prose = proseLines(int(manual.size()), font, 640, seed);
        for (qsizetype i = 0; i < prose.size(); ++i) {
            painter.drawText(terminal.width() + 40, 30 + int(i) * 22, prose[i]);
        }
    }
    const QImage gray = TextRecognizer::grayscaleForRecognition(screen);
    const QList<TextBand> bands = TextRecognizer::textBands(gray);
    expectCleanCuts(gray, bands);
    EXPECT_TRUE(std::any_of(bands.begin(), bands.end(), [&](const TextBand& band) {
        return band.left > terminal.width() - 40 && band.left < terminal.width() + 40;
    })) << "the prose is read with the terminal's lines";
}
