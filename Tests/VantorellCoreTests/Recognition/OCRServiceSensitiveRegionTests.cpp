#include "VantorellCore/Recognition/OCRService.h"

#include "RecognitionFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace vantorell;
using vantorell::testing::intersectionOverUnion;
using vantorell::testing::TestPicture;
using vantorell::testing::valueOf;

namespace {

QRectF grown(const QRectF& box, double padding) {
    return box.adjusted(-padding, -padding, padding, padding);
}

} // namespace

TEST(OCRServiceSensitiveRegionTests, EachMatchCoversItsCharactersInLineOrder) {
    const QString line = QStringLiteral("Mail jane.doe@example.com or call 555-123-4567 today");
    TestPicture picture(QSize(560, 60));
    picture.drawText({line}, QPointF(14, 34), 15);
    const QRectF emailGlyphs = picture.glyphBox(0, line.indexOf(QLatin1Char('j')), 20);
    const QRectF phoneGlyphs = picture.glyphBox(0, line.indexOf(QLatin1String("555")), 12);

    for (double padding : {0.0, 4.0}) {
        SCOPED_TRACE(padding);
        const QList<DetectedSensitiveRegion> regions =
            valueOf(OCRService::detectSensitiveRegions(picture.image(), padding));
        ASSERT_EQ(regions.size(), 2);
        EXPECT_EQ(regions[0].category, SensitiveCategory::email);
        EXPECT_EQ(regions[0].matchedText, QStringLiteral("jane.doe@example.com"));
        EXPECT_GE(intersectionOverUnion(regions[0].rect.rectF(), grown(emailGlyphs, padding)), 0.5);
        EXPECT_EQ(regions[1].category, SensitiveCategory::phone);
        EXPECT_EQ(regions[1].matchedText, QStringLiteral("555-123-4567"));
        EXPECT_GE(intersectionOverUnion(regions[1].rect.rectF(), grown(phoneGlyphs, padding)), 0.5);
    }
}

TEST(OCRServiceSensitiveRegionTests, PaddingIsCutAtTheImageEdges) {
    const QString line = QStringLiteral("owner@example.com");
    TestPicture picture(QSize(1, 1));
    {
        // Measure first, then draw into a picture that ends right after the text.
        TestPicture probe(QSize(400, 60));
        probe.drawText({line}, QPointF(1, 14), 15);
        const QRectF glyphs = probe.glyphBox(0, 0, line.size());
        picture = TestPicture(QSize(int(glyphs.right()) + 2, int(glyphs.bottom()) + 2));
    }
    picture.drawText({line}, QPointF(1, 14), 15);
    const QSize size = picture.image().size();

    const QList<DetectedSensitiveRegion> regions =
        valueOf(OCRService::detectSensitiveRegions(picture.image(), 4));
    ASSERT_EQ(regions.size(), 1);
    const ImageRect& rect = regions[0].rect;
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.y, 0);
    EXPECT_EQ(rect.maxX(), size.width());
    EXPECT_EQ(rect.maxY(), size.height());
}

TEST(OCRServiceSensitiveRegionTests, NothingSensitiveGivesNoRegions) {
    TestPicture words(QSize(420, 60));
    words.drawText({QStringLiteral("Nothing to hide in this sentence")}, QPointF(12, 34), 15);
    for (const QImage& image : {words.image(), TestPicture(QSize(300, 80)).image(), QImage()}) {
        EXPECT_TRUE(valueOf(OCRService::detectSensitiveRegions(image, 4)).isEmpty());
    }
}

TEST(OCRServiceSensitiveRegionTests, CommonKeyFormsAreCoveredAndTheProseBesideThemIsNot) {
    // Each key is its published prefix and an artificial secret, put together at run time so that
    // nothing that looks like a live credential sits in the repository.
    struct KeyCase {
        const char* name;
        QString prefix;
        QString secret;
        int pixelSize;
    };
    const auto join = [](const char* head, const char* tail) {
        return QString::fromLatin1(head) + QString::fromLatin1(tail);
    };
    const std::vector<KeyCase> cases{
        {"labelled live secret key", QStringLiteral("API key: ") + join("sk", "_live_"),
         QStringLiteral("4eC39HqLyjWDarjtT1zdp7dc"), 26},
        {"live secret key", join("sk", "_live_"), QStringLiteral("51HxQmRkTa8bWcN2pLv7yZ3d"), 20},
        {"test secret key", join("sk", "_test_"), QStringLiteral("4eC39HqLyjWDarjtT1zdp7dc"), 24},
        {"restricted test key", join("rk", "_test_"), QStringLiteral("9VbNm2QwEr7TyUi4OpAs6DfG"), 28},
        {"webhook secret", join("wh", "sec_"), QStringLiteral("MfK2nQ8rTy5vWx3zAb7cDe9g"), 32},
        {"chat bot token", join("xo", "xb-"), QStringLiteral("2648019375-Hq7RkT3mVn8pXw2z"), 22},
        {"chat user token", join("xo", "xp-"), QStringLiteral("3951728460-Yb4NcM7kLq2rTs9v"), 30},
        {"chat app token", join("xo", "xa-"), QStringLiteral("8273645190-Rt5YhU2jKm9Nb4Vc"), 26},
        {"cloud API key", join("AI", "za"), QStringLiteral("SyDk4Qw7Er2Ty9Ui3Op6As1Df8Gh5Jk2"), 24},
        {"code host personal token", join("gl", "pat-"), QStringLiteral("xR7kT2mQ9vW4nB8cZ3pL"), 28},
        {"private key header", QString(), join("-----BEGIN RSA ", "PRIVATE KEY-----"), 22},
    };
    const QString before = QStringLiteral("Paste");
    const QString after = QStringLiteral("into the form");
    for (const KeyCase& keyCase : cases) {
        SCOPED_TRACE(keyCase.name);
        const QString key = keyCase.prefix + keyCase.secret;
        const QString line = before + QLatin1Char(' ') + key + QLatin1Char(' ') + after;
        TestPicture picture(QSize(int(line.size() * keyCase.pixelSize * 0.72) + 40, keyCase.pixelSize * 3));
        picture.drawText({line}, QPointF(16, keyCase.pixelSize * 2), keyCase.pixelSize);
        const QRectF beforeGlyphs = picture.glyphBox(0, 0, before.size());
        const QRectF afterGlyphs = picture.glyphBox(0, line.size() - after.size(), after.size());

        const QList<DetectedSensitiveRegion> regions =
            valueOf(OCRService::detectSensitiveRegions(picture.image(), 4));
        QStringList found;
        for (const DetectedSensitiveRegion& region : regions) {
            EXPECT_EQ(region.category, SensitiveCategory::apiKey) << region.matchedText.toStdString();
            found << region.matchedText;
            // A little slack for the recogniser's character boxes, never a whole neighbouring letter.
            EXPECT_LT(region.rect.rectF().intersected(beforeGlyphs).width(), keyCase.pixelSize * 0.25);
            EXPECT_LT(region.rect.rectF().intersected(afterGlyphs).width(), keyCase.pixelSize * 0.25);
        }
        const auto coveredBy = [&](const QRectF& glyph) {
            return std::any_of(regions.begin(), regions.end(),
                               [&](const auto& region) { return region.rect.rectF().contains(glyph); });
        };
        // Every letter and digit of the secret lies under one redaction (an underscore read as a
        // space gives nothing away); the recogniser's box of a prefix letter may fall a little short.
        const qsizetype secretStart = before.size() + 1 + keyCase.prefix.size();
        for (qsizetype i = 0; i < keyCase.secret.size(); ++i) {
            if (keyCase.secret[i].isLetterOrNumber()) {
                EXPECT_TRUE(coveredBy(picture.glyphBox(0, secretStart + i, 1).adjusted(1, 1, -1, -1)))
                    << "character " << i
                    << " of the secret; found: " << found.join(QLatin1String(" | ")).toStdString();
            }
        }
        if (!keyCase.prefix.isEmpty()) {
            const QRectF prefixGlyphs = picture.glyphBox(0, before.size() + 1, keyCase.prefix.size());
            EXPECT_TRUE(std::any_of(regions.begin(), regions.end(), [&](const auto& region) {
                return region.rect.rectF().intersected(prefixGlyphs).width() > prefixGlyphs.width() * 0.75;
            }));
        }
    }
}

// A private key as a terminal shows it: the BEGIN armour, seven lines of 70 base64 characters and
// the END armour, in a monospace font, between a shell's lines. The armour names the key; the
// lines below it are the secret. The whole key is one redaction, counted once, and so is a key
// whose END line lies outside the capture, or whose armour is not in it at all. A public key, of the
// same shape, stays readable. The shell's command above the
// key stays readable, and so does its prompt below once the END line is read.
TEST(OCRServiceSensitiveRegionTests, APrivateKeyIsCoveredDownToItsEndAsOneRegion) {
    // An artificial key: the fixed opening of every such file, then letters from a seeded generator.
    const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    std::mt19937 random(2024);
    QString body = QStringLiteral("b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW");
    while (body.size() < 7 * 70)
        body += alphabet.at(qsizetype(random() % 64));
    QStringList key{QStringLiteral("-----BEGIN OPENSSH ") + QStringLiteral("PRIVATE KEY-----")};
    for (int i = 0; i < 7; ++i)
        key << body.mid(i * 70, i < 6 ? 70 : 38);
    key << QStringLiteral("-----END OPENSSH ") + QStringLiteral("PRIVATE KEY-----");

    const QString command = QStringLiteral("user@host:~$ cat .ssh/id_test");
    const QString prompt = QStringLiteral("user@host:~$ ls notes");
    const QStringList whole = QStringList{command} + key + QStringList{prompt};
    const struct {
        const char* name;
        QStringList lines;
        // The rows of `lines` that are the key, and must all be covered.
        qsizetype firstKeyLine;
        qsizetype lastKeyLine;
        // The rows that stay readable.
        std::vector<qsizetype> readable;
        int pixelSize;
    } cases[] = {
        {"whole key between shell lines", whole, 1, 9, {0, 10}, 13},
        // The recogniser does not read the END line at this size; the key is covered all the same.
        {"whole key, larger font", whole, 1, 9, {0}, 16},
        {"END line outside the capture", QStringList{command} + key.mid(0, 6), 1, 6, {0}, 13},
        // Scrolled so that neither armour line is on screen: the run of base64 lines of one width is
        // the key all the same.
        {"neither armour line in the capture", QStringList{command} + key.mid(2, 5), 1, 5, {0}, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPicture picture(QSize(c.pixelSize * 46, int((c.lines.size() + 1.5) * c.pixelSize * 1.25)));
        picture.setFontFamily(QStringLiteral("DejaVu Sans Mono"));
        picture.drawText(c.lines, QPointF(6, c.pixelSize * 1.2), c.pixelSize);

        const QList<DetectedSensitiveRegion> regions =
            valueOf(OCRService::detectSensitiveRegions(picture.image(), 4));
        ASSERT_EQ(regions.size(), 1);
        EXPECT_EQ(regions[0].category, SensitiveCategory::apiKey);
        const QRectF covered = regions[0].rect.rectF();
        for (qsizetype line = c.firstKeyLine; line <= c.lastKeyLine; ++line) {
            const QRectF glyphs = picture.glyphBox(line, 0, c.lines[line].size());
            EXPECT_TRUE(covered.contains(glyphs.adjusted(1, 1, -1, -1)))
                << "line " << line << " " << c.lines[line].toStdString();
        }
        for (qsizetype line : c.readable) {
            const QRectF glyphs = picture.glyphBox(line, 0, c.lines[line].size());
            EXPECT_LT(covered.intersected(glyphs).height(), c.pixelSize * 0.3)
                << "line " << line << " " << c.lines[line].toStdString();
        }
    }

    // A public key's body has a key's shape too, but its armour says it is no secret.
    const QStringList publicKey{
        QStringLiteral("-----BEGIN PUBLIC KEY-----"),
        QStringLiteral("MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAu1SU1LfVLPHCozMxH2Mo"),
        QStringLiteral("4lgOEePzNm0tRgeLezV6ffAt0gunVTLw7onLRnrq0/IzW7yWR7QkrmBL7jTKEn5u"),
        QStringLiteral("+qKhbwKfBstIs+bMY2Zkp18gnTxKLxoS2tFczGkPLPgizskuemMghRniWaoLcyeh"),
        QStringLiteral("-----END PUBLIC KEY-----"),
    };
    TestPicture publicPicture(QSize(13 * 46, int((publicKey.size() + 1.5) * 13 * 1.25)));
    publicPicture.setFontFamily(QStringLiteral("DejaVu Sans Mono"));
    publicPicture.drawText(publicKey, QPointF(6, 13 * 1.2), 13);
    EXPECT_TRUE(valueOf(OCRService::detectSensitiveRegions(publicPicture.image(), 4)).isEmpty());
}
