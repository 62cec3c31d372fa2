#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/QSettingsStore.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vantorell {
namespace {

// Qt's serialised form of a list inside a list ... `depth` times, as its INI writer would store it;
// built byte by byte, since building the value itself would exhaust the stack.
QByteArray deeplyNestedVariant(int depth) {
    const QByteArray listOfOne("\x00\x00\x00\x09\x00\x00\x00\x00\x01", 9);
    QByteArray bytes;
    bytes.reserve(qsizetype(depth) * listOfOne.size() + 16);
    for (int i = 0; i < depth; ++i)
        bytes += listOfOne;
    bytes += QByteArray("\x00\x00\x00\x0a\x00\x00\x00\x00\x00", 9);
    return "@Variant(" + bytes.toPercentEncoding() + ")";
}

// Whatever the settings file holds, the app starts: with the defaults for what it cannot read,
// and the values it can.
TEST(SettingsFileTest, DamagedOrHostileFilesLoadDefaultsForWhatCannotBeRead) {
    QByteArray junk(4096, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 131 + 7) % 256);
    const struct Case {
        const char* name;
        QByteArray contents;
        bool autoCopy;
        bool showGuide;
        QString model = {}; // checked when set
    } cases[] = {
        {"a variant nested 200,000 deep under a key",
         "[General]\nvantorell.autoCopyOnCapture=" + deeplyNestedVariant(200'000) + "\n", false, true},
        {"the same under another key, a readable value beside it",
         "[General]\nvantorell.autoCopyOnCapture=true\nvantorell.localAIModel=" +
             deeplyNestedVariant(200'000) + "\nvantorell.showQuickGuideOnStartup=false\n",
         true, false},
        {"binary junk", junk, false, true},
        {"a huge value", "[General]\nvantorell.localAIModel=\"" + QByteArray(3 * 1024 * 1024, 'm') + "\"\n",
         false, true},
        {"a list where a value belongs", "[General]\nvantorell.autoCopyOnCapture=true, false\n", false, true},
        // U+374C is one the C library's table, read past its end, calls a hex digit.
        {"a damaged \\x escape before characters past Latin-1",
         "[General]\nvantorell.localAIModel=\"\\x\u374c\u4e00llava\\x\uff41\\x41\"\n"
         "vantorell.showQuickGuideOnStartup=false\n",
         false, false, QString::fromUtf8("\u374c\u4e00llava\uff41A")},
        {"as Qt's own writer left it",
         "[General]\nvantorell.autoCopyOnCapture=true\nvantorell.showQuickGuideOnStartup=false\n", true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/Vantorell.ini");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.contents);
        }
        AppPreferences preferences(std::make_shared<QSettingsStore>(path));
        EXPECT_EQ(preferences.autoCopyOnCapture(), c.autoCopy);
        EXPECT_EQ(preferences.showQuickGuideOnStartup(), c.showGuide);
        EXPECT_EQ(preferences.localAIModel().size() < 1000, true);
        if (!c.model.isEmpty()) {
            EXPECT_EQ(preferences.localAIModel(), c.model);
        }

        // The next change is written and reads back, and nothing unreadable is written.
        preferences.setAutoCopyOnCapture(true);
        AppPreferences reloaded(std::make_shared<QSettingsStore>(path));
        EXPECT_TRUE(reloaded.autoCopyOnCapture());
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_FALSE(written.readAll().contains("@Variant"));
    }
}

TEST(SettingsFileTest, TextsWithQuotesCommasAndAtSignsRoundTrip) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/settings.ini");
    const QString texts[] = {QStringLiteral("a, b"), QStringLiteral("@Variant(x)"), QStringLiteral("\"quoted\" \\ path"),
                             QStringLiteral("line\nbreak"), QStringLiteral("~/Bilder/Schnappschüsse"), QString()};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        QSettingsStore(path).setString(QStringLiteral("vantorell.localAIModel"), text);
        EXPECT_EQ(QSettingsStore(path).string(QStringLiteral("vantorell.localAIModel")), text);
    }
}

} // namespace
} // namespace vantorell
