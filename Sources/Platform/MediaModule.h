#pragma once

#include "Platform/MovieWriter.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

#include <memory>
#include <optional>

class QThreadPool;

namespace vantorell::platform {

class AudioCapture;

// Recording's audio capture (PulseAudio), writing, mixing and thumbnailing (FFmpeg), and all they
// bring, live in a module of their own, opened on the first recording, so that launching the
// program maps none of it.
class MediaModule {
public:
    // The module's file, beside the program or on its run path.
    static constexpr const char* fileName = "libvantorell-media.so";
    // The function the module hands itself out by.
    static constexpr const char* entryName = "vantorellMediaModule";

    virtual ~MediaModule() = default;

    // A writer for a new MP4 file at `outputPath` taking `framesPerSecond` frames a second, or null
    // with `failure` saying why. Without `audio`, the audio tracks are named later
    // (MovieWriter::setAudioTracks).
    virtual std::shared_ptr<MovieWriter> openMovieWriter(const QString& outputPath, int width, int height,
                                                         std::optional<MovieWriter::AudioTracks> audio,
                                                         int framesPerSecond, QString& failure) = 0;
    // Finishes or removes the movies in `folder` that an earlier run left unfinished (it was
    // killed); see RecordingFile::finishLeftovers. One still held by a recording that is going away
    // is finished as soon as it lets go, on a thread of the module's own.
    virtual void finishLeftoverRecordings(const QString& folder) = 0;
    // The file's two audio tracks mixed into one in place; false when it was left as it was.
    virtual bool mixAudioTracksIntoSingleTrackIfPossible(const QString& path) = 0;
    // A still from the recording for the card and the history, none when it cannot be read.
    virtual std::optional<QImage> generateThumbnail(const QString& path) = 0;
    // The system's audio capture.
    virtual std::unique_ptr<AudioCapture> makeAudioCapture() = 0;

    // Whether `folder` holds hidden files a recording leaves while it is written or finished, or an
    // empty movie (perhaps a name claimed by a recording whose hidden file is gone): the only cases
    // in which a start needs the module for finishLeftoverRecordings.
    static bool hasLeftoverRecordings(const QString& folder);

    // The module beside the program (or on its run path), opened on the first call. Throws
    // MediaWriterError with a clear description when it is missing or cannot be opened.
    static MediaModule& shared();
    // Opens the shared module on the global thread pool, ahead of the recording that needs it; a
    // module that cannot be opened is left for that recording to report.
    static void openSharedInBackground();
    // Runs `load` on `pool` (null: the global thread pool) once the pool has made all its threads,
    // or once a moment has passed when it cannot: what openSharedInBackground does with the module.
    //
    // The module brings some two hundred libraries. While the dynamic loader maps and links them it
    // holds the lock every new thread of the process takes for its thread-local storage, so a thread
    // made meanwhile waits for the whole load, whoever makes it: the raster engine painting on the
    // GUI thread, which hands its fills to the pool, or a recording's start asking the pool for its
    // first grab. Idle, the pool's threads stay far longer than a load takes.
    static void loadWithPoolThreadsMade(std::function<void()> load, QThreadPool* pool = nullptr);

    // The module looked for in `folders` only (and on the run path when `searchRunPath` is set):
    // what `shared` does once, for tests. Null with `failure` set to the description `shared`
    // throws.
    static MediaModule* open(const QStringList& folders, bool searchRunPath, QString& failure);
};

} // namespace vantorell::platform
