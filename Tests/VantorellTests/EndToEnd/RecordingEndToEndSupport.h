#pragma once

// What the recording end-to-end tests share: the application on a private X server, checked to
// have a screen recorder, the record settings, a private sound server, a window of another
// program changing all the time, and the files the recordings leave in the save folder.
#include "EndToEnd/EndToEndSupport.h"
#include "Keysyms.h"
#include "PressReference.h"
#include "PulseAudioServer.h"
#include "Vantorell/App/AppServices.h"
#include "X11TestInput.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace vantorell::testing::end_to_end {

// Where the changing window sits: well away from the pill and the toast at the top and from the
// card.
inline const QRect changingArea(420, 300, 440, 260);

// The kinds of recording a test asks for in the settings.
enum class RecordingFormat { mp4WithSound, mp4, gif };

class RecordingEndToEndFixture : public EndToEndTest {
protected:
    // The capture settings on `desktop`, a window manager unless a test asks for another.
    explicit RecordingEndToEndFixture(Desktop desktop = {.windowManager = true})
        : EndToEndTest(displaySize, StartSettings::forCaptures, desktop) {}

    void SetUp() override {
        EndToEndTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(AppServices::makeDefault().recorder != nullptr)
            << "the application has no screen recorder to drive";
    }

    // A private sound server with null sinks, which the application is started to use.
    void startSoundServer() {
        sound = std::make_unique<PulseAudioServer>();
        ASSERT_TRUE(sound->isRunning()) << sound->error().toStdString();
        environment.insert(QStringLiteral("PULSE_SERVER"), sound->address());
    }

    // Records in `format` ("mp4", "gif"), with the system's sound when asked, never the microphone,
    // and with clicks and keystrokes shown when asked.
    void chooseRecording(const QString& format, bool systemAudio, bool clicks = false,
                         bool keystrokes = false) {
        ASSERT_NO_FATAL_FAILURE(
            writeSettings({{QStringLiteral("vantorell.recordingFormat"), format},
                           {QStringLiteral("vantorell.recordSystemAudio"), systemAudio},
                           {QStringLiteral("vantorell.recordMicrophone"), false},
                           {QStringLiteral("vantorell.recordClickHighlights"), clicks},
                           {QStringLiteral("vantorell.recordKeystrokeHUD"), keystrokes}}));
    }
    void chooseRecording(RecordingFormat format) {
        ASSERT_NO_FATAL_FAILURE(
            chooseRecording(format == RecordingFormat::gif ? QStringLiteral("gif") : QStringLiteral("mp4"),
                            format == RecordingFormat::mp4WithSound));
    }
    static QString filePattern(RecordingFormat format) {
        return format == RecordingFormat::gif ? QStringLiteral("*.gif") : QStringLiteral("*.mp4");
    }

    // Another program's window at `changingArea`, its colour changing all the time.
    void startChangingWindow() {
        startOtherApp(QStringLiteral(VANTORELL_CHANGING_WINDOW_PATH),
                      {QString::number(changingArea.x()), QString::number(changingArea.y()),
                       QString::number(changingArea.width()), QString::number(changingArea.height())});
    }

    // Starts the recording of `area` in the open record selection through `input`: by dragging it
    // out, the release being the start, or with Space (the whole display). Returns the start's
    // moment with the test's own read of `area` after it, which a check of how fast the app answers
    // is judged against (see PressReference).
    testing::PressReference startWithReference(testing::X11TestInput& input, const QRect& area,
                                               bool dragged) {
        if (!dragged)
            return testing::pressWithReference(input, area,
                                               [&] { input.tapKey(testing::keysyms::spaceKey); });
        const QPoint middle = area.center();
        xdotool({QStringLiteral("mousemove"), QString::number(area.left()), QString::number(area.top()),
                 QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                 QString::number(middle.x()), QString::number(middle.y()), QStringLiteral("mousemove"),
                 QString::number(area.right() + 1), QString::number(area.bottom() + 1)});
        return testing::pressWithReference(input, area, [&] { input.releaseButton(1); });
    }

    // Stops the running recording of `area` with the hotkey through `input`; the stop's moment and
    // reference as `startWithReference`'s.
    testing::PressReference stopWithReference(testing::X11TestInput& input, const QRect& area) {
        return testing::pressWithReference(input, area, [&] {
            input.tapKey('0', {testing::keysyms::controlL, testing::keysyms::shiftL});
        });
    }

    // The one file in the save folder matching `pattern` that is not among `before`, once there is
    // one with something in it; empty when none comes.
    QString newFile(const QString& pattern, const QStringList& before) {
        QString found;
        waitUntil([&] {
            for (const QString& name : files(saveFolder(), pattern))
                if (!before.contains(name) && QFileInfo(QDir(saveFolder()).filePath(name)).size() > 0)
                    found = QDir(saveFolder()).filePath(name);
            return !found.isEmpty();
        });
        return found;
    }

    std::unique_ptr<PulseAudioServer> sound;
};

} // namespace vantorell::testing::end_to_end
