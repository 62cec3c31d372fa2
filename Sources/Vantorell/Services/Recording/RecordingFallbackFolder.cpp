#include "Vantorell/Services/Recording/RecordingFallbackFolder.h"

#include "Platform/Desktop/PrivateDirectory.h"
#include "VantorellCore/Export/GIFExporter.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace vantorell {

QString RecordingFallbackFolder::path() {
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/Vantorell"));
}

void RecordingFallbackFolder::ensureWritable(const QString& folder) {
    QByteArray probe = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".vantorell-probe-XXXXXX")));
    const int descriptor = ::mkstemp(probe.data());
    if (descriptor < 0)
        throw SystemError::fromErrno(errno, folder);
    ::close(descriptor);
    ::unlink(probe.constData());
}

// Writes the file into a new folder that nobody but this user can enter, made for it alone, in the
// first of the user's cache folder, the session's runtime folder and the temporary folder that
// takes it; none when none does. mkdtemp makes the folder fresh with mode 0700, so no one can have
// put anything in its place.
std::optional<RecordingFallbackFolder::SavedFile>
RecordingFallbackFolder::writeIntoFreshFolder(const FileWrite& write) {
    const QString bases[] = {
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
        qEnvironmentVariable("XDG_RUNTIME_DIR"),
        QDir::tempPath(),
    };
    for (const QString& base : bases) {
        if (base.isEmpty() || !QDir::isAbsolutePath(base))
            continue;
        QByteArray pattern = QFile::encodeName(QDir::cleanPath(base) + QStringLiteral("/Vantorell-XXXXXX"));
        if (::mkdtemp(pattern.data()) == nullptr)
            continue;
        const QString folder = QFile::decodeName(pattern);
        if (platform::PrivateDirectory::prepare(folder)) {
            try {
                return SavedFile{write(folder), folder};
            } catch (const SystemError&) {
            }
        }
        ::rmdir(pattern.constData());
    }
    return std::nullopt;
}

std::optional<RecordingFallbackFolder::SavedFile>
RecordingFallbackFolder::writeIntoFallback(const FileWrite& write) {
    const QString cache = path();
    if (platform::PrivateDirectory::prepare(cache)) {
        try {
            return SavedFile{write(cache), cache};
        } catch (const SystemError&) {
        }
    }
    return writeIntoFreshFolder(write);
}

RecordingFallbackFolder::SavedFile
RecordingFallbackFolder::writeGIF(const QByteArray& gif, const QString& folder, const QDateTime& date) {
    const FileWrite write = [&gif, &date](const QString& into) {
        return GIFExporter::write(gif, QUrl::fromLocalFile(into), date);
    };
    try {
        return {write(folder), {}};
    } catch (const SystemError& saveFolderError) {
        if (std::optional<SavedFile> saved = writeIntoFallback(write))
            return std::move(*saved);
        // The loss first, what one reads at a glance; then the system's reason for the save folder.
        throw SystemError(saveFolderError.code(),
                          QStringLiteral("The GIF recording is lost: no folder could take it. ") +
                              saveFolderError.message());
    }
}

} // namespace vantorell
