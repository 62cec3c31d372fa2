// Smart auto-redact as the user waits for it: from the click on a 1920x1080 screenshot of a
// settings page carrying six sensitive items (two e-mail addresses, two phone numbers, an API key
// and a dollar figure) to the redactions in the document, and the longest stall of the GUI thread
// meanwhile, seen by a 1 ms timer that records the gaps between its ticks. The window, the engine,
// the recognition and the renderer are the application's own; the page is read by the tesseract
// command line in the same run as the peer. Our scan spreads over several threads while the command
// line is held to one, so each side's processor time (user and system, every thread) is printed
// beside its wall time. Runs offscreen unless a platform is set. Prints medians in milliseconds;
// passes or fails on nothing.
#include "BenchImages.h"
#include "OcrBenchPage.h"

#include "Vantorell/UI/Annotator/AnnotatorView.h"
#include "VantorellCore/Engine/AnnotationEditorEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vantorell;

namespace {

constexpr int runs = 5;

struct Run {
    double clickToRedactionsMs = 0;
    double cpuMs = 0;
    double longestStallMs = 0;
    qsizetype redactions = 0;
};

Run autoRedactOnce(const QImage& page) {
    AnnotatorView view(page, std::make_unique<AnnotationEditorEngine>(QSizeF(page.size())), {},
                       AnnotatorView::defaultRenderer(), Scheduler::shared());
    view.resize(1400, 880);
    view.show();
    QCoreApplication::processEvents();

    Run run;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        run.longestStallMs = std::max(run.longestStallMs, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });

    QElapsedTimer clock;
    bool done = false;
    QObject::connect(&view.engine(), &AnnotationEditorEngine::currentChanged, [&] {
        run.clickToRedactionsMs = double(clock.nsecsElapsed()) / 1e6;
        done = true;
    });
    const double cpuBefore = bench::processCpuMilliseconds();
    clock.start();
    sinceTick.start();
    ticker.start();
    view.runSmartAutoRedact();
    // The click itself runs on the GUI thread too.
    run.longestStallMs = std::max(run.longestStallMs, double(sinceTick.nsecsElapsed()) / 1e6);
    while (!done && view.state().isAutoRedacting)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The commit renders the composite on the GUI thread: part of the wait the user sees.
    run.clickToRedactionsMs = double(clock.nsecsElapsed()) / 1e6;
    run.cpuMs = bench::processCpuMilliseconds() - cpuBefore;
    ticker.stop();
    run.redactions = view.engine().annotations().size();
    return run;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QImage page = bench::makeTwoColumnPage();
    // One thread, as the recognition benchmark's judged pair: an unlimited command line spins its
    // OpenMP teams on a busy machine and takes minutes.
    const QStringList peerEnvironment{QStringLiteral("OMP_THREAD_LIMIT=1")};
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("page.png"));
    const bool peerReady = folder.isValid() && page.save(png) &&
                           bench::runCli(QStringLiteral("tesseract"), png, 1, peerEnvironment);

    autoRedactOnce(page);
    std::vector<double> waits, cpu, stalls, peer, peerCpu;
    qsizetype redactions = 0;
    for (int i = 0; i < runs; ++i) {
        const Run run = autoRedactOnce(page);
        waits.push_back(run.clickToRedactionsMs);
        cpu.push_back(run.cpuMs);
        stalls.push_back(run.longestStallMs);
        redactions = run.redactions;
        if (peerReady) {
            if (const auto cli = bench::runCli(QStringLiteral("tesseract"), png, 1, peerEnvironment)) {
                peer.push_back(cli->medianMs);
                peerCpu.push_back(cli->medianCpuMs);
            }
        }
    }
    std::printf("Auto-Redact, 1920x1080 page in two columns with 6 sensitive items, median of %d runs\n",
                runs);
    std::printf("  click to redactions added: %8.1f ms, CPU %8.1f ms (%lld redactions)\n",
                bench::median(waits), bench::median(cpu), static_cast<long long>(redactions));
    std::printf("  longest GUI-thread stall:  %8.1f ms (worst run %.1f ms)\n", bench::median(stalls),
                *std::max_element(stalls.begin(), stalls.end()));
    if (peer.empty()) {
        std::printf("  peer: tesseract command line not available (run bench/setup)\n");
        return 0;
    }
    std::printf(
        "  peer: tesseract command line (OMP_THREAD_LIMIT=1) reading the page: %8.1f ms, CPU %8.1f ms "
        "(median of %zu, taking turns)\n",
        bench::median(peer), bench::median(peerCpu), peer.size());
    std::printf("  click to redactions / tesseract command line: wall %.2fx, CPU %.2fx\n",
                bench::median(waits) / bench::median(peer), bench::median(cpu) / bench::median(peerCpu));
    return 0;
}
