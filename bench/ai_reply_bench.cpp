// Hostile AI replies against the app: how much a server gets to send past the 8 MB reply cap, how
// long the GUI thread's event loop stalls and how much memory the process takes meanwhile; and
// how long the AI window stalls, and what it takes, to show a 7.5 MB one-paragraph answer.
//
// The stall is the longest gap between the turns of a 5 ms timer on the GUI thread; memory is the
// rise of the process's peak resident set (VmHWM). Nothing here passes or fails on timing.
//
//   QT_QPA_PLATFORM=offscreen bench_ai_reply
#include "Vantorell/UI/AIAssistant/AIPresetButton.h"
#include "Vantorell/UI/AIAssistant/AIResultPanel.h"
#include "Vantorell/UI/AIAssistant/LocalVisionAIView.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"
#include "VantorellCore/AI/HttpTransfer.h"

#include "LoopbackHttpServer.h"
#include "StreamingHttpServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace vantorell;
using namespace std::chrono_literals;

namespace {

long kilobytesFromStatus(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// The longest gap between turns of a 5 ms timer while it runs.
class StallMeter {
public:
    StallMeter() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, clock_.restart()); });
        clock_.start();
        timer_.start();
    }
    qint64 longestMilliseconds() const { return std::max(longest_, clock_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

void runUntil(const std::function<bool()>& done, int boundMilliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < boundMilliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QCoro::Task<> sendOnce(HttpRequest request, bool& finished, HttpResponse& response) {
    response = co_await HttpTransfer::send(std::move(request), Scheduler::shared());
    finished = true;
}

void endlessReply(const char* name, const QByteArray& head, const QByteArray& piece) {
    const long peakBefore = kilobytesFromStatus("VmHWM:");
    testing::StreamingHttpServer server(head, piece, 16 * 1024); // 1 GiB of body
    HttpRequest request{server.url(QStringLiteral("/api/generate")), "POST", {}, "screenshot", 90s};
    request.totalDeadline = 120s;
    bool finished = false;
    HttpResponse response;
    StallMeter stall;
    QElapsedTimer clock;
    clock.start();
    auto task = sendOnce(request, finished, response);
    runUntil([&] { return finished; }, 120'000);
    const qint64 capReachedAt = clock.elapsed();
    runUntil([&] { return server.finished(); }, 30'000);
    std::printf("%-28s server sent %7.1f MB (%s), cap reached after %5lld ms, sending ended %5lld ms "
                "later, longest GUI stall %5lld ms, peak RSS +%ld MB\n",
                name, double(server.bodyBytesSent()) / 1e6,
                server.refusedByClient() ? "refused" : (server.finished() ? "all taken" : "still sending"),
                static_cast<long long>(capReachedAt), static_cast<long long>(clock.elapsed() - capReachedAt),
                static_cast<long long>(stall.longestMilliseconds()),
                (kilobytesFromStatus("VmHWM:") - peakBefore) / 1024);
}

void longAnswer() {
    // 7.5 MB of words in one paragraph, under the reply cap.
    const QString answer = QStringLiteral("lorem ipsum dolor sit amet ").repeated(7'500'000 / 27) + "fini.";
    QJsonObject reply;
    reply.insert(QStringLiteral("response"), answer);
    testing::LoopbackHttpServer local;
    local.reply(200, QJsonDocument(reply).toJson(QJsonDocument::Compact));
    AppPreferences preferences{std::make_shared<InMemorySettingsStore>()};
    preferences.setLocalAIEndpoint(local.url().toString());
    preferences.setLocalAIModel(QStringLiteral("llava"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QString copied;
    auto model = LocalVisionAIViewModel::create(image, {[&](const QString& text) { copied = text; }, {}, {}},
                                                local.url(), preferences, Scheduler::shared());
    LocalVisionAIView view(model);
    view.resize(580, 580);
    view.show();
    runUntil([] { return false; }, 300);

    const long peakBefore = kilobytesFromStatus("VmHWM:");
    const long residentBefore = kilobytesFromStatus("VmRSS:");
    StallMeter stall;
    QElapsedTimer clock;
    clock.start();
    view.presetButtons().at(1)->click();
    runUntil([&] { return !model->isLoading(); }, 120'000);
    // Let the window lay out and paint what it shows.
    view.repaint();
    runUntil([] { return false; }, 500);
    qsizetype shown = 0;
    const QTextDocument* document = view.resultPanel()->answerView()->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        shown += block.text().size();
    std::printf("%-28s shown %7lld of %7lld characters, answer on screen after %5lld ms, longest GUI "
                "stall %5lld ms, peak RSS +%ld MB, RSS after +%ld MB\n",
                "7.5 MB one-paragraph answer", static_cast<long long>(shown),
                static_cast<long long>(answer.size()), static_cast<long long>(clock.elapsed() - 500),
                static_cast<long long>(stall.longestMilliseconds()),
                (kilobytesFromStatus("VmHWM:") - peakBefore) / 1024,
                (kilobytesFromStatus("VmRSS:") - residentBefore) / 1024);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QByteArray piece(64 * 1024, 'x');
    const QByteArray chunk = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    for (int run = 0; run < 3; ++run) {
        endlessReply("1 GiB without a length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", piece);
        endlessReply("1 GiB without a length 1.0", "HTTP/1.0 200 OK\r\n\r\n", piece);
        endlessReply("1 GiB chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunk);
    }
    longAnswer();
    return 0;
}
