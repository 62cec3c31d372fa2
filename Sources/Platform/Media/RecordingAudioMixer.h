#pragma once

#include <QString>

namespace vantorell::platform {

// Turns a finished recording's separate audio tracks (system audio and microphone) into one, so
// that every player plays both. The video packets are copied as they are; the audio tracks are
// decoded, lined up by their timestamps, summed and encoded again as one AAC track.
class RecordingAudioMixer {
public:
    // Mixes the file at `path` when it holds a video track and at least two audio tracks. The
    // result is written to a hidden sibling (mixedCopyPath) that then replaces the recording. Any
    // failure leaves the recording as it was and removes the copy; only when the final rename
    // fails does the complete copy stay. True when the recording was replaced.
    static bool mixAudioTracksIntoSingleTrackIfPossible(const QString& path);

    // "<folder>/.<name without extension>-mixed.mp4".
    static QString mixedCopyPath(const QString& path);

    static constexpr int mixedBitRate = 160000;
};

} // namespace vantorell::platform
