// The application started by a user whose settings file someone else has written: it must come up
// with its defaults, not crash while reading the file.
#include "EndToEnd/EndToEndSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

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

} // namespace
} // namespace vantorell
