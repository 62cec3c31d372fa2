// The AI assistant as the user meets it: a capture sent from the card to a local model server
// that the test runs, read back from the screen and the clipboard.
#include "EndToEnd/EndToEndSupport.h"
#include "LoopbackHttpServer.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11ImageGrabber.h"
#include "StreamingHttpServer.h"
#include "Vantorell/UI/AIAssistant/AIPresetButton.h"
#include "Vantorell/UI/AIAssistant/AIResultPanel.h"
#include "Vantorell/UI/AIAssistant/LocalVisionAIView.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"
#include "VantorellCore/AI/HttpTransfer.h"
#include "VantorellCore/Recognition/TextRecognizer.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <optional>

namespace vantorell {
namespace {

using testing::LoopbackHttpServer;
using testing::end_to_end::pollUntil;

const QString kAnswer = QStringLiteral("A plain black rectangle with nothing inside.");

class AskAIEndToEndTest : public testing::end_to_end::EndToEndTest {
protected:
    AskAIEndToEndTest()
        : EndToEndTest(testing::end_to_end::displaySize, testing::end_to_end::StartSettings::none) {}

    void SetUp() override {
        testing::end_to_end::EndToEndTest::SetUp();
        ollama.emplace();
        ollama->reply(200,
                      QJsonDocument(QJsonObject{{"model", "llava"}, {"response", kAnswer}, {"done", true}})
                          .toJson(QJsonDocument::Compact));
        writeSettings({{QStringLiteral("vantorell.showQuickGuideOnStartup"), false},
                       {QStringLiteral("vantorell.autoCopyOnCapture"), false},
                       {QStringLiteral("vantorell.autoDismissOverlay"), false},
                       {QStringLiteral("vantorell.saveFolderPath"), saveFolder()},
                       {QStringLiteral("vantorell.localAIProvider"), QStringLiteral("ollama")},
                       {QStringLiteral("vantorell.localAIEndpoint"), ollama->url().toString()},
                       {QStringLiteral("vantorell.localAIModel"), QStringLiteral("llava")}});
    }

    // The AI window's frame on screen, once it shows.
    std::optional<QRect> aiWindowFrame() {
        std::optional<QRect> frame;
        pollUntil([&] {
            const QByteArray ids =
                run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), QStringLiteral("Vantorell AI")});
            const QByteArray id = ids.split('\n').first().trimmed();
            frame = id.isEmpty() ? std::nullopt : windowGeometry(id);
            return frame.has_value();
        });
        return frame;
    }

    // Starts the application, captures a 300 x 200 area and opens the AI window with the card's
    // button; `frame` is the window's on screen.
    void openAIWindowOnCapture(std::optional<QRect>& frame) {
        startApp();
        const QStringList before = dragImages();
        ASSERT_TRUE(pressHotkeyForOverlay("6"));
        dragArea(QPoint(200, 150), QPoint(500, 350));
        ASSERT_EQ(cardImageAfter(before).size(), QSize(300, 200));
        const QPoint askAI = testing::end_to_end::cardButtonCentre(testing::end_to_end::displaySize,
                                                                   QStringLiteral("JSON / AI"));
        ASSERT_FALSE(askAI.isNull());
        clickAt(askAI);
        frame = aiWindowFrame();
        ASSERT_TRUE(frame) << "the AI window did not open";
    }

    // The window's text as a reader sees it on screen.
    QString textOnScreen(const QRect& frame) {
        const auto connection = platform::X11Connection::open(server.displayName());
        if (!connection)
            return {};
        platform::X11ImageGrabber grabber(connection);
        const QImage pixels = grabber.grab(connection->root(), frame, 24);
        QString text;
        for (const RecognizedLine& line : TextRecognizer::recognize(pixels, {}, true))
            text += line.text + u'\n';
        return text;
    }

    // Compares letters and digits only: the reader may take a full stop for a comma.
    static QString lettersOf(const QString& text) {
        QString letters;
        for (const QChar c : text)
            if (c.isLetterOrNumber())
                letters += c.toLower();
        return letters;
    }
    bool showsText(const QRect& frame, const QString& wanted) {
        return pollUntil([&] { return lettersOf(textOnScreen(frame)).contains(lettersOf(wanted)); });
    }

    QString clipboardText() {
        return QString::fromUtf8(
            run(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")}));
    }

    std::optional<LoopbackHttpServer> ollama;
};

// Where the window's controls sit, from the window's own layout at its opening size. The menu bar
// takes whatever the window has above its 580-pixel content.
struct AIWindowLayout {
    QPoint describePreset;
    QPoint promptField;
    QPoint copyButton;

    static AIWindowLayout of(const QRect& frame) {
        AppPreferences preferences{std::make_shared<InMemorySettingsStore>()};
        LocalVisionAIView view(LocalVisionAIViewModel::create(QImage(300, 200, QImage::Format_RGB32), {},
                                                              QUrl(), preferences, Scheduler::shared()));
        view.resize(580, 580);
        view.show();
        const QPoint origin = frame.topLeft() + QPoint(0, frame.height() - 580);
        auto centreOf = [&](const QWidget* widget) {
            return origin + widget->mapTo(&view, widget->rect().center());
        };
        return {centreOf(view.presetButtons().at(1)), centreOf(view.promptField()),
                centreOf(view.copyButton())};
    }
};

TEST_F(AskAIEndToEndTest, TheCardsAskAIRunsTheLocalModelOnTheCaptureAndShowsItsAnswerOrItsAbsence) {
    std::optional<QRect> frame;
    ASSERT_NO_FATAL_FAILURE(openAIWindowOnCapture(frame));
    EXPECT_EQ(frame->width(), 580);
    const AIWindowLayout layout = AIWindowLayout::of(*frame);
    EXPECT_TRUE(ollama->requests().isEmpty());

    // One click on the preset: one request to the local server, carrying the capture.
    clickAt(layout.describePreset);
    ASSERT_TRUE(pollUntil([&] { return !ollama->requests().isEmpty(); }));
    ASSERT_TRUE(showsText(*frame, kAnswer));
    ASSERT_EQ(ollama->requests().size(), 1);
    const LoopbackHttpServer::Request& request = ollama->requests().first();
    EXPECT_EQ(request.target, "/api/generate");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value("prompt").toString(), prompt(LocalAIPreset::describeAltText));
    EXPECT_EQ(body.value("model").toString(), "llava");
    QByteArray png = QByteArray::fromBase64(body.value("images").toArray().first().toString().toLatin1());
    QBuffer buffer(&png);
    EXPECT_EQ(QImageReader(&buffer, "png").size(), QSize(300, 200));

    clickAt(layout.copyButton);
    EXPECT_TRUE(pollUntil([&] { return clipboardText() == kAnswer; })) << clipboardText().toStdString();

    // With the server gone, a typed question ends on the local error card.
    ollama.reset();
    clickAt(layout.promptField);
    xdotool({QStringLiteral("type"), QStringLiteral("What is in it?")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(showsText(*frame, QStringLiteral("Local Model Server Not Reachable")));
    EXPECT_EQ(app.state(), QProcess::Running);
}

// A model server that pours out a reply without end, then one that answers with a single paragraph
// of a million characters. The first is cut off at the cap, its sending refused; the app stays up
// and asks again; the second is shown in part, with a note, and copied whole.
TEST_F(AskAIEndToEndTest, AnEndlessReplyIsCutOffAndAHugeAnswerIsShownInPartAndCopiedWhole) {
    const QString answer =
        QStringLiteral("lorem ipsum dolor sit amet ").repeated(37'000) + QStringLiteral("fini.");
    const QByteArray body =
        QJsonDocument(QJsonObject{{"model", "llava"}, {"response", answer}, {"done", true}})
            .toJson(QJsonDocument::Compact);
    testing::StreamingHttpServer server(std::vector<testing::StreamingHttpServer::Reply>{
        {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n",
         QByteArray(64 * 1024, ' '), 16 * 1024},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
             QByteArray::number(body.size()) + "\r\n\r\n",
         body, 1},
    });
    writeSettings({{QStringLiteral("vantorell.localAIEndpoint"), server.url().toString()}});
    std::optional<QRect> frame;
    ASSERT_NO_FATAL_FAILURE(openAIWindowOnCapture(frame));
    const AIWindowLayout layout = AIWindowLayout::of(*frame);

    clickAt(layout.describePreset);
    ASSERT_TRUE(pollUntil([&] { return server.repliesEnded() >= 1; }));
    EXPECT_TRUE(server.refusedByClient());
    EXPECT_LE(server.bodyBytesSent(),
              HttpRequest::defaultMaxReplyBytes + testing::StreamingHttpServer::inFlightBound());
    EXPECT_TRUE(showsText(*frame, QStringLiteral("Retry Local")));
    ASSERT_EQ(app.state(), QProcess::Running);

    clickAt(layout.describePreset);
    ASSERT_TRUE(pollUntil([&] { return server.repliesEnded() >= 2; }));
    EXPECT_TRUE(showsText(*frame, QStringLiteral("only its first 200,000 characters are shown")));
    EXPECT_TRUE(showsText(*frame, QStringLiteral("lorem ipsum dolor sit amet")));
    clickAt(layout.copyButton);
    EXPECT_TRUE(pollUntil([&] { return clipboardText() == answer; })) << clipboardText().size();
    EXPECT_EQ(app.state(), QProcess::Running);
}

// A model server that is running but answers with heads that never end: the card says the reply
// was not understood, never that the server is not there.
TEST_F(AskAIEndToEndTest, AServerWhoseHeadsNeverEndIsNotCalledUnreachable) {
    testing::StreamingHttpServer server(
        "", "HTTP/1.1 100 Continue\r\nX-Padding: " + QByteArray(1000, 'p') + "\r\n\r\n", 128 * 1024);
    writeSettings({{QStringLiteral("vantorell.localAIEndpoint"), server.url().toString()}});
    std::optional<QRect> frame;
    ASSERT_NO_FATAL_FAILURE(openAIWindowOnCapture(frame));
    const AIWindowLayout layout = AIWindowLayout::of(*frame);

    clickAt(layout.describePreset);
    ASSERT_TRUE(pollUntil([&] { return server.repliesEnded() >= 1; }));
    EXPECT_TRUE(server.refusedByClient());
    EXPECT_TRUE(showsText(*frame, QStringLiteral("Local Model Reply Not Understood")));
    EXPECT_FALSE(lettersOf(textOnScreen(*frame)).contains(lettersOf(QStringLiteral("Start Ollama"))));
    EXPECT_EQ(app.state(), QProcess::Running);
}

} // namespace
} // namespace vantorell
