#include "Vantorell/UI/AreaSelection/RecordOptionsBar.h"

#include "Vantorell/UI/Common/DaylightButton.h"

#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include <QLayout>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace vantorell {
namespace {

class RecordOptionsBarTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemorySettingsStore> store = std::make_shared<InMemorySettingsStore>();
    AppPreferences preferences{store};
    int fullScreenRequests = 0;
    RecordOptionsBar bar{preferences, [this] { ++fullScreenRequests; }};
};

TEST_F(RecordOptionsBarTest, GifTakesTheAudioOptionsOffTheBarAndMp4BringsThemBackUnchanged) {
    bar.micChip()->click();
    ASSERT_TRUE(preferences.recordMicrophone());
    ASSERT_TRUE(preferences.recordSystemAudio());

    bar.formatButton(RecordingOutputFormat::gif)->click();
    EXPECT_EQ(preferences.recordingFormat(), RecordingOutputFormat::gif);
    EXPECT_EQ(store->object(QStringLiteral("vantorell.recordingFormat")), QVariant(QStringLiteral("gif")));
    EXPECT_TRUE(bar.audioChip()->isHidden());
    EXPECT_TRUE(bar.micChip()->isHidden());
    const std::vector<QWidget*> kept{bar.formatButton(RecordingOutputFormat::mp4), bar.clicksChip(),
                                     bar.keysChip(), bar.fullScreenButton()};
    for (QWidget* widget : kept)
        EXPECT_FALSE(widget->isHidden());
    EXPECT_TRUE(bar.formatButton(RecordingOutputFormat::gif)->isCurrent());
    EXPECT_FALSE(bar.formatButton(RecordingOutputFormat::mp4)->isCurrent());

    bar.formatButton(RecordingOutputFormat::mp4)->click();
    EXPECT_FALSE(bar.audioChip()->isHidden());
    EXPECT_FALSE(bar.micChip()->isHidden());
    EXPECT_TRUE(bar.audioChip()->isActive());
    EXPECT_TRUE(bar.micChip()->isActive());
}

TEST_F(RecordOptionsBarTest, SwitchingTheFormatLeavesTheBarsWidthAndEveryShownChipInPlace) {
    // Where each widget sits once the bar is laid out at its own size.
    auto layOut = [this] {
        bar.resize(bar.sizeHint());
        bar.layout()->activate();
        std::vector<QRect> frames;
        for (QWidget* widget :
             {static_cast<QWidget*>(bar.formatButton(RecordingOutputFormat::mp4)),
              static_cast<QWidget*>(bar.formatButton(RecordingOutputFormat::gif)),
              static_cast<QWidget*>(bar.clicksChip()), static_cast<QWidget*>(bar.keysChip()),
              static_cast<QWidget*>(bar.fullScreenButton())})
            frames.push_back(widget->geometry());
        return std::pair(bar.sizeHint(), frames);
    };
    const auto asMP4 = layOut();
    bar.formatButton(RecordingOutputFormat::gif)->click();
    ASSERT_TRUE(bar.audioChip()->isHidden());
    EXPECT_EQ(layOut(), asMP4);
    bar.formatButton(RecordingOutputFormat::mp4)->click();
    EXPECT_EQ(layOut(), asMP4);
}

TEST_F(RecordOptionsBarTest, ChipsFlipTheirSettingAndShowItsState) {
    const struct {
        const char* label;
        RecordToggleChip* (RecordOptionsBar::*chip)() const;
        bool (AppPreferences::*read)() const;
        const char* key;
        const char* symbolOn;
        const char* symbolOff;
    } cases[] = {
        {"Audio", &RecordOptionsBar::audioChip, &AppPreferences::recordSystemAudio,
         "vantorell.recordSystemAudio", "speaker.wave.2.fill", "speaker.slash"},
        {"Mic", &RecordOptionsBar::micChip, &AppPreferences::recordMicrophone, "vantorell.recordMicrophone",
         "mic.fill", "mic.slash"},
        {"Clicks", &RecordOptionsBar::clicksChip, &AppPreferences::recordClickHighlights,
         "vantorell.recordClickHighlights", "cursorarrow.click.2", "cursorarrow.click.2"},
        {"Keys", &RecordOptionsBar::keysChip, &AppPreferences::recordKeystrokeHUD,
         "vantorell.recordKeystrokeHUD", "keyboard", "keyboard"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RecordToggleChip* chip = (bar.*c.chip)();
        EXPECT_EQ(chip->label(), QString::fromUtf8(c.label));
        for (int flip = 0; flip < 2; ++flip) {
            const bool before = (preferences.*c.read)();
            EXPECT_EQ(chip->isActive(), before);
            EXPECT_EQ(chip->symbol(), QString::fromUtf8(before ? c.symbolOn : c.symbolOff));
            chip->click();
            EXPECT_EQ((preferences.*c.read)(), !before);
            EXPECT_EQ(store->object(QString::fromUtf8(c.key)), QVariant(!before));
            EXPECT_EQ(chip->isActive(), !before);
        }
    }
}

TEST_F(RecordOptionsBarTest, PressingTheCurrentFormatWritesItAgainWithoutVisibleChange) {
    QSignalSpy changes(&preferences, &AppPreferences::recordingFormatChanged);
    bar.formatButton(RecordingOutputFormat::mp4)->click();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(store->object(QStringLiteral("vantorell.recordingFormat")), QVariant(QStringLiteral("mp4")));
    EXPECT_TRUE(bar.formatButton(RecordingOutputFormat::mp4)->isCurrent());
    EXPECT_FALSE(bar.audioChip()->isHidden());
}

TEST_F(RecordOptionsBarTest, ChangesMadeElsewhereShowAtOnce) {
    preferences.setRecordSystemAudio(false);
    preferences.setRecordKeystrokeHUD(true);
    EXPECT_FALSE(bar.audioChip()->isActive());
    EXPECT_EQ(bar.audioChip()->symbol(), QStringLiteral("speaker.slash"));
    EXPECT_TRUE(bar.keysChip()->isActive());
    preferences.setRecordingFormat(RecordingOutputFormat::gif);
    EXPECT_TRUE(bar.audioChip()->isHidden());
}

TEST_F(RecordOptionsBarTest, RecordFullScreenAsksForTheWholeScreen) {
    bar.fullScreenButton()->click();
    EXPECT_EQ(fullScreenRequests, 1);
}

} // namespace
} // namespace vantorell
