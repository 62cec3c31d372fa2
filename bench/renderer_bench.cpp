// Rendering of a busy annotation document on 4K and 1080p screenshots, with and without the
// default backdrop, and the extra cost of one small blur on a 5K render. Each render is judged
// against the memory floor measured in the same run: one full-canvas copy of the same base image,
// which every render makes. The split by kind of item shows where the time goes.
#include "BenchImages.h"

#include "VantorellCore/Rendering/AnnotationRenderer.h"
#include "VantorellCore/Support/ImageAllocation.h"

#include <QGuiApplication>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <type_traits>
#include <variant>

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

// The items of `items` whose kind `keep` accepts.
template <class Keep> QList<AnnotationItem> only(const QList<AnnotationItem>& items, Keep keep) {
    QList<AnnotationItem> kept;
    for (const AnnotationItem& item : items) {
        if (keep(item.kind))
            kept.append(item);
    }
    return kept;
}

// The kinds in the order the rows of the split name them.
std::size_t kindIndex(const AnnotationItem::Kind& kind) {
    return std::visit(
        [](const auto& item) -> std::size_t {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, AnnotationItem::Redaction>)
                return 0;
            else if constexpr (std::is_same_v<T, AnnotationItem::Spotlight>)
                return 1;
            else if constexpr (std::is_same_v<T, AnnotationItem::Arrow>)
                return 2;
            else if constexpr (std::is_same_v<T, AnnotationItem::Rectangle>)
                return 3;
            else if constexpr (std::is_same_v<T, AnnotationItem::StepBadge>)
                return 4;
            else if constexpr (std::is_same_v<T, AnnotationItem::FreehandPen>)
                return 5;
            else if constexpr (std::is_same_v<T, AnnotationItem::Highlighter>)
                return 6;
            else if constexpr (std::is_same_v<T, AnnotationItem::TextLabel>)
                return 7;
            else if constexpr (std::is_same_v<T, AnnotationItem::Ruler>)
                return 8;
            else
                return 9;
        },
        kind);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = 7;
    AnnotationRenderer renderer;
    // `bench_renderer once WxH [N [K]]`: N renders (one by default) of the busy document, or of its
    // items of the K-th kind of the split (0 redactions ... 8 rulers) alone, with the
    // default backdrop and nothing else, for instruction counts (valgrind --tool=callgrind
    // --toggle-collect='vantorell::AnnotationRenderer::render*'), which a busy machine does not move,
    // or for `perf record`, where more renders outweigh making the base image.
    if (argc > 2 && QByteArray(argv[1]) == "once") {
        const QList<QByteArray> sides = QByteArray(argv[2]).split('x');
        const QSize size(sides.value(0).toInt(), sides.value(1).toInt());
        if (size.isEmpty())
            return 2;
        const QImage base = bench::makeScreenshotLikeImage(size.width(), size.height());
        QList<AnnotationItem> items = busyDocument(size.width() / 3840.0);
        if (argc > 4) {
            const std::size_t kind = QByteArray(argv[4]).toUInt();
            items = only(items, [kind](const AnnotationItem::Kind& k) { return kindIndex(k) == kind; });
        }
        AnnotationDocumentSnapshot snapshot(items);
        snapshot.beautifier = BeautifierConfig::disabled();
        snapshot.beautifier.isEnabled = true;
        const int count = argc > 3 ? std::max(1, QByteArray(argv[3]).toInt()) : 1;
        for (int i = 0; i < count; ++i) {
            if (renderer.render(base, snapshot).isNull())
                return 1;
        }
        return 0;
    }
    std::printf("%-10s %-30s %10s %12s %10s %12s\n", "size", "document", "median ms", "x the copy", "cpu ms",
                "x the copy");
    for (const QSize size : {QSize(3840, 2160), QSize(1920, 1080)}) {
        const QImage base = bench::makeScreenshotLikeImage(size.width(), size.height());
        const QList<AnnotationItem> items = busyDocument(size.width() / 3840.0);
        AnnotationDocumentSnapshot snapshot(items);
        const QString label = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        // The floor: the copy every render starts with, into fresh memory as a one-off copy makes it.
        auto copying = [&] { (void)base.convertToFormat(QImage::Format_ARGB32_Premultiplied); };
        const double copy = bench::medianMilliseconds(runs, copying);
        const double copyCpu = bench::medianCpuMilliseconds(runs, copying);
        auto measure = [&](const char* name, const std::function<void()>& work) {
            const double wall = bench::medianMilliseconds(runs, work);
            const double cpu = bench::medianCpuMilliseconds(runs, work);
            std::printf("%-10s %-30s %10.1f %11.1fx %10.1f %11.1fx\n", qPrintable(label), name, wall,
                        wall / copy, cpu, cpu / copyCpu);
        };
        measure("full-canvas copy (the floor)", copying);
        auto part = [&](const char* name, const QList<AnnotationItem>& subset) {
            const AnnotationDocumentSnapshot partial(subset);
            measure(name, [&] { renderer.render(base, partial); });
        };
        const char* kinds[] = {"  redactions", "  spotlight",    "  arrows",       "  rectangles",
                               "  badges",     "  pens",         "  highlighters", "  text labels",
                               "  rulers",     "  rounded boxes"};
        for (std::size_t kind = 0; kind < std::size(kinds); ++kind) {
            const QList<AnnotationItem> subset =
                only(items, [kind](const AnnotationItem::Kind& k) { return kindIndex(k) == kind; });
            if (!subset.isEmpty())
                part(qPrintable(QStringLiteral("%1 (%2)").arg(QLatin1String(kinds[kind])).arg(subset.size())),
                     subset);
        }
        part("no items", {});
        measure("56 items", [&] { renderer.render(base, snapshot); });
        snapshot.beautifier = BeautifierConfig::disabled();
        snapshot.beautifier.isEnabled = true;
        measure("56 items + default backdrop", [&] { renderer.render(base, snapshot); });
    }

    const QImage big = bench::makeScreenshotLikeImage(5120, 2880);
    AnnotationDocumentSnapshot empty;
    AnnotationDocumentSnapshot oneBlur(
        {make(AnnotationItem::Redaction{{2000, 1000, 100, 100}, RedactionStyle::blur, 14},
              ColorRGBA::charcoal(), 0)});
    const double without = bench::medianMilliseconds(15, [&] { renderer.render(big, empty); });
    const double with = bench::medianMilliseconds(15, [&] { renderer.render(big, oneBlur); });
    std::printf("%-10s %-30s %10.1f\n", "5120x2880", "no items", without);
    std::printf("%-10s %-30s %10.1f\n", "5120x2880", "one 100x100 blur", with);
    std::printf("%-10s %-30s %10.2f\n", "5120x2880", "extra cost of the blur", with - without);
    return 0;
}
