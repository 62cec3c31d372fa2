#include "Platform/Audio/SoundTimeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace vantorell::platform {
namespace {

constexpr int kRate = 48000;
constexpr int kFrames = 960; // 20 ms
constexpr MediaTime kBuffer = 20'000;

// The server's account of a stream of 20 ms buffers: each heard `drift` parts per million later
// than the system's clock has it, with up to `jitter` microseconds of noise either way.
struct Account {
    MediaTime start = 7'000'000;
    double drift = 0;
    MediaTime jitter = 0;
    std::mt19937 noise{7};

    MediaTime heardAt(int index) {
        const double exact = double(start) + double(index) * double(kBuffer) * (1.0 + drift / 1e6);
        std::uniform_int_distribution<MediaTime> spread(-jitter, jitter);
        return MediaTime(exact) + (jitter > 0 ? spread(noise) : 0);
    }
    MediaTime exactly(int index) const {
        return MediaTime(double(start) + double(index) * double(kBuffer) * (1.0 + drift / 1e6));
    }
};

TEST(SoundTimelineTest, BuffersFollowOneAnotherHoweverTheirAccountJitters) {
    SoundTimeline timeline(kRate);
    Account account{.jitter = 15'000};
    MediaTime previousEnd = 0;
    for (int index = 0; index < 3000; ++index) {
        const MediaTime placed = timeline.place(account.heardAt(index), kFrames);
        if (index > 0) {
            // No gap and no overlap: at most the steering's step.
            ASSERT_LE(std::llabs(placed - previousEnd), 100) << "buffer " << index;
        }
        // And the stream stays where the sound was heard, within the jitter.
        ASSERT_LE(std::llabs(placed - account.exactly(index)), 20'000) << "buffer " << index;
        previousEnd = placed + kBuffer;
    }
}

TEST(SoundTimelineTest, ASoundCardsClockRunningApartIsFollowedSlowly) {
    SoundTimeline timeline(kRate);
    // 0.2 %: 2 ms a second, well beyond real cards; a minute of it.
    Account account{.drift = 2000, .jitter = 2'000};
    MediaTime worst = 0;
    for (int index = 0; index < 3000; ++index) {
        const MediaTime placed = timeline.place(account.heardAt(index), kFrames);
        if (index * kBuffer > 5'000'000)
            worst = std::max<MediaTime>(worst, std::llabs(placed - account.exactly(index)));
    }
    EXPECT_LE(worst, 10'000) << "the stream strays from where the sound was heard";
}

TEST(SoundTimelineTest, SoundTheServerLostOrHadNothingForLeavesItsGap) {
    struct Case {
        const char* name;
        bool reportedAsHole;
    };
    for (const Case test : {Case{"the server dropped sound unread", false}, Case{"a hole in the stream", true}}) {
        SCOPED_TRACE(test.name);
        SoundTimeline timeline(kRate);
        Account account;
        int index = 0;
        for (; index < 100; ++index)
            timeline.place(account.heardAt(index), kFrames);
        // Half a second of sound never comes.
        if (test.reportedAsHole)
            timeline.skip(25 * kFrames);
        index += 25;
        EXPECT_EQ(timeline.place(account.heardAt(index), kFrames), account.exactly(index));
        EXPECT_EQ(timeline.place(account.heardAt(index + 1), kFrames), account.exactly(index + 1));
    }
}

} // namespace
} // namespace vantorell::platform
