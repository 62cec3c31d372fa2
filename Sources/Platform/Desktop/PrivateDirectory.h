#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

struct statx;

namespace vantorell::platform {

// A scratch folder that only this user can enter, for files that hold screenshots outside the save
// folder (files dragged out of the app, recordings in progress). The shared temporary folder is
// open to every local user, who could have made the folder first or put a link in its place, so
// the folder is checked to be our own real directory before anything is written or deleted in it.
class PrivateDirectory {
public:
    using FileTime = std::chrono::system_clock::time_point;
    // When an entry was made; nothing when that cannot be read. Receives the entry's full path.
    using TimestampReader = std::function<std::optional<FileTime>(const QString& path)>;

    // $XDG_RUNTIME_DIR/<name> when the session has a runtime folder, else <temp>/<name>-<uid>;
    // when another user holds that name, <user cache>/vantorell/<name>.
    static QString standardPath(const QString& name);

    // Makes the folder with mode 0700 when it is missing, then checks that it is a directory (not a
    // link to one) owned by this user, and takes away any access others have to it. Returns false
    // when the folder cannot be made or is not ours: nothing should then be put into it.
    static bool prepare(const QString& path);

    // The entry's birth time, else its modification time (file systems that keep no birth time);
    // a link's own times, never its target's.
    static std::optional<FileTime> creationTime(const QString& path);
    static std::optional<FileTime> creationTime(const struct statx& status);

    // Deletes the oldest entries until at most `keep` remain, oldest by `readTime`; entries without
    // a time go first, entries with equal times in listing order. Hidden entries (names starting
    // with a dot) are neither counted nor deleted. A sub-folder is deleted with its contents; links
    // are deleted themselves, never followed. An entry that cannot be deleted stays and the next
    // one is tried. Returns how many entries were deleted; nothing is deleted when the folder
    // cannot be listed.
    static int keepNewest(const QString& path, int keep, const TimestampReader& readTime = readCreationTime);

private:
    static std::optional<FileTime> readCreationTime(const QString& path) { return creationTime(path); }
};

} // namespace vantorell::platform
