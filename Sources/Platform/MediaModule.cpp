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
    struct Opened {
        MediaModule* module = nullptr;
        QString failure;
    };
    static const Opened opened = [] {
        Opened result;
        result.module = open({LoadableModule::programFolder()}, true, result.failure);
        return result;
    }();
    if (opened.module == nullptr)
        throw MediaWriterError(opened.failure);
    return *opened.module;
}

} // namespace vantorell::platform
