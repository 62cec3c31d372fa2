#include "Platform/MediaModule.h"

#include "Platform/Media/MediaWriterError.h"
#include "VantorellCore/Support/LoadableModule.h"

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

MediaModule& MediaModule::shared() {
    QString failure;
    MediaModule* module = LoadableModule::openedOnce<MediaModule>(failure);
    if (module == nullptr)
        throw MediaWriterError(failure);
    return *module;
}

} // namespace vantorell::platform
