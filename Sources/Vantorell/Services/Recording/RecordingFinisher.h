#pragma once

#include "Platform/Media/MediaSample.h"
#include "Vantorell/Services/Recording/GIFFrameCollector.h"
#include "Vantorell/Services/Recording/RecordingResult.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace vantorell {

namespace platform {
class MovieWriter;
}

// Turns what a stopped recording took into the file the user keeps: the GIF encoded and written,
// the MP4 finished (its tracks mixed), each with its thumbnail, and what the ending kept.
class RecordingFinisher {
public:
    // An MP4 recording's writer, and where it was to go.
    struct MP4 {
        std::shared_ptr<platform::MovieWriter> writer;
        QString saveFolder;
        // Sound was asked for: a movie that has none says so.
        bool soundAsked = false;
    };

    static QCoro::Task<RecordingResult> finishGIF(std::shared_ptr<GIFFrameCollector> collector,
                                                  QString folder, double duration,
                                                  platform::MediaTime stoppedAt);
    // `systemAudio` and `microphone`: the sources the recording captured.
    static QCoro::Task<RecordingResult> finishMP4(MP4 movie, double duration, bool systemAudio,
                                                  bool microphone);
    // Why a recording ended when its save folder went away while it ran (RecordingResult::
    // stoppedEarlyBecause).
    static QString saveFolderGone();
};

} // namespace vantorell
