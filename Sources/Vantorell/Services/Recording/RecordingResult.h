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
};

} // namespace vantorell
