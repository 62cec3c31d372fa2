#include "VantorellCore/AI/LocalVisionAIService.h"

#include "VantorellCore/AI/LocalAIPreset.h"
#include "VantorellCore/Export/ImageExporter.h"

#include "EventLoopWait.h"
#include "LoopbackHttpServer.h"
#include "ManualScheduler.h"
#include "ServerSilence.h"
#include "StreamingHttpServer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <random>

namespace vantorell {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpServer;
using testing::ManualScheduler;
using testing::runTask;
using testing::waitUntil;
using testing::watchTask;

constexpr auto kOllama = LocalAIProvider::ollama;
constexpr auto kLMStudio = LocalAIProvider::lmStudio;

QImage filledImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    return image;
}

template <typename E, typename F> std::optional<E> errorFrom(F&& call) {
    try {
        call();
    } catch (const E& error) {
        return error;
    }
    return std::nullopt;
}

TEST(LocalAIPresetTest, PresetsHaveTheirTextsAndRoundTripThroughRawValues) {
    struct Case {
        LocalAIPreset preset;
        const char* raw;
        const char* name;
        const char* symbol;
        const char* promptStart;
    };
    const Case cases[] = {
        {LocalAIPreset::describeAltText, "describeAltText", "Describe / Alt-Text", "text.quote",
         "Provide a clear, concise description and accessible alt-text for this screenshot."},
        {LocalAIPreset::extractStructuredJSON, "extractStructuredJSON", "Extract JSON", "curlybraces",
         "Extract all structured data, labels, numbers, tables, or key-value fields visible"},
        {LocalAIPreset::writeBugReport, "writeBugReport", "Write Bug Report", "ant",
         "Write a concise Markdown bug report based on this screenshot with sections: Summary,"},
    };
    ASSERT_EQ(std::size(cases), allCases<LocalAIPreset>().size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allCases<LocalAIPreset>()[i], c.preset);
        EXPECT_EQ(rawValue(c.preset), QString::fromUtf8(c.raw));
        EXPECT_EQ(fromRawValue<LocalAIPreset>(QString::fromUtf8(c.raw)), c.preset);
        EXPECT_EQ(displayName(c.preset), QString::fromUtf8(c.name));
        EXPECT_EQ(symbolName(c.preset), QString::fromUtf8(c.symbol));
        EXPECT_TRUE(prompt(c.preset).startsWith(QString::fromUtf8(c.promptStart)));
    }
    EXPECT_EQ(prompt(LocalAIPreset::writeBugReport), "Write a concise Markdown bug report based on this "
                                                     "screenshot with sections: Summary, Observed Behavior, "
                                                     "Visible Details/Errors, and Suggested Next Steps.");
    EXPECT_EQ(fromRawValue<LocalAIPreset>(u"DescribeAltText"), std::nullopt);
    EXPECT_EQ(fromRawValue<LocalAIPreset>(u""), std::nullopt);
}

TEST(LocalAIErrorTest, MessagesNameWhatFailed) {
    EXPECT_EQ(LocalAIError::invalidEndpoint(" localhost:11434 ").message(),
              "Invalid local AI endpoint URL:  localhost:11434 ");
    EXPECT_EQ(LocalAIError::serverUnreachable(kLMStudio, "http://127.0.0.1:1234").message(),
              "Could not connect to LM Studio at http://127.0.0.1:1234. " + setupHint(kLMStudio));
    EXPECT_EQ(LocalAIError::httpError(404, "no such model %1").message(),
              "Local AI server returned HTTP 404: no such model %1");
    EXPECT_EQ(LocalAIError::invalidResponse().message(),
              "Received an unexpected response format from the local AI server.");
}

TEST(LocalVisionAIServiceTest, ResolvesTheServerPathFromTheBaseEndpoint) {
    struct Case {
        LocalAIProvider provider;
        const char* base;
        const char* resolved;
    };
    const Case cases[] = {
        {kOllama, "http://localhost:11434", "http://localhost:11434/api/generate"},
        {kOllama, " http://localhost:11434/ \n", "http://localhost:11434/api/generate"},
        {kOllama, "http://localhost:11434/api/generate", "http://localhost:11434/api/generate"},
        {kOllama, "http://localhost:11434/api/generate/", "http://localhost:11434/api/generate"},
        {kOllama, "https://gpu.lan/ollama", "https://gpu.lan/ollama/api/generate"},
        {kOllama, "http://localhost:11434/API/GENERATE", "http://localhost:11434/API/GENERATE/api/generate"},
        {kLMStudio, "http://localhost:1234", "http://localhost:1234/v1/chat/completions"},
        {kLMStudio, "http://localhost:1234/v1", "http://localhost:1234/v1/chat/completions"},
        {kLMStudio, "http://localhost:1234/v1/", "http://localhost:1234/v1/chat/completions"},
        {kLMStudio, "http://localhost:1234/v1/chat/completions", "http://localhost:1234/v1/chat/completions"},
        {kLMStudio, "http://localhost:1234/proxy", "http://localhost:1234/proxy/v1/chat/completions"},
        {kLMStudio, "http://localhost:1234/proxy?key=1",
         "http://localhost:1234/proxy/v1/chat/completions?key=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(LocalVisionAIService::resolvedEndpointURL(c.provider, QString::fromUtf8(c.base)).toString(),
                  QString::fromUtf8(c.resolved));
    }
}

TEST(LocalVisionAIServiceTest, UnusableEndpointsAreRejectedAsTyped) {
    const char* endpoints[] = {"",
                               "   ",
                               "/",
                               "localhost",
                               "localhost:11434",
                               "127.0.0.1:1234",
                               "http://",
                               "http:// spaced host",
                               "file:///etc/passwd",
                               "ftp://localhost/v1"};
    for (const char* endpoint : endpoints) {
        SCOPED_TRACE(endpoint);
        const auto error = errorFrom<LocalAIError>(
            [&] { LocalVisionAIService::resolvedEndpointURL(kOllama, QString::fromUtf8(endpoint)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, LocalAIError::invalidEndpoint(QString::fromUtf8(endpoint)));
    }
}

TEST(LocalVisionAIServiceTest, BodiesAreCompactSortedAndEscapeSlashes) {
    EXPECT_EQ(LocalVisionAIService::buildRequestBody(kOllama, " llava\n", "Say \"hi\"/bye", "AB/c+=="),
              R"({"images":["AB\/c+=="],"model":"llava","prompt":"Say \"hi\"\/bye","stream":false})");
    EXPECT_EQ(LocalVisionAIService::buildRequestBody(kLMStudio, "qwen", "Describe", "AB/c"),
              R"({"messages":[{"content":[{"text":"Describe","type":"text"},)"
              R"({"image_url":{"url":"data:image\/png;base64,AB\/c"},"type":"image_url"}],"role":"user"}],)"
              R"("model":"qwen","temperature":0.2})");
}

TEST(LocalVisionAIServiceTest, ABlankModelSendsTheProvidersDefault) {
    for (const LocalAIProvider provider : allCases<LocalAIProvider>()) {
        SCOPED_TRACE(rawValue(provider).toStdString());
        const QJsonObject body =
            QJsonDocument::fromJson(LocalVisionAIService::buildRequestBody(provider, "  \t ", "p", "x"))
                .object();
        EXPECT_EQ(body.value("model").toString(), defaultModel(provider));
    }
    EXPECT_EQ(defaultModel(kOllama), "llama3.2-vision");
    EXPECT_EQ(defaultModel(kLMStudio), "local-model");
}

TEST(LocalVisionAIServiceTest, RequestHasOnlyTheJsonContentTypeAndANinetySecondTimeout) {
    const HttpRequest request =
        LocalVisionAIService::buildURLRequest(kOllama, "http://localhost:11434", "m", "p", "x");
    EXPECT_EQ(request.url, QUrl("http://localhost:11434/api/generate"));
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers,
              (QList<std::pair<QByteArray, QByteArray>>{{"Content-Type", "application/json"}}));
    EXPECT_EQ(request.body, LocalVisionAIService::buildRequestBody(kOllama, "m", "p", "x"));
    EXPECT_EQ(request.inactivityTimeout, 90s);
}

TEST(LocalVisionAIServiceTest, ImagesAreScaledToTheLongestSide) {
    struct Case {
        QSize input;
        QSize output;
    };
    const Case cases[] = {{{3000, 2000}, {1536, 1024}},
                          {{1536, 800}, {1536, 800}},
                          {{1000, 4000}, {384, 1536}},
                          {{5000, 2}, {1536, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.input.width() << "x" << c.input.height());
        EXPECT_EQ(LocalVisionAIService::scaleImageForVisionModel(
                      filledImage(c.input.width(), c.input.height()), 1536)
                      .size(),
                  c.output);
    }
}

TEST(LocalVisionAIServiceTest, RepliesAreReadInTheProvidersForm) {
    struct Case {
        const char* name;
        LocalAIProvider provider;
        QByteArray body;
        const char* text;
    };
    const Case cases[] = {
        {"ollama response wins", kOllama, R"({"response":"  Hello\n","message":{"content":"other"}})",
         "Hello"},
        {"ollama non-string response falls back", kOllama, R"({"response":5,"message":{"content":" chat "}})",
         "chat"},
        {"ollama whitespace only", kOllama, R"({"response":" \n\t "})", ""},
        {"lm studio first choice", kLMStudio,
         R"({"choices":[{"message":{"role":"assistant","content":"\n{\"a\":1}\n"}},{"message":{"content":"2"}}]})",
         R"({"a":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalVisionAIService::parseResponse(c.provider, c.body), QString::fromUtf8(c.text));
    }
}

TEST(LocalVisionAIServiceTest, RepliesWithoutTextAreInvalidAndNonJsonIsAReadError) {
    struct Case {
        const char* name;
        LocalAIProvider provider;
        QByteArray body;
    };
    const Case invalid[] = {
        {"empty choices", kLMStudio, R"({"choices":[]})"},
        {"choice not an object", kLMStudio, R"({"choices":[{"message":{"content":"a"}},3]})"},
        {"content not a string", kLMStudio, R"({"choices":[{"message":{"content":["a"]}}]})"},
        {"ollama without text", kOllama, R"({"done":true})"},
        {"ollama message not an object", kOllama, R"({"message":"text"})"},
        {"top-level array", kOllama, R"(["response"])"},
    };
    for (const Case& c : invalid) {
        SCOPED_TRACE(c.name);
        const auto error =
            errorFrom<LocalAIError>([&] { LocalVisionAIService::parseResponse(c.provider, c.body); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, LocalAIError::invalidResponse());
    }
    const QByteArray notJson[] = {"", "Internal error", "{\"response\":\"cut", "\"just a string\"",
                                  "{\"response\":\"\xff\xfe\"}"};
    for (const QByteArray& body : notJson) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_THROW(LocalVisionAIService::parseResponse(kOllama, body), JsonReadError);
    }
}

class LocalVisionAIServerTest : public ::testing::Test {
protected:
    std::shared_ptr<testing::TaskOutcome<QString>> analyze(LocalAIProvider provider, const QString& endpoint,
                                                           const QImage& image = filledImage(30, 20)) {
        return runTask(LocalVisionAIService::analyze(image, provider, endpoint, "  ", "What is shown?"));
    }

    LoopbackHttpServer server;
};

TEST_F(LocalVisionAIServerTest, OllamaGetsThePngAndPromptAndItsReplyIsReturned) {
    server.reply(200, R"({"model":"llama3.2-vision","response":" A blue square. ","done":true})");
    const QImage image = filledImage(3000, 2000);
    auto outcome = analyze(kOllama, server.url().toString(), image);
    ASSERT_TRUE(outcome->finished);
    EXPECT_EQ(outcome->get(), "A blue square.");

    ASSERT_EQ(server.requests().size(), 1);
    const LoopbackHttpServer::Request& request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/generate");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept"), std::nullopt);

    const QString png =
        QString::fromLatin1(ImageExporter::encode(LocalVisionAIService::scaleImageForVisionModel(image, 1536),
                                                  ExportFormat::png, 0.92)
                                .toBase64());
    EXPECT_EQ(request.body, LocalVisionAIService::buildRequestBody(kOllama, "", "What is shown?", png));
    QByteArray sent = QByteArray::fromBase64(QJsonDocument::fromJson(request.body)
                                                 .object()
                                                 .value("images")
                                                 .toArray()
                                                 .first()
                                                 .toString()
                                                 .toLatin1());
    QBuffer buffer(&sent);
    EXPECT_EQ(QImageReader(&buffer, "png").size(), QSize(1536, 1024));
}

TEST_F(LocalVisionAIServerTest, LMStudioIsPostedToChatCompletions) {
    server.reply(200, R"({"choices":[{"message":{"content":"Done"}}]})");
    auto outcome = analyze(kLMStudio, server.url("/v1/").toString());
    ASSERT_TRUE(outcome->finished);
    EXPECT_EQ(outcome->get(), "Done");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().target, "/v1/chat/completions");
    const QJsonObject body = QJsonDocument::fromJson(server.requests().first().body).object();
    EXPECT_EQ(body.value("model").toString(), "local-model");
    EXPECT_EQ(body.value("temperature").toDouble(), 0.2);
}

TEST_F(LocalVisionAIServerTest, ErrorStatusesCarryTheServersText) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        LocalAIError expected;
    };
    const Case cases[] = {
        {"404 plain text", 404, "model 'x' not found\n",
         LocalAIError::httpError(404, "model 'x' not found\n")},
        {"500 not UTF-8", 500, "\xff\xfe\xfd", LocalAIError::httpError(500, "Server error")},
        {"500 cut UTF-8", 500, "caf\xc3", LocalAIError::httpError(500, "Server error")},
        {"503 empty", 503, "", LocalAIError::httpError(503, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply(c.status, c.body, "text/plain");
        auto outcome = analyze(kOllama, server.url().toString());
        ASSERT_TRUE(outcome->finished);
        const auto error = outcome->errorAs<LocalAIError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, c.expected);
    }
}

// What the user reads for each way a run against an Ollama server can end: the card's heading and
// text, from a real server on loopback answering in Ollama's own form.
TEST_F(LocalVisionAIServerTest, EachFailureIsNamedForWhatHappened) {
    const QByteArray ollamaReply =
        R"({"model":"llava:13b","created_at":"2026-12-17T03:51:27.117Z","response":" A login form. ",)"
        R"("done":true,"done_reason":"stop","context":[128006,882,128007],"total_duration":4934125917,)"
        R"("load_duration":1032145125,"prompt_eval_count":1601,"prompt_eval_duration":3167000000,)"
        R"("eval_count":14,"eval_duration":681000000})";
    const QString longError = QString(400, u'x');
    const QString hint = setupHint(kOllama);
    const auto answer = [](int status, QByteArray body, QByteArray type = "application/json") {
        LoopbackHttpServer::Reply reply;
        reply.statusCode = status;
        reply.body = std::move(body);
        reply.contentType = std::move(type);
        return reply;
    };
    struct Case {
        const char* name;
        std::optional<LoopbackHttpServer::Reply> reply; // none: nothing listens at the address
        QString endpoint;                               // empty: the loopback server's
        QString title;
        QString message; // "%1" stands for the endpoint
    };
    const Case cases[] = {
        {"connection refused", std::nullopt, LoopbackHttpServer::closedPortURL().toString(),
         "Local Model Server Not Reachable", "Could not connect to Ollama at %1. " + hint},
        {"host not found", std::nullopt, "http://ollama.invalid:11434", "Local Model Server Not Reachable",
         "Could not connect to Ollama at %1. " + hint},
        {"runner stopped",
         answer(
             500,
             R"({"error":"model runner has unexpectedly stopped, this may be due to resource limitations or an internal error, check ollama server logs for details"})"),
         {},
         "Local Model Server Returned an Error",
         "Local AI server returned HTTP 500: model runner has unexpectedly stopped, this may be due to "
         "resource limitations or an internal error, check ollama server logs for details"},
        {"model missing",
         answer(404, R"({"error":"model \"llava:13b\" not found, try pulling it first"})"),
         {},
         "Local Model Server Returned an Error",
         "Local AI server returned HTTP 404: model \"llava:13b\" not found, try pulling it first"},
        {"chat-style error object",
         answer(400, R"({"error":{"message":"No models loaded"}})"),
         {},
         "Local Model Server Returned an Error",
         "Local AI server returned HTTP 400: No models loaded"},
        {"long error is capped",
         answer(500, R"({"error":")" + longError.toUtf8() + R"("})"),
         {},
         "Local Model Server Returned an Error",
         "Local AI server returned HTTP 500: " + longError.left(300) + u'\u2026'},
        {"plain-text error",
         answer(502, "Bad Gateway", "text/plain"),
         {},
         "Local Model Server Returned an Error",
         "Local AI server returned HTTP 502: Bad Gateway"},
        {"200 that is not JSON",
         answer(200, "<html>proxy login</html>", "text/html"),
         {},
         "Local Model Reply Not Understood",
         "Received an unexpected response format from the local AI server."},
        {"200 without text",
         answer(200, R"({"model":"llava:13b","done":false})"),
         {},
         "Local Model Reply Not Understood",
         "Received an unexpected response format from the local AI server."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer ollama;
        if (c.reply)
            ollama.setReply(*c.reply);
        const QString endpoint = c.endpoint.isEmpty() ? ollama.url().toString() : c.endpoint;
        auto outcome = analyze(kOllama, endpoint);
        ASSERT_TRUE(waitUntil([&] { return outcome->finished; }));
        const auto error = outcome->errorAs<LocalAIError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->title(), c.title);
        EXPECT_EQ(error->message(), c.message.contains("%1") ? c.message.arg(endpoint) : c.message);
    }

    server.reply(200, ollamaReply);
    auto answered = analyze(kOllama, server.url().toString());
    ASSERT_TRUE(answered->finished);
    EXPECT_EQ(answered->get(), "A login form.");
}

TEST_F(LocalVisionAIServerTest, UnreachableServersEndWithTheSetupHint) {
    const QString endpoint = LoopbackHttpServer::closedPortURL().toString() + "/ ";
    for (const LocalAIProvider provider : allCases<LocalAIProvider>()) {
        SCOPED_TRACE(rawValue(provider).toStdString());
        auto outcome = analyze(provider, endpoint);
        ASSERT_TRUE(outcome->finished);
        const auto error = outcome->errorAs<LocalAIError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, LocalAIError::serverUnreachable(provider, endpoint));
        EXPECT_TRUE(error->message().endsWith(setupHint(provider)));
    }
}

// A server that answered is never told to start itself: a cut-off reply, a redirect and an
// oversized reply each say what happened.
TEST_F(LocalVisionAIServerTest, AServerThatAnsweredBadlyIsNotCalledUnreachable) {
    const struct {
        const char* name;
        QByteArray raw;
        std::function<LocalAIError(const QString& endpoint)> expected;
    } cases[] = {
        {"cut off", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"response\":",
         [](const QString&) { return LocalAIError::replyCutOff(); }},
        {"cut off in its head", "HTTP/1.1 200 OK\r\nContent-Ty",
         [](const QString&) { return LocalAIError::replyCutOff(); }},
        {"redirected",
         "HTTP/1.1 307 Temporary Redirect\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n",
         [](const QString& endpoint) { return LocalAIError::redirected(307, endpoint); }},
        {"too large", "HTTP/1.1 200 OK\r\nContent-Length: 209715200\r\n\r\n{",
         [](const QString&) { return LocalAIError::replyTooLarge(HttpRequest::defaultMaxReplyBytes); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer answering;
        answering.replyRaw(c.raw);
        const QString endpoint = answering.url().toString();
        auto outcome = analyze(kOllama, endpoint);
        ASSERT_TRUE(outcome->finished);
        const auto error = outcome->errorAs<LocalAIError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, c.expected(endpoint));
        EXPECT_EQ(error->message(), c.expected(endpoint).message());
    }
}

// A server that answers with framing no reader can finish is running all the same: the card says
// its reply was not understood, never that it could not be reached.
TEST_F(LocalVisionAIServerTest, RepliesWhoseFramingCannotBeReadAreNotUnderstood) {
    using testing::StreamingHttpServer;
    const auto endless = [](QByteArray head, QByteArray piece) {
        const qint64 pieces = StreamingHttpServer::endlessBytes / piece.size();
        return StreamingHttpServer::Reply{std::move(head), std::move(piece), pieces};
    };
    // Framings without end, then replies of a piece that are whole but cannot be read.
    std::vector<std::pair<std::string, StreamingHttpServer::Reply>> cases;
    for (const StreamingHttpServer::EndlessFraming& framing : StreamingHttpServer::endlessFramings())
        cases.emplace_back(framing.name, endless(framing.head, framing.piece));
    cases.emplace_back("endless 102 Processing heads", endless({}, "HTTP/1.1 102 Processing\r\n\r\n"));
    cases.emplace_back(
        "a whole head over 64 KB",
        StreamingHttpServer::Reply{"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Padding: " +
                                       QByteArray(70 * 1024, 'p') + "\r\nContent-Length: 2\r\n\r\n",
                                   "{}", 1});
    cases.emplace_back("a status line that is not HTTP",
                       StreamingHttpServer::Reply{"ICY 200 OK\r\n\r\n", "{}", 1});
    cases.emplace_back(
        "a length that is not a number",
        StreamingHttpServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: lots\r\n\r\n", "{}", 1});
    // Whole chunked replies, ended by their last chunk, whose first size line is no number.
    for (const QByteArray& sizeLine :
         {QByteArray("zz9q"), QByteArray(20, 'f'), QByteArray("-5"), QByteArray("+5"), QByteArray("0x5"),
          QByteArray(""), QByteArray(";name=value")})
        cases.emplace_back("chunk size line \"" + sizeLine.toStdString() + "\"",
                           StreamingHttpServer::Reply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                                                      sizeLine + "\r\n{\"response\":\"A\"}\r\n0\r\n\r\n", 1});
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        StreamingHttpServer ollama(reply.head, reply.piece, reply.maxPieces);
        // The deadline of a manual clock never comes: only the framing's limit can end these.
        ManualScheduler scheduler;
        const QString endpoint = ollama.url().toString();
        auto outcome = watchTask(
            LocalVisionAIService::analyze(filledImage(10, 10), kOllama, endpoint, "m", "p", scheduler));
        ASSERT_TRUE(waitUntil([&] { return outcome->finished; }, 120s));
        const auto error = outcome->errorAs<LocalAIError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, LocalAIError::invalidResponse());
        EXPECT_EQ(error->title(), "Local Model Reply Not Understood");
        EXPECT_EQ(error->message(), "Received an unexpected response format from the local AI server.");
        ASSERT_TRUE(waitUntil([&] { return ollama.finished(); }, 120s));
    }
}

TEST_F(LocalVisionAIServerTest, EncoderAndEndpointErrorsEndBeforeAnythingIsSent) {
    auto badImage = runTask(LocalVisionAIService::analyze(QImage(), kOllama, "localhost", "", "p"));
    ASSERT_TRUE(badImage->finished);
    EXPECT_TRUE(badImage->errorAs<ImageExportError>());

    auto badEndpoint = analyze(kOllama, "localhost:11434");
    ASSERT_TRUE(badEndpoint->finished);
    EXPECT_EQ(badEndpoint->errorAs<LocalAIError>(), LocalAIError::invalidEndpoint("localhost:11434"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LocalVisionAIServerTest, ASilentServerEndsAsNoAnswerAfterNinetySeconds) {
    server.neverAnswer();
    ManualScheduler scheduler;
    const QString endpoint = server.url().toString();
    auto outcome = watchTask(
        LocalVisionAIService::analyze(filledImage(10, 10), kLMStudio, endpoint, "m", "p", scheduler));
    ASSERT_NO_FATAL_FAILURE(testing::expectEndsAfterSilence(server, scheduler, *outcome, 90s));
    const auto error = outcome->errorAs<LocalAIError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, LocalAIError::timedOut(kLMStudio, endpoint, 90));
    EXPECT_EQ(error->title(), "No Answer from the Local Model Server");
    EXPECT_EQ(error->message(),
              "LM Studio at " + endpoint +
                  " did not answer within 90 s. The model may still be loading or be too large for this "
                  "computer: try again, or choose a smaller model in Preferences.");
}

TEST(LocalVisionAIServiceTest, ArbitraryReplyBodiesNeverBreakTheParser) {
    std::mt19937 random(99);
    const QByteArray samples[] = {
        R"({"response":"text","message":{"role":"assistant","content":"chat"},"done":true})",
        R"({"choices":[{"index":0,"message":{"content":"answer \u00e9"}}],"usage":{"total_tokens":9}})",
    };
    auto parseSurvives = [](const QByteArray& body) {
        for (const LocalAIProvider provider : allCases<LocalAIProvider>()) {
            try {
                LocalVisionAIService::parseResponse(provider, body);
            } catch (const LocalAIError& error) {
                EXPECT_EQ(error, LocalAIError::invalidResponse());
            } catch (const JsonReadError&) {
            }
        }
    };
    for (const QByteArray& sample : samples) {
        for (qsizetype length = 0; length <= sample.size(); ++length)
            parseSurvives(sample.left(length));
    }
    for (int round = 0; round < 2000; ++round) {
        QByteArray body = samples[round % 2];
        const int mutations = 1 + int(random() % 8);
        for (int i = 0; i < mutations; ++i)
            body[qsizetype(random() % body.size())] = char(random() % 256);
        parseSurvives(body);
        QByteArray noise(qsizetype(random() % 64), '\0');
        for (char& byte : noise)
            byte = char(random() % 256);
        parseSurvives(noise);
    }
    parseSurvives(QByteArray(100'000, '['));
    parseSurvives("{\"choices\":" + QByteArray(100'000, '[') + QByteArray(100'000, ']') + "}");
}

} // namespace
} // namespace vantorell
