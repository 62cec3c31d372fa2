#include "AnnotatorTestSupport.h"
#include "Vantorell/UI/Annotator/AreaAverageScaler.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace vantorell;
using namespace vantorell::testing;

namespace {

// A busy picture: every pixel differs from its neighbours, so a wrong footprint shows.
QImage noise(QSize size, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    QImage image(size, format);
    quint32 state = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int alpha = format == QImage::Format_RGB32 ? 255 : int(state >> 24);
            row[x] =
                qPremultiply(qRgba(int(state >> 16) & 255, int(state >> 8) & 255, int(state) & 255, alpha));
        }
    }
    return image;
}

int largestChannelDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

} // namespace

TEST(AreaAverageScalerTest, APartShrunkAloneMatchesTheWhole) {
    struct Case {
        const char* name;
        QSize source;
        QSize size;
        QRect part;
    };
    const Case cases[] = {
        {"three to one", QSize(300, 150), QSize(100, 50), QRect(10, 7, 33, 20)},
        {"a factor that is no whole number", QSize(383, 217), QSize(127, 71), QRect(40, 3, 50, 61)},
        {"barely smaller", QSize(101, 100), QSize(100, 99), QRect(0, 0, 100, 1)},
        {"same size", QSize(64, 48), QSize(64, 48), QRect(5, 5, 20, 20)},
        {"to one pixel", QSize(97, 41), QSize(1, 1), QRect(0, 0, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage source = noise(c.source);
        ASSERT_TRUE(AreaAverageScaler::canScale(source, c.size));
        const QImage whole = AreaAverageScaler::scaled(source, c.size);
        ASSERT_EQ(whole.size(), c.size);
        QImage part(c.size, source.format());
        part.fill(0);
        AreaAverageScaler::scaleInto(source, c.size, c.part, part.bits(), part.bytesPerLine());
        EXPECT_EQ(part.copy(c.part), whole.copy(c.part));
        // Nothing outside the part is written.
        int outside = 0;
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x)
                outside += !c.part.contains(x, y) && part.pixel(x, y) != 0;
        EXPECT_EQ(outside, 0);
    }
}

TEST(AreaAverageScalerTest, EachPixelIsTheAverageOfWhatItCovers) {
    // Stripes one pixel wide, shrunk three to one across and two to one down: every pixel covers
    // one black and two white columns. On an uneven factor the fractions weigh in.
    QImage stripes(QSize(9, 4), QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x)
            stripes.setPixel(x, y, x % 3 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    const QImage third = AreaAverageScaler::scaled(stripes, QSize(3, 2));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(third.pixel(x, 1), qRgb(170, 170, 170)) << x;
    // Nine columns into two: the first pixel covers columns 0 to 4.5, of which 0 and 3 are black.
    const QImage half = AreaAverageScaler::scaled(stripes, QSize(2, 4));
    EXPECT_EQ(qRed(half.pixel(0, 0)), 142); // 255 * 2.5 / 4.5
    // A flat colour stays the colour, transparency included; and it agrees with Qt's own
    // smooth shrinking on a busy picture within rounding.
    QImage flat(QSize(77, 33), QImage::Format_ARGB32_Premultiplied);
    flat.fill(qPremultiply(qRgba(200, 40, 90, 128)));
    const QImage shrunk = AreaAverageScaler::scaled(flat, QSize(23, 10));
    EXPECT_EQ(shrunk.pixel(11, 5), flat.pixel(0, 0));
    const QImage busy = noise(QSize(360, 240), QImage::Format_RGB32);
    const QImage smooth = busy.scaled(QSize(120, 80), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LE(largestChannelDifference(AreaAverageScaler::scaled(busy, QSize(120, 80)), smooth), 3);
    // Growing and the non-premultiplied format are left to Qt.
    EXPECT_FALSE(AreaAverageScaler::canScale(busy, QSize(361, 100)));
    EXPECT_FALSE(AreaAverageScaler::canScale(busy.convertToFormat(QImage::Format_ARGB32), QSize(10, 10)));
}

TEST(CanvasCacheTest, ACommittedMarkMendsTheCacheToWhatABuildWouldShow) {
    // A screenshot several times the canvas, so that it is shown shrunk, and marks far apart.
    const QImage screenshot = noise(QSize(2400, 1500), QImage::Format_RGB32);
    const auto mark = [](AnnotationEditorEngine& engine, const std::function<void()>& between) {
        engine.addRectangle(ImageRect(300, 200, 800, 700));
        between();
        engine.addArrow(ImagePoint(2000, 100), ImagePoint(1500, 1400));
        engine.setSelectedAnnotationID(std::nullopt);
    };
    const auto shown = [](const AnnotatorHarness& harness) { return harness.canvas()->grab().toImage(); };

    AnnotatorHarness harness(screenshot, QSize(900, 640));
    const QImage before = shown(harness);
    const int builds = harness.canvas()->cacheBuilds();
    // Painted after each mark: the arrow's composite is drawn again only around it, over the one
    // shown, and the cache is mended only there.
    mark(harness.engine(), [&] { shown(harness); });
    const QImage mended = shown(harness);
    // Mended, not built anew.
    EXPECT_EQ(harness.canvas()->cacheBuilds(), builds);
    EXPECT_NE(mended, before);
    const std::optional<AnnotatorView::CompositeChange>& change = harness.view->compositeChange();
    ASSERT_TRUE(change);
    EXPECT_TRUE(change->area.contains(QRect(1500, 100, 500, 1300)));
    EXPECT_LT(change->area.width(), 700);

    // A window opened on the same marks builds its cache from scratch.
    auto marked = std::make_unique<AnnotationEditorEngine>(QSizeF(screenshot.size()),
                                                           AnnotationDocumentSnapshot(), 100);
    mark(*marked, [] {});
    AnnotatorRecord record;
    ManualScheduler scheduler;
    AnnotatorView fresh(screenshot, std::move(marked), record.actions(), record.renderer(), scheduler);
    fresh.resize(harness.view->size());
    fresh.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(mended, fresh.canvas()->grab().toImage());
    EXPECT_EQ(harness.state().renderedImage, fresh.state().renderedImage);

    // Undoing both brings back the first picture exactly.
    harness.engine().undo();
    harness.engine().undo();
    harness.engine().setSelectedAnnotationID(std::nullopt);
    EXPECT_EQ(shown(harness), before);
}
