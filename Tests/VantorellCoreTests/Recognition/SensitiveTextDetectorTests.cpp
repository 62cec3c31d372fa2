#include "VantorellCore/Recognition/SensitiveTextDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

using namespace vantorell;

namespace {

// Credential-shaped strings are put together at run time from a prefix in two pieces and an
// obviously artificial body, so nothing that looks like a live key sits in the repository.
QString filler(int length) {
    const QString pattern = QStringLiteral("Xy7Q");
    QString body;
    while (body.size() < length) {
        body += pattern;
    }
    return body.left(length);
}

QString token(const char* head, const char* tail, int bodyLength) {
    return QString::fromLatin1(head) + QString::fromLatin1(tail) + filler(bodyLength);
}

QString upperFiller(int length) {
    return filler(length).toUpper();
}

QString jwt() {
    return QStringLiteral("ey") + QStringLiteral("J") + filler(12) + QLatin1Char('.') + filler(14) +
           QLatin1Char('.') + filler(9);
}

struct Expected {
    SensitiveCategory category;
    QString text;
};

struct Case {
    const char* name;
    QString line;
    std::vector<Expected> matches;
};

std::vector<Case> cases() {
    using C = SensitiveCategory;
    const QString gh = token("gh", "p_", 36);
    return {
        {"empty text", QString(), {}},
        {"plain words", QStringLiteral("Nothing to hide in this sentence."), {}},
        {"email among words",
         QStringLiteral("Write to jane.doe@example.com for access"),
         {{C::email, QStringLiteral("jane.doe@example.com")}}},
        {"email with plus and subdomains",
         QStringLiteral("cc: ops+alerts@mail.example.co.uk."),
         {{C::email, QStringLiteral("ops+alerts@mail.example.co.uk")}}},
        {"one-letter top-level domain", QStringLiteral("a@b.c"), {}},
        // A monospace font gives a dot a whole cell, and the recogniser reads a space after it.
        {"email whose dot was read with a space after it",
         QStringLiteral("mail maria. lopez@example.com now"),
         {{C::email, QStringLiteral("maria. lopez@example.com")}}},
        {"a sentence before an address stays out of it",
         QStringLiteral("Done. Write to jane@example.com"),
         {{C::email, QStringLiteral("jane@example.com")}}},
        {"labelled token swallows the token inside",
         QStringLiteral("api_key: ") + gh,
         {{C::apiKey, QStringLiteral("api_key: ") + gh}}},
        {"label ignores case",
         QStringLiteral("API-KEY = ") + filler(16),
         {{C::apiKey, QStringLiteral("API-KEY = ") + filler(16)}}},
        {"bearer with colon",
         QStringLiteral("Bearer: ") + filler(20),
         {{C::apiKey, QStringLiteral("Bearer: ") + filler(20)}}},
        {"bearer without colon or equals", QStringLiteral("bearer ") + filler(20), {}},
        {"labelled value too short", QStringLiteral("access_token: ") + filler(11), {}},
        {"secret key with space and equals",
         QStringLiteral("secret key=") + filler(12) + QStringLiteral(" ok"),
         {{C::apiKey, QStringLiteral("secret key=") + filler(12)}}},
        {"AI key",
         QStringLiteral("use ") + token("s", "k-", 24) + QStringLiteral(" now"),
         {{C::apiKey, token("s", "k-", 24)}}},
        {"AI project key", token("sk-", "proj-", 20), {{C::apiKey, token("sk-", "proj-", 20)}}},
        {"AI provider key", token("sk-", "ant-api03-", 20), {{C::apiKey, token("sk-", "ant-api03-", 20)}}},
        {"AI key body too short", token("s", "k-", 15), {}},
        {"payment publishable key", token("pk_", "live_", 16), {{C::apiKey, token("pk_", "live_", 16)}}},
        {"payment restricted key", token("rk_", "test_", 24), {{C::apiKey, token("rk_", "test_", 24)}}},
        {"code host token", gh, {{C::apiKey, gh}}},
        {"code host oauth token", token("gh", "o_", 20), {{C::apiKey, token("gh", "o_", 20)}}},
        {"code host token too short", token("gh", "s_", 19), {}},
        {"fine-grained token", token("github", "_pat_", 30), {{C::apiKey, token("github", "_pat_", 30)}}},
        {"cloud API key", token("AI", "za", 35), {{C::apiKey, token("AI", "za", 35)}}},
        {"access-key id",
         QStringLiteral("AK") + QStringLiteral("IA") + upperFiller(16),
         {{C::apiKey, QStringLiteral("AKIA") + upperFiller(16)}}},
        {"access-key id one too long", QStringLiteral("AK") + QStringLiteral("IA") + upperFiller(17), {}},
        {"chat token", token("xox", "b-", 24), {{C::apiKey, token("xox", "b-", 24)}}},
        {"database token", token("sb", "p_", 40), {{C::apiKey, token("sb", "p_", 40)}}},
        {"webhook secret", token("wh", "sec_", 32), {{C::apiKey, token("wh", "sec_", 32)}}},
        {"web token", QStringLiteral("jwt ") + jwt(), {{C::apiKey, jwt()}}},
        {"payment secret keys",
         token("sk_", "live_", 24) + QStringLiteral(" and ") + token("sk_", "test_", 24),
         {{C::apiKey, token("sk_", "live_", 24)}, {C::apiKey, token("sk_", "test_", 24)}}},
        {"code host personal token", token("gl", "pat-", 20), {{C::apiKey, token("gl", "pat-", 20)}}},
        {"chat user token", token("xox", "p-", 30), {{C::apiKey, token("xox", "p-", 30)}}},
        {"private key armour line",
         QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----"),
         {{C::apiKey, QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----")}}},
        {"private key armour line as recognised",
         QStringLiteral("key ----- BEGIN PRIVATE KEY— here"),
         {{C::apiKey, QStringLiteral("----- BEGIN PRIVATE KEY—")}}},
        {"public key armour line", QStringLiteral("-----BEGIN PUBLIC KEY-----"), {}},
        {"prefix mark read as a space or a dot",
         token("sk", " live ", 24) + QStringLiteral(" or ") + token("wh", "sec.", 20),
         {{C::apiKey, token("sk", " live ", 24)}, {C::apiKey, token("wh", "sec.", 20)}}},
        {"cloud key with its I read as an l", token("Al", "za", 35), {{C::apiKey, token("Al", "za", 35)}}},
        {"a misread mark inside a key takes the rest of the word along",
         token("rk", "_test_", 12) + QStringLiteral("/7dc9Q, then"),
         {{C::apiKey, token("rk", "_test_", 12) + QStringLiteral("/7dc9Q,")}}},
        {"key with a space read after its prefix",
         token("sk", "_live_ ", 24) + QStringLiteral(" today"),
         {{C::apiKey, token("sk", "_live_ ", 24)}}},
        {"labelled key whose underscore was read as a space",
         QStringLiteral("API key: sk live ") + filler(24) + QStringLiteral(" today"),
         {{C::apiKey, QStringLiteral("API key: sk live ") + filler(24)}}},
        {"label with a dot for its underscore",
         QStringLiteral("api.key=") + filler(14),
         {{C::apiKey, QStringLiteral("api.key=") + filler(14)}}},
        {"prose after a label is no key", QStringLiteral("API key: see the settings page for yours"), {}},
        {"prefix words in prose are no key", QStringLiteral("ask live test results tomorrow please"), {}},
        {"token glued to a word", QStringLiteral("x") + gh, {}},
        {"grouped dollars with cents",
         QStringLiteral("Total: $1,250.00 due"),
         {{C::currency, QStringLiteral("$1,250.00")}}},
        {"dollars with magnitude",
         QStringLiteral("raised $3.5M today"),
         {{C::currency, QStringLiteral("$3.5M")}}},
        {"negative dollars", QStringLiteral("balance -$40"), {{C::currency, QStringLiteral("-$40")}}},
        {"USD amount", QStringLiteral("USD 2,000 paid"), {{C::currency, QStringLiteral("USD 2,000")}}},
        {"spaced sign and suffix", QStringLiteral("+ $ 5 k"), {{C::currency, QStringLiteral("+ $ 5 k")}}},
        {"ungrouped dollars", QStringLiteral("$1000000"), {{C::currency, QStringLiteral("$1000000")}}},
        {"dollar after a letter", QStringLiteral("a$40"), {}},
        {"dollar after a digit", QStringLiteral("5$40"), {}},
        {"phone in parentheses",
         QStringLiteral("call (555) 123-4567"),
         {{C::phone, QStringLiteral("(555) 123-4567")}}},
        {"phone with country code",
         QStringLiteral("+1 555.123.4567"),
         {{C::phone, QStringLiteral("+1 555.123.4567")}}},
        {"ten bare digits", QStringLiteral("5551234567"), {}},
        {"digit before the number", QStringLiteral("1555-123-4567"), {}},
        {"digit after the number", QStringLiteral("555-123-45678"), {}},
        {"email then phone in line order",
         QStringLiteral("jane@example.com or 555-123-4567"),
         {{C::email, QStringLiteral("jane@example.com")}, {C::phone, QStringLiteral("555-123-4567")}}},
        {"same start: the longer match wins across rules",
         QStringLiteral("555-123-4567@example.com"),
         {{C::email, QStringLiteral("555-123-4567@example.com")}}},
        {"a match starting inside a kept one is dropped even when longer",
         QStringLiteral("Bearer: abcdefghijkl555 123 4567"),
         {{C::apiKey, QStringLiteral("Bearer: abcdefghijkl555")}}},
        {"non-ASCII text around a match keeps UTF-16 positions",
         QStringLiteral("Bezahlt: 👍 über $12 heute"),
         {{C::currency, QStringLiteral("$12")}}},
    };
}

} // namespace

TEST(SensitiveTextDetectorTests, FindsTheExpectedMatchesInEachLine) {
    for (const Case& testCase : cases()) {
        SCOPED_TRACE(testCase.name);
        const QList<SensitiveMatch> found = SensitiveTextDetector::findMatches(testCase.line);
        ASSERT_EQ(found.size(), qsizetype(testCase.matches.size()));
        qsizetype searchFrom = 0;
        for (qsizetype i = 0; i < found.size(); ++i) {
            const Expected& expected = testCase.matches[size_t(i)];
            const qsizetype start = testCase.line.indexOf(expected.text, searchFrom);
            EXPECT_EQ(found[i].category, expected.category);
            EXPECT_EQ(found[i].matchedText, expected.text);
            EXPECT_EQ(found[i].start, start);
            EXPECT_EQ(found[i].end, start + expected.text.size());
            searchFrom = found[i].end;
        }
    }
}

TEST(SensitiveTextDetectorTests, ConcurrentFirstUseGivesTheSameAnswers) {
    const QString line = QStringLiteral("jane@example.com paid $1,250.00, call (555) 123-4567");
    std::vector<QList<SensitiveMatch>> results(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] { results[i] = SensitiveTextDetector::findMatches(line); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(results[0].size(), 3);
    for (const auto& result : results) {
        EXPECT_EQ(result, results[0]);
    }
}

// The BEGIN armour opens a key that runs on below it; only the END armour closes it, also as the
// recogniser reads it, with its dashes lost or turned into long dashes.
TEST(SensitiveTextDetectorTests, PrivateKeyArmourOpensAndClosesABlock) {
    const struct {
        QString line;
        bool opens;
        bool closes;
    } cases[] = {
        {QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----"), true, false},
        {QStringLiteral("key ----- BEGIN PRIVATE KEY— here"), true, false},
        {QStringLiteral("-----BEGIN RSA PRIVATE KEY-----"), true, false},
        {QStringLiteral("-----END OPENSSH PRIVATE KEY-----"), false, true},
        {QStringLiteral("——END RSA PRIVATE KEY—-"), false, true},
        {QStringLiteral("END ENCRYPTED PRIVATE KEY"), false, true},
        // A monospace font joins the dashes into one stroke that the recogniser may drop, or read
        // with the letter they touch as a mark of its own.
        {QStringLiteral("BEGIN PRIVATE KEY"), true, false},
        {QStringLiteral("BEGIN PRIVATE KEY-----"), true, false},
        {QStringLiteral("1: PRIVATE KEY-----"), false, true},
        {QStringLiteral(": PRIVATE KEY-----"), false, true},
        {QStringLiteral("-----BEGIN PUBLIC KEY-----"), false, false},
        {QStringLiteral("-----END PUBLIC KEY-----"), false, false},
        {QStringLiteral("b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW"), false,
         false},
        {QStringLiteral("jane@example.com"), false, false},
        {QStringLiteral("the END of the PRIVATE KEY talk"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const QList<SensitiveMatch> found = SensitiveTextDetector::findMatches(c.line);
        EXPECT_EQ(std::any_of(found.begin(), found.end(), SensitiveTextDetector::opensPrivateKey), c.opens);
        EXPECT_EQ(SensitiveTextDetector::closesPrivateKey(c.line), c.closes);
    }
}

// Lines of a key's base64 body as the recogniser reads them give their width without spaces; prose,
// paths, addresses, hexadecimal digests and short words give none.
TEST(SensitiveTextDetectorTests, KeyBodyLinesAreToldFromOtherText) {
    const struct {
        const char* name;
        QString line;
        qsizetype width;
    } cases[] = {
        {"full line", QStringLiteral("MIIEvAIBADANBgkqhkiG9w0BAQEFAASCBKYwggSiAgEAAoIBAQCd7Tw+9lpOaZSp"), 64},
        {"split and misread",
         QStringLiteral("j 9uUqWwEC 1s28q0i0QEAmPBO5NvsZ6SYose8dhIcCgYBkQPLLa+4EnDLOFaHx]j fl/"), 66},
        {"split beside every j",
         QStringLiteral("YdfH+xy j TT+8j qzHKqy fKPSht 7wo7CIMmVKOKkxJhQvGmtGUSIZ3t7adr/X1bf pu"), 64},
        {"last line", QStringLiteral("ENCFzgO0rZxl3cY9bZnbGA=="), 24},
        {"last line without a digit", QStringLiteral("YxhZkj rrzVQTFFLOYGvIdEbd"), 24},
        {"last line split twice", QStringLiteral("GLSFSPM1s fPIW12Hj Jh7xig="), 24},
        {"prose", QStringLiteral("Build 1841 failed: 2 tests timed out in the recorder suite"), 0},
        {"words without marks", QStringLiteral("Deploy to Staging finished at 1432 with version 241"), 0},
        {"address", QStringLiteral("https://example.com/Build/1842/artifacts/Release2024.tar.gz"), 0},
        {"digest", QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"), 0},
        {"armour", QStringLiteral("-----BEGIN PRIVATE KEY-----"), 0},
        {"short", QStringLiteral("Ab3dEf"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SensitiveTextDetector::keyBodyWidth(c.line), c.width);
    }
}
