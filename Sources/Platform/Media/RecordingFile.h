#pragma once

#include <QString>

#include <optional>

namespace vantorell::platform {

// The file of one recording. A recording never replaces anything: the first free name of the
// wanted one (stem.mp4, stem-1.mp4, ...) is claimed at once with an empty file, by the same
// no-replace rule screenshots are saved with, and the movie grows in a hidden sibling
// (.stem-recording.mp4) that a plain copy of takes the claimed name only when it is complete. So
// two recordings started in one second keep both files, and a half-written movie never shows under
// the user's name. The hidden movie is locked from before it has its name for as long as it grows;
// one left unlocked by a recording that was killed is finished by finishLeftovers() at the next
// start, however young.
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

    // Puts the complete movie under its name, as a movie with one index, on the disk before and
    // after it takes the name; false when that fails (both files are then gone, errno says why).
    bool commit();
    // Removes what was written and the claimed name.
    void discard();
    // After a commit that failed (the folder gone): the movie as written, copied as a plain movie
    // into `folder` under the first free name of the one it was to have, which path() then is. None
    // when that fails too.
    std::optional<QString> keepIn(const QString& folder);

    // In `folder`: each hidden movie of a recording that ended without finishing (its process
    // was killed or crashed) is made a plain movie of what it holds under the name the recording
    // claimed (taking that name itself, as written, when the copy cannot be made), or removed with
    // that claim when nothing of it plays; copies that were being finished or mixed are removed,
    // and so are empty claimed names whose hidden movie is gone. Movies of a recording still
    // running are left alone. True when something was left for later: a movie a running recording
    // holds, or a file too young to judge.
    static bool finishLeftovers(const QString& folder);
    // The same, and then, for as long as a hidden movie is held by a recording still running (of
    // another instance, or one that is dying) or something is too young to judge, waits and does it
    // again: a leftover is finished as soon as its recording lets go of it. Blocks until then.
    static void finishLeftoversAsTheyFree(const QString& folder);

    // Makes the file at `path` and then its folder's entry durable; false when the system refuses.
    static bool syncToDisk(const QString& path);

private:
    QString path_;
    QString writingPath_;
    int lockFd_ = -1;
    bool settled_ = false;
};

} // namespace vantorell::platform
