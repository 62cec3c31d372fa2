#include "VantorellCore/Models/AnnotationDocumentCoder.h"

#include "Models/ModelPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>
#include <optional>
#include <random>

namespace vantorell {
namespace {

using Item = AnnotationItem;
using ErrorKind = DocumentDecodingError::Kind;
using Coder = AnnotationDocumentCoder;

const QUuid kId = QUuid::fromString(QStringLiteral("6f1c2b7e-1d2a-4c3b-9e8f-0a1b2c3d4e5f"));

AnnotationDocumentSnapshot everyKindDocument() {
    const auto item = [](Item::Kind kind, ColorRGBA color, double width) {
        return Item{QUuid::createUuid(), std::move(kind), color, width};
    };
    ColorRGBA unnormalised = ColorRGBA::emerald();
    unnormalised.red = 3;
    unnormalised.alpha = -0.25;
    AnnotationDocumentSnapshot document(
        {
            item(Item::Arrow{{100.5, 100}, {40, 160.25}}, ColorRGBA::vantCrimson(), 4),
            item(Item::Rectangle{{10, 10, -50, 20}}, ColorRGBA::fernwhistBlue(), 3),
            item(Item::RoundedBox{{1, 2, 3, 4}, 12}, ColorRGBA::charcoal(), 0.1),
            item(Item::StepBadge{{50, 50}, -7, 18}, ColorRGBA::vantCrimson(), 2),
            item(Item::FreehandPen{{{0, 0}, {1e-7, 2.5e300}, {-3, 4}}}, unnormalised, 6),
            item(Item::Highlighter{}, ColorRGBA::highlighterGold(), 22),
            item(Item::TextLabel{{5, 5},
                                 QString::fromUtf8(
                                     "Grüße \"quoted\" \\ back\tslash\n\xF0\x9F\x98\x80 \x01 end"),
                                 20,
                                 true},
                 ColorRGBA::alabasterWhite(), 1),
            item(Item::Redaction{{80, 10, 0, 20}, RedactionStyle::blur, 14}, ColorRGBA::charcoal(), 0),
            item(Item::Spotlight{{0, 0, 10, 10}, 16, 0.55}, ColorRGBA::tessoralGold(), 0),
            item(Item::Ruler{{0, 0}, {0, 0}}, ColorRGBA::tessoralGold(), 2),
        },
        ImageRect(0.1, 0.2, 640.3, 480.7),
        BeautifierConfig(true, BeautifierPreset::fernwhistBlue, 48, 14, 28, 0.24), 4);
    document.nextStepNumber = 0;
    document.beautifier.padding = -5;
    return document;
}

TEST(AnnotationDocumentCoderTest, EveryKindRoundTripsExactly) {
    const AnnotationDocumentSnapshot document = everyKindDocument();
    const QByteArray json = Coder::encode(document);
    EXPECT_EQ(Coder::decode<AnnotationDocumentSnapshot>(json), document);
    // The output is ordinary JSON too.
    EXPECT_TRUE(QJsonDocument::fromJson(json).isObject());
}

TEST(AnnotationDocumentCoderTest, KeysAreWrittenInDeclaredOrder) {
    EXPECT_EQ(Coder::encode(ColorRGBA(1, 0.5, 0, 1)), R"({"red":1,"green":0.5,"blue":0,"alpha":1})");
    EXPECT_EQ(Coder::encode(ImageRect(-1, 2.5, 3, 0)), R"({"x":-1,"y":2.5,"width":3,"height":0})");

    const AnnotationDocumentSnapshot document(
        {Item{kId, Item::StepBadge{{50, 60}, 3, 18}, ColorRGBA(1, 0, 0, 1), 2}}, ImageRect(0, 0, 10, 20),
        BeautifierConfig::disabled(), 4);
    EXPECT_EQ(Coder::encode(document),
              R"({"annotations":[{"id":"6F1C2B7E-1D2A-4C3B-9E8F-0A1B2C3D4E5F",)"
              R"("kind":{"stepBadge":{"center":{"x":50,"y":60},"number":3,"radius":18}},)"
              R"("color":{"red":1,"green":0,"blue":0,"alpha":1},"strokeWidth":2}],)"
              R"("cropRect":{"x":0,"y":0,"width":10,"height":20},)"
              R"("beautifier":{"isEnabled":false,"preset":"warmAlabaster","padding":48,"cornerRadius":14,)"
              R"("shadowRadius":28,"shadowOpacity":0.24},"nextStepNumber":4})");

    const QByteArray withoutCrop = Coder::encode(AnnotationDocumentSnapshot());
    EXPECT_EQ(withoutCrop, R"({"annotations":[],"beautifier":{"isEnabled":false,"preset":"warmAlabaster",)"
                           R"("padding":48,"cornerRadius":14,"shadowRadius":28,"shadowOpacity":0.24},)"
                           R"("nextStepNumber":1})");
    EXPECT_FALSE(Coder::decode<AnnotationDocumentSnapshot>(withoutCrop).cropRect.has_value());
}

TEST(AnnotationDocumentCoderTest, NonFiniteNumbersFailToEncodeWithTheirPath) {
    AnnotationDocumentSnapshot document = everyKindDocument();
    std::get<Item::FreehandPen>(document.annotations[4].kind).points[1].y =
        std::numeric_limits<double>::infinity();
    try {
        Coder::encode(document);
        FAIL() << "encoded a non-finite number";
    } catch (const DocumentEncodingError& error) {
        EXPECT_EQ(error.codingPath(),
                  (QStringList{"annotations", "4", "kind", "freehandPen", "points", "1", "y"}));
    }
    ColorRGBA color;
    color.alpha = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(Coder::encode(color), DocumentEncodingError);
}

// A one-annotation document in which `kind`, `extra` item keys, the preset and the step number
// can be replaced.
QByteArray documentJson(const QString& kind, const QString& itemTail = R"(,"strokeWidth":4)",
                        const QString& preset = R"("cleanSlate")", const QString& tail = "") {
    return QStringLiteral(R"({"annotations":[{"id":"6f1c2b7e-1d2a-4c3b-9e8f-0a1b2c3d4e5f","kind":%1,)"
                          R"("color":{"red":0,"green":0,"blue":0,"alpha":1}%2}],)"
                          R"("beautifier":{"isEnabled":true,"preset":%3,"padding":1,"cornerRadius":2,)"
                          R"("shadowRadius":3,"shadowOpacity":0.5},"nextStepNumber":2%4})")
        .arg(kind, itemTail, preset, tail)
        .toUtf8();
}

const QString kArrow = R"({"arrow":{"start":{"x":1,"y":2},"end":{"x":3,"y":4}}})";

TEST(AnnotationDocumentCoderTest, ReaderRejectsMalformedInputWithKindPathAndDescription) {
    struct Case {
        const char* name;
        QByteArray json;
        ErrorKind kind;
        QStringList path;
        QString description; // checked when not empty
    };
    const QString tooMany = "Invalid number of keys found, expected one.";
    const QStringList kindPath{"annotations", "0", "kind"};
    const Case cases[] = {
        {"two case keys", documentJson(R"({"arrow":{"start":{"x":1,"y":2},"end":{"x":3,"y":4}},"ruler":{}})"),
         ErrorKind::typeMismatch, kindPath, tooMany},
        {"no keys", documentJson("{}"), ErrorKind::typeMismatch, kindPath, tooMany},
        {"only an unknown key", documentJson(R"({"bogus":{}})"), ErrorKind::typeMismatch, kindPath, tooMany},
        {"case key with wrong capitals", documentJson(R"({"Arrow":{}})"), ErrorKind::typeMismatch, kindPath,
         tooMany},
        {"payload not an object",
         documentJson(R"({"arrow":5})"),
         ErrorKind::typeMismatch,
         {"annotations", "0", "kind", "arrow"},
         ""},
        {"payload key missing",
         documentJson(R"({"arrow":{"start":{"x":1,"y":2}}})"),
         ErrorKind::keyNotFound,
         {"annotations", "0", "kind", "arrow"},
         R"(No value associated with key "end".)"},
        {"preset by display name",
         documentJson(kArrow, R"(,"strokeWidth":4)", R"("Warm Alabaster")"),
         ErrorKind::dataCorrupted,
         {"beautifier", "preset"},
         ""},
        {"unknown redaction style",
         documentJson(
             R"({"redaction":{"rect":{"x":0,"y":0,"width":1,"height":1},"style":"Blur","intensity":1}})"),
         ErrorKind::dataCorrupted,
         {"annotations", "0", "kind", "redaction", "style"},
         ""},
        {"item key missing",
         documentJson(kArrow, ""),
         ErrorKind::keyNotFound,
         {"annotations", "0"},
         R"(No value associated with key "strokeWidth".)"},
        {"number as text",
         documentJson(kArrow, R"(,"strokeWidth":"4")"),
         ErrorKind::typeMismatch,
         {"annotations", "0", "strokeWidth"},
         "Expected a number but found a string instead."},
        {"number as null",
         documentJson(kArrow, R"(,"strokeWidth":null)"),
         ErrorKind::typeMismatch,
         {"annotations", "0", "strokeWidth"},
         ""},
        {"fractional badge number",
         documentJson(R"({"stepBadge":{"center":{"x":0,"y":0},"number":2.5,"radius":3}})"),
         ErrorKind::dataCorrupted,
         {"annotations", "0", "kind", "stepBadge", "number"},
         ""},
        {"badge number out of range",
         documentJson(R"({"stepBadge":{"center":{"x":0,"y":0},"number":3e10,"radius":3}})"),
         ErrorKind::dataCorrupted,
         {"annotations", "0", "kind", "stepBadge", "number"},
         ""},
        {"boolean as number",
         documentJson(
             R"({"textLabel":{"origin":{"x":0,"y":0},"text":"a","fontSize":3,"hasPillBackground":1}})"),
         ErrorKind::typeMismatch,
         {"annotations", "0", "kind", "textLabel", "hasPillBackground"},
         ""},
        {"points not a list",
         documentJson(R"({"freehandPen":{"points":{"x":1,"y":1}}})"),
         ErrorKind::typeMismatch,
         {"annotations", "0", "kind", "freehandPen", "points"},
         ""},
        {"bad point in list",
         documentJson(R"({"highlighter":{"points":[{"x":1,"y":1},{"x":1}]}})"),
         ErrorKind::keyNotFound,
         {"annotations", "0", "kind", "highlighter", "points", "1"},
         ""},
        {"crop of the wrong type",
         documentJson(kArrow, R"(,"strokeWidth":4)", R"("cleanSlate")", R"(,"cropRect":[])"),
         ErrorKind::typeMismatch,
         {"cropRect"},
         ""},
        {"step number fractional",
         documentJson(kArrow, R"(,"strokeWidth":4)", R"("cleanSlate")", R"(,"nextStepNumber":1.5)"),
         ErrorKind::dataCorrupted,
         {"nextStepNumber"},
         ""},
        {"not JSON",
         "{\"annotations\":[",
         ErrorKind::dataCorrupted,
         {},
         "The given data was not valid JSON."},
        {"empty input", "", ErrorKind::dataCorrupted, {}, ""},
        {"top level list",
         "[]",
         ErrorKind::typeMismatch,
         {},
         "Expected an object but found an array instead."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Coder::decode<AnnotationDocumentSnapshot>(c.json);
            ADD_FAILURE() << "read without error";
        } catch (const DocumentDecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.message().toStdString();
            EXPECT_EQ(error.codingPath(), c.path) << error.codingPathText().toStdString();
            if (!c.description.isEmpty()) {
                EXPECT_EQ(error.message(), c.description);
            }
        }
    }
}

TEST(AnnotationDocumentCoderTest, UuidTextMustBeTheBareHyphenatedForm) {
    const auto withId = [](const QString& id) {
        return QStringLiteral(R"({"id":"%1","kind":{"ruler":{"start":{"x":0,"y":0},"end":{"x":1,"y":1}}},)"
                              R"("color":{"red":0,"green":0,"blue":0,"alpha":1},"strokeWidth":1})")
            .arg(id)
            .toUtf8();
    };
    EXPECT_EQ(Coder::decode<Item>(withId("6F1C2B7E-1D2A-4C3B-9E8F-0a1b2c3d4e5f")).id, kId);
    EXPECT_TRUE(Coder::decode<Item>(withId("00000000-0000-0000-0000-000000000000")).id.isNull());
    for (const char* bad :
         {"{6f1c2b7e-1d2a-4c3b-9e8f-0a1b2c3d4e5f}", "6f1c2b7e1d2a4c3b9e8f0a1b2c3d4e5f",
          "6f1c2b7e-1d2a-4c3b-9e8f-0a1b2c3d4e5g", "6f1c2b7e-1d2a-4c3b-9e8f-0a1b2c3d4e5f0", ""}) {
        SCOPED_TRACE(bad);
        try {
            Coder::decode<Item>(withId(bad));
            ADD_FAILURE() << "read without error";
        } catch (const DocumentDecodingError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::dataCorrupted);
            EXPECT_EQ(error.codingPath(), QStringList{"id"});
        }
    }
}

TEST(AnnotationDocumentCoderTest, ReaderKeepsValuesAndIgnoresUnknownKeys) {
    const AnnotationDocumentSnapshot document = Coder::decode<AnnotationDocumentSnapshot>(
        documentJson(R"({"arrow":{"start":{"x":1,"y":2},"end":{"x":3,"y":4},"head":"big"},"bogus":1})",
                     R"(,"strokeWidth":-4,"extra":[1,2])", R"("warmAlabaster")",
                     R"(,"cropRect":null,"nextStepNumber":0,"v":2)"));
    ASSERT_EQ(document.annotations.size(), 1);
    const Item& item = document.annotations.front();
    EXPECT_EQ(item.id, kId);
    EXPECT_EQ(item.kind, Item::Kind(Item::Arrow{{1, 2}, {3, 4}}));
    EXPECT_EQ(item.strokeWidth, -4);
    EXPECT_FALSE(document.cropRect.has_value());
    EXPECT_EQ(document.beautifier.preset, BeautifierPreset::warmAlabaster);
    EXPECT_EQ(document.nextStepNumber, 0);

    const ColorRGBA color =
        Coder::decode<ColorRGBA>(R"({"alpha":1.5,"blue":-1,"green":0.5,"red":3,"hue":"ignored"})");
    EXPECT_EQ(color.red, 3);
    EXPECT_EQ(color.blue, -1);
    EXPECT_EQ(color.alpha, 1.5);

    const BeautifierConfig config = Coder::decode<BeautifierConfig>(
        R"({"isEnabled":true,"preset":"transparent","padding":-48,"cornerRadius":-1,"shadowRadius":-2,"shadowOpacity":7})");
    EXPECT_EQ(config.padding, -48);
    EXPECT_EQ(config.shadowOpacity, 7);
}

// Bounded random mutations of a valid document: whatever the input, the reader returns a
// document or its own error, and the sanitizer build watches for anything worse.
TEST(AnnotationDocumentCoderTest, RandomlyDamagedInputGivesADocumentOrTheReadersError) {
    const QByteArray valid = Coder::encode(everyKindDocument());
    const QByteArray alphabet = R"({}[]:,"0123456789-+.eE truefalsnul\/arrowkindpointsxy)";
    std::mt19937 random(20240611);
    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray input = valid;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits && !input.isEmpty(); ++e) {
            const auto at = qsizetype(random() % input.size());
            switch (random() % 4) {
            case 0:
                input[at] = alphabet[qsizetype(random() % alphabet.size())];
                break;
            case 1:
                input.remove(at, 1 + qsizetype(random() % 8));
                break;
            case 2:
                input.insert(at, alphabet[qsizetype(random() % alphabet.size())]);
                break;
            default:
                input[at] = char(random() % 256);
                break;
            }
        }
        try {
            Coder::decode<AnnotationDocumentSnapshot>(input);
            ++decoded;
        } catch (const DocumentDecodingError&) {
        }
    }
    // Some mutations (inside numbers or texts) leave a readable document.
    EXPECT_GT(decoded, 0);
}

} // namespace
} // namespace vantorell
