// The application started by a user whose settings file someone else has written: it must come up
// with its defaults, not crash while reading the file.
#include "EndToEnd/EndToEndSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

// A list inside a list ... 200,000 deep in Qt's serialised form, which Qt's own INI reader
// decodes recursively until the stack runs out.
QByteArray deepVariantLine() {
    const QByteArray listOfOne("\x00\x00\x00\x09\x00\x00\x00\x00\x01", 9);
    QByteArray bytes;
    for (int i = 0; i < 200'000; ++i)
        bytes += listOfOne;
    bytes += QByteArray("\x00\x00\x00\x0a\x00\x00\x00\x00\x00", 9);
    return "@Variant(" + bytes.toPercentEncoding() + ")";
}

class SettingsFileEndToEndTest : public testing::end_to_end::EndToEndTest {
protected:
    SettingsFileEndToEndTest()
        : EndToEndTest(testing::end_to_end::displaySize, testing::end_to_end::StartSettings::none) {}
};

TEST_F(SettingsFileEndToEndTest, TheAppStartsWithAHostileSettingsFile) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsPath()).path()));
    {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nvantorell.showQuickGuideOnStartup=false\nvantorell.autoCopyOnCapture=" +
                   deepVariantLine() + "\nvantorell.localAIModel=" + deepVariantLine() + "\n");
    }
    startApp();

    // The quick-capture bar shows once start-up is through.
    EXPECT_TRUE(testing::end_to_end::waitUntil(
        [&] { return app.state() != QProcess::Running || !visibleWindows().isEmpty(); }));
    EXPECT_FALSE(visibleWindows().isEmpty());
    EXPECT_EQ(app.state(), QProcess::Running) << "exit code " << app.exitCode();

    stop(app);
    EXPECT_EQ(app.state(), QProcess::NotRunning);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
}

class SaveFolderSettingEndToEndTest : public testing::end_to_end::EndToEndTest {};

// A save folder that names no folder of its own (empty, relative, a "~user" who does not exist) is
// the default folder: Save writes there, and nothing appears where the application was started.
TEST_F(SaveFolderSettingEndToEndTest, ASaveFolderNamingNoFolderSavesIntoTheDefaultFolder) {
    const QString defaultFolder = home.filePath(QStringLiteral("Desktop/Vantorell"));
    const QPoint save =
        testing::end_to_end::cardButtonCentre(testing::end_to_end::displaySize, QStringLiteral("Save"));
    ASSERT_FALSE(save.isNull());
    for (const QString& written : {QString(), QStringLiteral("x"), QStringLiteral("~nosuchuser123/x")}) {
        SCOPED_TRACE(written.toStdString());
        QTemporaryDir startedIn;
        ASSERT_NO_FATAL_FAILURE(writeSettings({{QStringLiteral("vantorell.saveFolderPath"), written}}));
        app.setWorkingDirectory(startedIn.path());
        startApp();
        const QStringList cards = dragImages();
        const qsizetype saved = files(defaultFolder, QStringLiteral("*.png")).size();
        ASSERT_TRUE(pressHotkeyForOverlay("6"));
        dragArea({200, 150}, {500, 350});
        ASSERT_EQ(cardImageAfter(cards).size(), QSize(300, 200));
        clickAt(save);
        QStringList now;
        EXPECT_TRUE(testing::end_to_end::waitUntil([&] {
            now = files(defaultFolder, QStringLiteral("*.png"));
            return now.size() > saved && !QImage(QDir(defaultFolder).filePath(now.last())).isNull();
        }));
        EXPECT_EQ(now.size(), saved + 1);
        if (!now.isEmpty()) {
            EXPECT_EQ(QImage(QDir(defaultFolder).filePath(now.last())).size(), QSize(300, 200));
        }
        EXPECT_TRUE(QDir(startedIn.path()).isEmpty())
            << QDir(startedIn.path())
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                   .join(' ')
                   .toStdString();
        stop(app);
    }
}

} // namespace
} // namespace vantorell
