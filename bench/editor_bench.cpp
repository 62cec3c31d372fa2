// Editing a large document: 300 annotations (20 pen strokes of 2,000 points), then 150 changing
// commits with a history 100 deep. Prints the median time of one commit (edit, compare, push)
// and the heap the history holds.
#include "BenchImages.h"

#include "VantorellCore/Engine/AnnotationEditorEngine.h"

#include <QGuiApplication>

#include <malloc.h>

#include <cmath>
#include <cstdio>

int main(int argc, char** argv) {
    using namespace vantorell;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const std::size_t heapBefore = mallinfo2().uordblks;
    AnnotationEditorEngine engine(QSizeF(3840, 2160), AnnotationDocumentSnapshot(), 100);
    QList<QUuid> ids;
    for (int i = 0; i < 300; ++i) {
        const double x = 50 + (i * 37) % 3600;
        const double y = 50 + (i * 53) % 2000;
        if (i % 15 == 0) {
            QList<ImagePoint> points;
            for (int p = 0; p < 2000; ++p)
                points.append(ImagePoint(x + p * 0.5, y + 40 * std::sin(p / 30.0)));
            ids.append(engine.addFreehandPen(points)->id);
        } else if (i % 3 == 0) {
            ids.append(engine.addRectangle(ImageRect(x, y, 120, 80))->id);
        } else {
            ids.append(engine.addArrow(ImagePoint(x, y), ImagePoint(x + 90, y + 40)).id);
        }
    }
    const std::size_t heapDocument = mallinfo2().uordblks;

    int next = 0;
    const double median = bench::medianMilliseconds(150, [&] {
        engine.moveAnnotation(ids[next % ids.size()], 3, 2);
        ++next;
    });
    const std::size_t heapAfter = mallinfo2().uordblks;

    std::printf("commits: 150 at depth %d, undo stack %lld\n", engine.maxHistoryDepth(),
                static_cast<long long>(engine.undoStack().size()));
    std::printf("median commit: %.3f ms\n", median);
    std::printf("document heap: %.2f MB\n", double(heapDocument - heapBefore) / (1 << 20));
    std::printf("history heap beyond the document: %.2f MB\n",
                double(heapAfter > heapDocument ? heapAfter - heapDocument : 0) / (1 << 20));
    return 0;
}
