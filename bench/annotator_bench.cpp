// The annotator's canvas on a 3840x2160 capture carrying 50 annotations: how long a new window
// takes to paint its first composite, what one pointer move during an arrow drag costs (only the
// overlay and the cached pixmap are drawn) and what a commit costs until the canvas is repainted,
// each beside the renderer's own time for the same document: for the commit, the document as the
// commit leaves it (the drawn arrow added), rendered whole in a quiet loop once the windows are
// gone. That ratio is the headline; the renderer timed right after each commit is printed apart,
// as it runs slower there (the commit's work still settling, the machine's load) and would make
// the commit look cheaper than it is. Runs offscreen unless a platform is set.
// Prints medians in milliseconds; passes or fails on nothing.

#include "BenchImages.h"
#include "Vantorell/UI/Annotator/AnnotatorView.h"
#include "Vantorell/UI/Annotator/CanvasView.h"
#include "VantorellCore/Engine/AnnotationEditorEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vantorell;

namespace {

constexpr int runs = 15;
constexpr int moves = 60;

double elapsedMs(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

// Fifty annotations of every kind but text spread over the picture.
AnnotationDocumentSnapshot fiftyAnnotations(const QSizeF& size) {
    AnnotationEditorEngine engine(size);
    for (int i = 0; i < 50; ++i) {
        const double x = 60 + (i % 10) * 370;
        const double y = 80 + (i / 10) * 400;
        switch (i % 6) {
        case 0:
            engine.addArrow(ImagePoint(x, y), ImagePoint(x + 300, y + 200));
            break;
        case 1:
            engine.addRectangle(ImageRect(x, y, 280, 180));
            break;
        case 2:
            engine.addRoundedBox(ImageRect(x, y, 280, 180), 14);
            break;
        case 3:
            engine.addStepBadge(ImagePoint(x + 40, y + 40));
            break;
        case 4:
            engine.addFreehandPen(
                {ImagePoint(x, y), ImagePoint(x + 90, y + 60), ImagePoint(x + 200, y + 20)});
            break;
        default:
            engine.addRedaction(ImageRect(x, y, 200, 120), RedactionStyle::pixelate);
            break;
        }
    }
    return engine.current();
}

void send(QWidget* widget, QEvent::Type type, QPointF position, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
    QMouseEvent event(type, position, widget->mapToGlobal(position), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QImage capture = bench::makeScreenshotLikeImage(3840, 2160);
    const AnnotationDocumentSnapshot document = fiftyAnnotations(QSizeF(capture.size()));
    const CompositeRenderer renderer = AnnotatorView::defaultRenderer();

    // Warm-up: fonts, the pool's threads, the memory of large images.
    for (int run = 0; run < 3; ++run)
        renderer(capture, document, nullptr);

    // The window's renderer is the same one, timed: how much of a commit is rendering.
    double renderingMs = 0;
    int renders = 0;
    const CompositeRenderer timedRenderer =
        [&](const QImage& base, const AnnotationDocumentSnapshot& snapshot, PreviousComposite* previous) {
            QElapsedTimer clock;
            clock.start();
            QImage composite = renderer(base, snapshot, previous);
            renderingMs += elapsedMs(clock);
            ++renders;
            return composite;
        };
    std::vector<double> commitRendering;
    std::vector<int> commitRenders;
    std::vector<double> commitRest;
    QRect redrawn;
    std::vector<double> renderTimes;
    std::vector<double> committedRenderTimes;
    std::vector<double> afterCommitRenderTimes;
    AnnotationDocumentSnapshot committedDocument;

    std::vector<double> firstPaint;
    std::vector<double> pointerMoves;
    std::vector<double> commits;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        AnnotatorView view(capture,
                           std::make_unique<AnnotationEditorEngine>(QSizeF(capture.size()), document), {},
                           timedRenderer, Scheduler::shared());
        view.resize(1324, 792);
        view.show();
        CanvasView* canvas = view.canvas();
        while (canvas->cacheBuilds() == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double shown = elapsedMs(clock);

        const CanvasLayout layout = canvas->layout();
        const QPointF start = layout.imageToView(ImagePoint(400, 1800));
        send(canvas, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        canvas->repaint();
        for (int move = 1; move <= moves; ++move) {
            const QPointF point = start + QPointF(move * 9.0, -move * 5.0);
            clock.restart();
            send(canvas, QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton);
            canvas->repaint();
            if (run > 0)
                pointerMoves.push_back(elapsedMs(clock));
        }
        renderingMs = 0;
        renders = 0;
        clock.restart();
        send(canvas, QEvent::MouseButtonRelease, start + QPointF(moves * 9.0, -moves * 5.0), Qt::LeftButton,
             Qt::NoButton);
        canvas->repaint();
        const double committed = elapsedMs(clock);
        if (run == 0)
            continue; // warm-up
        firstPaint.push_back(shown);
        commits.push_back(committed);
        committedDocument = view.engine().current();
        commitRendering.push_back(renderingMs);
        commitRenders.push_back(renders);
        commitRest.push_back(committed - renderingMs);
        const auto& change = view.compositeChange();
        redrawn = change ? change->area : QRect(QPoint(0, 0), capture.size());

        // The renderer on the document as the commit left it, right after the commit: shown apart
        // from the headline, for how much the moment after a commit slows it.
        clock.restart();
        renderer(capture, committedDocument, nullptr);
        afterCommitRenderTimes.push_back(elapsedMs(clock));
    }
    // The same renderer on both documents once the windows are gone, taking turns so that both see
    // the same machine.
    for (int run = 0; run < runs; ++run) {
        using Measured = std::pair<const AnnotationDocumentSnapshot*, std::vector<double>*>;
        for (auto [snapshot, times] :
             {Measured{&committedDocument, &committedRenderTimes}, Measured{&document, &renderTimes}}) {
            QElapsedTimer clock;
            clock.start();
            const QImage composite = renderer(capture, *snapshot, nullptr);
            times->push_back(elapsedMs(clock));
        }
    }
    const double render = bench::median(renderTimes);
    const double committedRender = bench::median(committedRenderTimes);
    std::printf("annotator canvas, %dx%d capture, 50 annotations, %d runs (ms)\n", capture.width(),
                capture.height(), runs);
    std::printf("  renderer, whole document:            median %.2f\n", render);
    std::printf("  window shown -> first composite:     median %.2f\n", bench::median(firstPaint));
    std::printf("  pointer move repaint (arrow drag):   median %.3f  (%.3f x renderer)\n",
                bench::median(pointerMoves), bench::median(pointerMoves) / render);
    std::printf("  renderer, document after the commit: median %.2f  (quiet loop)\n", committedRender);
    std::printf("  commit -> repainted canvas:          median %.2f  (%.2f x renderer on the document after "
                "the commit, quiet loop)\n",
                bench::median(commits), bench::median(commits) / committedRender);
    std::printf("    of which rendering the composite:  median %.2f  (%d render(s) per commit, %dx%d pixels "
                "drawn again)\n",
                bench::median(commitRendering), commitRenders.empty() ? 0 : commitRenders.back(), redrawn.width(),
                redrawn.height());
    std::printf("    the rest (shrinking what changed, painting): median %.2f\n", bench::median(commitRest));
    std::printf("  renderer right after each commit:    median %.2f  (%.2f x the quiet loop)\n",
                bench::median(afterCommitRenderTimes),
                bench::median(afterCommitRenderTimes) / committedRender);
    std::printf("commit / renderer on the committed document, quiet loop: %.2fx\n",
                bench::median(commits) / committedRender);
    return 0;
}
