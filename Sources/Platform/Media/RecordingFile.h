#pragma once

#include <QString>

namespace vantorell::platform {

// The file of one recording. A recording never replaces anything: the first free name of the
// wanted one (stem.mp4, stem-1.mp4, ...) is claimed at once with an empty file, by the same
// no-replace rule screenshots are saved with, and the movie grows in a hidden sibling that takes
// the claimed name only when it is complete. So two recordings started in one second keep both
// files, and a half-written movie never shows under the user's name.
class RecordingFile {
public:
    // Throws MediaWriterError with the system's description when the folder cannot take the file.
    explicit RecordingFile(const QString& wantedPath);
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // The name the finished movie has.
    const QString& path() const { return path_; }
    // Where the movie is written until it is complete.
    const QString& writingPath() const { return writingPath_; }

    // Puts the complete movie under its name; false when that fails (both files are then gone,
    // errno says why).
    bool commit();
    // Removes what was written and the claimed name.
    void discard();

private:
    QString path_;
    QString writingPath_;
    bool settled_ = false;
};

} // namespace vantorell::platform
