#include "Platform/MediaModule.h"

#include "Platform/Media/MediaWriterError.h"
#include "VantorellCore/Export/RecordingFilename.h"
#include "VantorellCore/Support/LoadableModule.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vantorell::platform {

MediaModule* MediaModule::open(const QStringList& folders, bool searchRunPath, QString& failure) {
    QString why;
    void* entry = LoadableModule::open(QString::fromLatin1(fileName), entryName, folders, searchRunPath, why);
    MediaModule* module = entry != nullptr ? reinterpret_cast<MediaModule* (*)()>(entry)() : nullptr;
    if (module == nullptr) {
        failure = QStringLiteral("Recording needs %1, which could not be loaded (%2).")
                      .arg(QString::fromLatin1(fileName), why.isEmpty() ? QStringLiteral("no module") : why);
    }
    return module;
}

bool MediaModule::hasLeftoverRecordings(const QString& folder) {
    const QDir dir(folder);
    const QStringList hidden =
        dir.entryList({QStringLiteral(".*.mp4")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    if (std::any_of(hidden.begin(), hidden.end(), [](const QString& name) {
            return recordingWorkingFile(name) != RecordingWorkingFile::None;
        }))
        return true;
    // An empty name claimed by a recording whose hidden movie is gone.
    const QFileInfoList movies = dir.entryInfoList({QStringLiteral("*.mp4")}, QDir::Files | QDir::NoSymLinks);
    return std::any_of(movies.begin(), movies.end(), [](const QFileInfo& movie) {
        return movie.size() == 0 && isRecordingFilename(movie.fileName());
    });
}

MediaModule& MediaModule::shared() {
    QString failure;
    MediaModule* module = LoadableModule::openedOnce<MediaModule>(failure);
    if (module == nullptr)
        throw MediaWriterError(failure);
    return *module;
}

} // namespace vantorell::platform
