#include "VantorellCore/AI/CloudExtractJSONService.h"

#include "VantorellCore/Export/ImageExporter.h"

#include "EventLoopWait.h"
#include "LoopbackHttpServer.h"
#include "ManualScheduler.h"
#include "ServerSilence.h"
#include "StreamingHttpServer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

#include <gtest/gtest.h>

#include <random>
#include <variant>

namespace vantorell {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackHttpServer;
using testing::ManualScheduler;
using testing::runTask;
using testing::waitUntil;
using testing::watchTask;

const QString kHost = CloudExtractJSONService::defaultEndpoint().host();

// Noise compresses badly, so JPEG sizes fall steadily with quality and scale.
QImage noiseImage(int width, int height, unsigned seed = 7) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (random() & 0xffffffu);
    }
    return image;
}

QSize decodedSize(const QString& base64) {
    QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "jpeg");
    return reader.size();
}

qsizetype base64Length(const QImage& image, double quality) {
    return ImageExporter::encode(image, ExportFormat::jpg, quality).toBase64().size();
}

using Expected = std::variant<CloudExtractResult, CloudExtractError>;

void expectOutcome(const std::function<CloudExtractResult()>& run, const Expected& expected) {
    try {
        const CloudExtractResult result = run();
        ASSERT_TRUE(std::holds_alternative<CloudExtractResult>(expected))
            << "succeeded with " << result.json.toStdString();
        EXPECT_EQ(result, std::get<CloudExtractResult>(expected)) << result.json.toStdString();
    } catch (const CloudExtractError& error) {
        ASSERT_TRUE(std::holds_alternative<CloudExtractError>(expected)) << "failed with " << error.what();
        EXPECT_EQ(error, std::get<CloudExtractError>(expected)) << error.what();
        EXPECT_EQ(error.message(), std::get<CloudExtractError>(expected).message());
    }
}

TEST(CloudExtractJSONServiceTest, DefaultEndpointIsHttpsOnTheConfiguredHost) {
    const QUrl endpoint = CloudExtractJSONService::defaultEndpoint();
    EXPECT_EQ(endpoint.toString(), QStringLiteral("https://%1/api/vantorell/extract-json")
                                       .arg(QStringLiteral(VANTORELL_CLOUD_EXTRACT_HOST)));
}

TEST(CloudExtractJSONServiceTest, ErrorsHaveTheirCardTitleSymbolAndMessage) {
    struct Case {
        CloudExtractError error;
        const char* title;
        const char* symbol;
        QString message;
    };
    const Case cases[] = {
        {CloudExtractError::rateLimited("Slow down", 30), "Daily Cloud Limit Reached", "hourglass.circle",
         "Slow down"},
        {CloudExtractError::payloadTooLarge("Big"), "Screenshot Too Large",
         "arrow.down.right.and.arrow.up.left", "Big"},
        {CloudExtractError::serviceUnavailable("Later"), "Cloud Extractor Temporarily Unavailable",
         "exclamationmark.icloud", "Later"},
        {CloudExtractError::serverError(502, "Broken"), "Cloud Extraction Error", "exclamationmark.icloud",
         "Broken"},
        {CloudExtractError::offline(), "You Appear to Be Offline", "wifi.slash",
         QStringLiteral("Connect to the internet to extract structured JSON via %1.").arg(kHost)},
        {CloudExtractError::invalidResponse(), "Unexpected Response", "exclamationmark.icloud",
         QStringLiteral("Received an unexpected response from %1. Please try again.").arg(kHost)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.error.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(c.error.symbolName(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(c.error.message(), c.message);
    }
    EXPECT_NE(CloudExtractError::serverError(500, "x"), CloudExtractError::serverError(502, "x"));
    EXPECT_NE(CloudExtractError::rateLimited("x", 1), CloudExtractError::rateLimited("x", std::nullopt));
}

TEST(CloudExtractJSONServiceTest, CapsWidthHeightAndPixelCount) {
    struct Case {
        QSize input;
        QSize capped;
    };
    const Case cases[] = {
        {{3000, 2000}, {1600, 1067}},   // width cap
        {{1000, 20000}, {600, 12000}},  // height cap, 7.2 MP
        {{1600, 12000}, {1366, 10247}}, // 19.2 MP scaled by sqrt(14 / 19.2)
        {{1601, 100}, {1601, 100}},     // scale 0.99938 is close enough to keep the full size
        {{1602, 100}, {1600, 100}},     {{800, 600}, {800, 600}}, {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.input.width() << "x" << c.input.height());
        EXPECT_EQ(CloudExtractJSONService::cappedSize(c.input.width(), c.input.height()), c.capped);
    }
}

TEST(CloudExtractJSONServiceTest, PayloadOfAWideScreenshotIsTheCappedJpeg) {
    const CloudExtractPayload payload = CloudExtractJSONService::preparePayload(
        noiseImage(3000, 2000), CloudExtractJSONService::maxBase64Bytes);
    EXPECT_EQ(payload.mimeType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(decodedSize(payload.base64Image), QSize(1600, 1067));
    EXPECT_EQ(QByteArray::fromBase64(payload.base64Image.toLatin1()).size(), payload.jpegByteCount);
    EXPECT_FALSE(payload.base64Image.contains(u'\n'));
}

class CloudPayloadLadderTest : public ::testing::Test {
protected:
    const QImage image = noiseImage(200, 150);
};

TEST_F(CloudPayloadLadderTest, ALengthExactlyAtTheLimitFitsAndOneMoreMovesToTheNextQuality) {
    const QByteArray best = ImageExporter::encode(image, ExportFormat::jpg, 0.84);
    const CloudExtractPayload atLimit =
        CloudExtractJSONService::preparePayload(image, best.toBase64().size());
    EXPECT_EQ(atLimit,
              (CloudExtractPayload{QString::fromLatin1(best.toBase64()), "image/jpeg", best.size()}));

    const QByteArray next = ImageExporter::encode(image, ExportFormat::jpg, 0.72);
    const CloudExtractPayload overLimit =
        CloudExtractJSONService::preparePayload(image, best.toBase64().size() - 1);
    EXPECT_EQ(overLimit.base64Image, QString::fromLatin1(next.toBase64()));
    EXPECT_EQ(overLimit.jpegByteCount, next.size());
}

TEST_F(CloudPayloadLadderTest, SmallerScalesAreResizedFromTheCappedImage) {
    // Too big at every quality of the full size: the 0.8 step takes over.
    const CloudExtractPayload reduced =
        CloudExtractJSONService::preparePayload(image, base64Length(image, 0.45) - 1);
    EXPECT_EQ(decodedSize(reduced.base64Image), QSize(160, 120));

    // The last step is half of the capped image, not half of an earlier candidate.
    const QImage half = CloudExtractJSONService::resize(image, 100, 75);
    const CloudExtractPayload smallest =
        CloudExtractJSONService::preparePayload(image, base64Length(half, 0.45));
    EXPECT_EQ(decodedSize(smallest.base64Image), QSize(100, 75));
    EXPECT_EQ(smallest.base64Image,
              QString::fromLatin1(ImageExporter::encode(half, ExportFormat::jpg, 0.45).toBase64()));
}

TEST_F(CloudPayloadLadderTest, NothingFittingIsTooLargeAndEncoderErrorsPassThrough) {
    try {
        CloudExtractJSONService::preparePayload(image, 100);
        FAIL() << "expected payloadTooLarge";
    } catch (const CloudExtractError& error) {
        EXPECT_EQ(error,
                  CloudExtractError::payloadTooLarge(
                      "This screenshot is too large even after compression. Try capturing a smaller area."));
    }
    EXPECT_THROW(CloudExtractJSONService::preparePayload(QImage(), CloudExtractJSONService::maxBase64Bytes),
                 ImageExportError);
}

TEST(CloudExtractJSONServiceTest, RequestIsAPostWithJsonHeadersAndEscapedSlashes) {
    const QUrl endpoint("https://example.invalid/api/vantorell/extract-json");
    const HttpRequest request =
        CloudExtractJSONService::buildURLRequest(CloudExtractPayload{"ab/c+d==", "image/jpeg", 5}, endpoint);
    EXPECT_EQ(request.url, endpoint);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers,
              (QList<std::pair<QByteArray, QByteArray>>{{"Content-Type", "application/json"},
                                                        {"Accept", "application/json"},
                                                        {"User-Agent", "Vantorell/2.1 (Linux)"}}));
    EXPECT_EQ(request.body, R"({"imageBase64":"ab\/c+d==","mimeType":"image\/jpeg"})");
    EXPECT_EQ(request.inactivityTimeout, 60s);
}

struct ReplyCase {
    const char* name;
    int status;
    QByteArray body;
    Expected expected;
};

const QString kDefaultModel = QStringLiteral("gemini-3.5-flash-lite");

CloudExtractResult success(QString json, QString model = kDefaultModel,
                           std::optional<std::int64_t> remaining = {},
                           std::optional<std::int64_t> limit = {}) {
    return CloudExtractResult{std::move(json), std::move(model), remaining, limit};
}

const QString kRateLimitDefault = QStringLiteral(
    "You've reached today's free limit of 25 cloud JSON extractions. Please try again tomorrow.");

TEST(CloudExtractJSONServiceTest, RepliesMapToResultsAndErrors) {
    const ReplyCase cases[] = {
        {"json is trimmed, quota read", 200,
         R"({"json":"  {\"total\":12}\n","model":"m-2","remaining":24,"limit":25.0})",
         success(R"({"total":12})", "m-2", 24, 25)},
        {"blank json falls back to data, pretty and sorted", 201,
         R"({"json":" \n","data":{"b":[1,2],"a":"x/y"}})",
         success("{\n    \"a\": \"x/y\",\n    \"b\": [\n        1,\n        2\n    ]\n}\n")},
        {"array data", 299, R"({"data":[true]})", success("[\n    true\n]\n")},
        {"error beside usable json", 200, R"({"json":"{}","error":"ignored"})", success("{}")},
        {"non-integral and non-number quota", 200, R"({"json":"1","remaining":2.5,"limit":"25","model":7})",
         success("1")},
        {"string data", 200, R"({"data":"text"})", CloudExtractError::invalidResponse()},
        {"number data", 200, R"({"json":"","data":3})", CloudExtractError::invalidResponse()},
        {"not JSON", 200, "<html>ok</html>", CloudExtractError::invalidResponse()},
        {"top-level array", 200, "[1]", CloudExtractError::invalidResponse()},
        {"not UTF-8", 200, "{\"json\":\"\xff\xfe\"}", CloudExtractError::invalidResponse()},
        {"not UTF-8 on an error status", 429, "{\"error\":\"\xc3\"}",
         CloudExtractError::rateLimited(kRateLimitDefault, std::nullopt)},
        {"429 blank error", 429, R"({"error":"   "})",
         CloudExtractError::rateLimited(kRateLimitDefault, std::nullopt)},
        {"429 with message and retry", 429, R"({"error":" Come back later.\n","retry_after_seconds":3600})",
         CloudExtractError::rateLimited("Come back later.", 3600)},
        {"429 fractional retry", 429, R"({"retry_after_seconds":1.5})",
         CloudExtractError::rateLimited(kRateLimitDefault, std::nullopt)},
        {"503", 503, "",
         CloudExtractError::serviceUnavailable(
             "Cloud JSON extraction is temporarily unavailable. Please try again shortly.")},
        {"503 with message", 503, R"({"error":"Maintenance"})",
         CloudExtractError::serviceUnavailable("Maintenance")},
        {"413", 413, "Request Entity Too Large",
         CloudExtractError::payloadTooLarge(
             "Screenshot exceeds the 10 MB upload limit. Try capturing a smaller area.")},
        {"404 without error", 404, R"({"detail":"missing"})",
         CloudExtractError::serverError(404, "Cloud extraction failed (HTTP 404). Please try again.")},
        {"500 empty", 500, "",
         CloudExtractError::serverError(500, "Cloud extraction failed (HTTP 500). Please try again.")},
        {"502 with message", 502, R"({"error":"Upstream down"})",
         CloudExtractError::serverError(502, "Upstream down")},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectOutcome([&] { return CloudExtractJSONService::parseResponse(c.body, c.status); }, c.expected);
    }
}

TEST(CloudExtractJSONServiceTest, PostsTheScreenshotOnceAndReadsTheReply) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.reply(200, R"({"json":"{\"a\":1}","model":"m","remaining":3,"limit":25})");
    const QImage image = noiseImage(40, 30);

    auto outcome =
        runTask(CloudExtractJSONService::extractJSON(image, server.url("/api/vantorell/extract-json")));
    ASSERT_TRUE(outcome->finished);
    EXPECT_EQ(outcome->get(), success(R"({"a":1})", "m", 3, 25));

    ASSERT_EQ(server.requests().size(), 1);
    const LoopbackHttpServer::Request& request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/vantorell/extract-json");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "Vantorell/2.1 (Linux)");
    const CloudExtractPayload payload =
        CloudExtractJSONService::preparePayload(image, CloudExtractJSONService::maxBase64Bytes);
    QByteArray escaped = payload.base64Image.toLatin1();
    escaped.replace("/", "\\/");
    EXPECT_EQ(request.body, R"({"imageBase64":")" + escaped + R"(","mimeType":"image\/jpeg"})");
}

TEST(CloudExtractJSONServiceTest, ErrorStatusesAreRepliesNotConnectionFailures) {
    const ReplyCase cases[] = {
        {"429", 429, R"({"error":"Limit","retry_after_seconds":60})",
         CloudExtractError::rateLimited("Limit", 60)},
        {"404 plain text", 404, "Not Found",
         CloudExtractError::serverError(404, "Cloud extraction failed (HTTP 404). Please try again.")},
        {"500 empty", 500, "",
         CloudExtractError::serverError(500, "Cloud extraction failed (HTTP 500). Please try again.")},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.reply(c.status, c.body);
        auto outcome = runTask(CloudExtractJSONService::extractJSON(noiseImage(8, 8), server.url()));
        ASSERT_TRUE(outcome->finished);
        expectOutcome([&] { return outcome->get(); }, c.expected);
    }
}

TEST(CloudExtractJSONServiceTest, ConnectionFailuresAreOfflineAndBrokenRepliesInvalid) {
    LoopbackHttpServer truncating;
    truncating.replyRaw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"json\":");
    LoopbackHttpServer redirecting;
    redirecting.replyRaw("HTTP/1.1 308 Permanent Redirect\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n");
    const struct {
        QUrl endpoint;
        CloudExtractError expected;
    } cases[] = {
        {LoopbackHttpServer::closedPortURL(), CloudExtractError::offline()},
        {truncating.url(), CloudExtractError::invalidResponse()},
        {redirecting.url(),
         CloudExtractError::serverError(
             308, QStringLiteral("%1 answered with a redirect, which is not followed. Please try again later.")
                      .arg(CloudExtractJSONService::defaultEndpoint().host()))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint.toString().toStdString());
        auto outcome = runTask(CloudExtractJSONService::extractJSON(noiseImage(8, 8), c.endpoint));
        ASSERT_TRUE(outcome->finished);
        expectOutcome([&] { return outcome->get(); }, c.expected);
    }
}

// The cloud client shares the capped transport: an endless reply without a length is refused
// on the wire once the cap is reached, and the extraction ends as an unexpected response.
TEST(CloudExtractJSONServiceTest, AnEndlessReplyIsCutOffAtTheCap) {
    testing::StreamingHttpServer server(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"json\":\"", QByteArray(64 * 1024, 'x'),
        16 * 1024);
    auto outcome = watchTask(CloudExtractJSONService::extractJSON(noiseImage(8, 8), server.url()));
    ASSERT_TRUE(waitUntil([&] { return outcome->finished; }, 120s));
    expectOutcome([&] { return outcome->get(); }, CloudExtractError::invalidResponse());
    ASSERT_TRUE(waitUntil([&] { return server.finished(); }, 120s));
    EXPECT_TRUE(server.refusedByClient());
    EXPECT_LE(server.bodyBytesSent(),
              HttpRequest::defaultMaxReplyBytes + testing::StreamingHttpServer::inFlightBound());
}

TEST(CloudExtractJSONServiceTest, EncoderErrorsEndTheExtractionBeforeAnythingIsSent) {
    LoopbackHttpServer server;
    auto outcome = runTask(CloudExtractJSONService::extractJSON(QImage(), server.url()));
    ASSERT_TRUE(outcome->finished);
    EXPECT_TRUE(outcome->errorAs<ImageExportError>());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(CloudExtractJSONServiceTest, ASilentServerTimesOutAfterSixtySeconds) {
    LoopbackHttpServer server;
    server.neverAnswer();
    ManualScheduler scheduler;
    auto outcome = watchTask(CloudExtractJSONService::extractJSON(noiseImage(8, 8), server.url(), scheduler));
    ASSERT_NO_FATAL_FAILURE(testing::expectEndsAfterSilence(server, scheduler, *outcome, 60s));
    expectOutcome(
        [&] { return outcome->get(); },
        CloudExtractError::serviceUnavailable(
            QStringLiteral("The request to %1 timed out. Check your internet connection and try again.")
                .arg(kHost)));
}

TEST(CloudExtractJSONServiceTest, ArbitraryReplyBodiesNeverBreakTheParser) {
    std::mt19937 random(2024);
    const QByteArray samples[] = {
        R"({"json":"{\"a\":[1,2,{\"b\":null}]}","model":"m","remaining":3,"limit":25,"data":{"x":[1]}})",
        R"({"error":"Too many","retry_after_seconds":12})",
        R"({"data":[[[[{"deep":"value"}]]]],"json":"   "})",
    };
    const int statuses[] = {200, 204, 429, 413, 503, 500, 301};
    auto parseSurvives = [](const QByteArray& body, int status) {
        try {
            CloudExtractJSONService::parseResponse(body, status);
        } catch (const CloudExtractError&) {
        }
    };
    for (const QByteArray& sample : samples) {
        for (qsizetype length = 0; length <= sample.size(); ++length) {
            for (const int status : statuses)
                parseSurvives(sample.left(length), status);
        }
    }
    for (int round = 0; round < 2000; ++round) {
        QByteArray body = samples[round % 3];
        const int mutations = 1 + int(random() % 8);
        for (int i = 0; i < mutations && !body.isEmpty(); ++i)
            body[qsizetype(random() % body.size())] = char(random() % 256);
        parseSurvives(body, statuses[round % 7]);
        QByteArray noise(qsizetype(random() % 64), '\0');
        for (char& byte : noise)
            byte = char(random() % 256);
        parseSurvives(noise, statuses[round % 7]);
    }
    parseSurvives(QByteArray(100'000, '['), 200);
    parseSurvives("{\"data\":" + QByteArray(100'000, '[') + QByteArray(100'000, ']') + "}", 200);
}

} // namespace
} // namespace vantorell
