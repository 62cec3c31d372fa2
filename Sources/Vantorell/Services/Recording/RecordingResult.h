#pragma once

#include "VantorellCore/Preferences/RecordingOutputFormat.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>

namespace vantorell {

// A finished recording: the file, how long it runs, its first-frame thumbnail, and which audio
// sources were actually written into it.
struct RecordingResult {
    QUrl fileURL;
    RecordingOutputFormat format = RecordingOutputFormat::mp4;
    double duration = 0.0; // seconds
    std::optional<QImage> thumbnail;
    bool capturedSystemAudio = false;
    bool capturedMicrophone = false;
    // The folder the file went to because the save folder could not take it; empty when the file
    // is in the save folder.
    QString fallbackFolder = {};
    // Why the recording ended before the user stopped it (its writing failed: a full disk, the save
    // folder gone), in the system's words; empty when the user stopped it. The file holds what was
    // recorded until then.
    QString stoppedEarlyBecause = {};
    // Seconds into the movie at which its sound ends, when that is well before the picture ends
    // (the sound server went away); none when the sound lasts.
    std::optional<double> soundEndsEarlyAt = {};
    // Sound was asked for and none came (no sound server answered, or no source opened): the
    // movie is silent.
    bool soundMissing = false;
};

} // namespace vantorell
