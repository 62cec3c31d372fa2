#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vantorell {

// Where a recording goes when its save folder cannot take it, and the checks and writes around
// that: a recording is not lost for want of a place.
class RecordingFallbackFolder {
public:
    struct SavedFile {
        QUrl file;
        // The folder the file went to instead of the save folder; empty when it is in the save folder.
        QString fallbackFolder;
    };

    // Puts a file into a folder: its URL, or throws SystemError when the folder cannot take it.
    using FileWrite = std::function<QUrl(const QString& folder)>;

    // "Vantorell" in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache), which only the user
    // may enter.
    static QString path();
    // Whether files can be made in `folder`: a recording finds out before it starts, not at its
    // end. Throws SystemError with the system's reason.
    static void ensureWritable(const QString& folder);
    // Writes with `write` into path(), or, when that one is refused (a link, a folder of someone
    // else's) or cannot take it, into a fresh private folder. None when nothing takes it.
    static std::optional<SavedFile> writeIntoFallback(const FileWrite& write);
    // Writes the GIF into `folder` or, when that folder cannot take it, where writeIntoFallback
    // puts it: the frames exist only in memory. When nothing takes it, throws SystemError saying
    // that the recording is lost and the save folder's reason.
    static SavedFile writeGIF(const QByteArray& gif, const QString& folder, const QDateTime& date);

private:
    static std::optional<SavedFile> writeIntoFreshFolder(const FileWrite& write);
};

} // namespace vantorell
