// Rendering of a busy annotation document on 4K and 1080p screenshots, with and without the
// default backdrop, and the extra cost of one small blur on a 5K render.
#include "BenchImages.h"

#include "VantorellCore/Rendering/AnnotationRenderer.h"

#include <QGuiApplication>
#include <QUuid>

#include <cmath>
#include <cstdio>

namespace {

using namespace vantorell;

AnnotationItem make(AnnotationItem::Kind kind, ColorRGBA color = ColorRGBA::vantCrimson(), double width = 4) {
    return AnnotationItem{QUuid::createUuid(), std::move(kind), color, width};
}

QList<ImagePoint> wave(double x, double y, int count) {
    QList<ImagePoint> points;
    for (int i = 0; i < count; ++i)
        points.append(ImagePoint(x + i * 2.0, y + 30 * std::sin(i / 12.0)));
    return points;
}

// Positions scale with the picture so the 1080p document is the 4K one at half size.
QList<AnnotationItem> busyDocument(double s) {
    QList<AnnotationItem> items;
    for (int i = 0; i < 4; ++i)
        items.append(make(AnnotationItem::Redaction{{(100 + i * 900) * s, 200 * s, 600 * s, 400 * s},
                                                    i < 2 ? RedactionStyle::blur : RedactionStyle::pixelate,
                                                    14},
                          ColorRGBA::charcoal(), 0));
    items.append(make(AnnotationItem::Spotlight{{1200 * s, 900 * s, 900 * s, 500 * s}, 16, 0.55}));
    for (int i = 0; i < 10; ++i) {
        items.append(
            make(AnnotationItem::Arrow{{(200 + i * 300) * s, 1500 * s}, {(350 + i * 300) * s, 1300 * s}}));
        items.append(make(AnnotationItem::Rectangle{{(150 + i * 340) * s, 700 * s, 220 * s, 140 * s}},
                          ColorRGBA::fernwhistBlue()));
    }
    for (int i = 0; i < 6; ++i) {
        items.append(make(AnnotationItem::StepBadge{{(300 + i * 500) * s, 1100 * s}, i + 1, 18},
                          ColorRGBA::tessoralGold()));
        items.append(make(AnnotationItem::FreehandPen{wave((100 + i * 600) * s, 1800 * s, 300)}));
    }
    for (int i = 0; i < 3; ++i)
        items.append(make(AnnotationItem::Highlighter{wave((300 + i * 1000) * s, 1950 * s, 200)},
                          ColorRGBA::highlighterGold(), 18));
    for (int i = 0; i < 5; ++i)
        items.append(make(
            AnnotationItem::TextLabel{
                {(200 + i * 700) * s, 100 * s}, QStringLiteral("Step %1: check this").arg(i), 20, i % 2 == 0},
            ColorRGBA::vantCrimson()));
    items.append(make(AnnotationItem::Ruler{{100 * s, 2050 * s}, {1800 * s, 2050 * s}}));
    items.append(make(AnnotationItem::Ruler{{3700 * s, 300 * s}, {3300 * s, 1000 * s}}));
    return items;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = 7;
    AnnotationRenderer renderer;
    std::printf("%-10s %-28s %10s\n", "size", "document", "median ms");
    for (const QSize size : {QSize(3840, 2160), QSize(1920, 1080)}) {
        const QImage base = bench::makeScreenshotLikeImage(size.width(), size.height());
        AnnotationDocumentSnapshot snapshot(busyDocument(size.width() / 3840.0));
        const QString label = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        const double plain = bench::medianMilliseconds(runs, [&] { renderer.render(base, snapshot); });
        snapshot.beautifier = BeautifierConfig::disabled();
        snapshot.beautifier.isEnabled = true;
        const double backdrop = bench::medianMilliseconds(runs, [&] { renderer.render(base, snapshot); });
        std::printf("%-10s %-28s %10.1f\n", qPrintable(label), "56 items", plain);
        std::printf("%-10s %-28s %10.1f\n", qPrintable(label), "56 items + default backdrop", backdrop);
    }

    const QImage big = bench::makeScreenshotLikeImage(5120, 2880);
    AnnotationDocumentSnapshot empty;
    AnnotationDocumentSnapshot oneBlur(
        {make(AnnotationItem::Redaction{{2000, 1000, 100, 100}, RedactionStyle::blur, 14},
              ColorRGBA::charcoal(), 0)});
    const double without = bench::medianMilliseconds(15, [&] { renderer.render(big, empty); });
    const double with = bench::medianMilliseconds(15, [&] { renderer.render(big, oneBlur); });
    std::printf("%-10s %-28s %10.1f\n", "5120x2880", "no items", without);
    std::printf("%-10s %-28s %10.1f\n", "5120x2880", "one 100x100 blur", with);
    std::printf("%-10s %-28s %10.2f\n", "5120x2880", "extra cost of the blur", with - without);
    return 0;
}
