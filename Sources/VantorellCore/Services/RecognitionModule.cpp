#include "VantorellCore/Services/RecognitionModule.h"

#include "VantorellCore/Services/RecognitionError.h"
#include "VantorellCore/Support/LoadableModule.h"

namespace vantorell {

RecognitionModule* RecognitionModule::open(const QStringList& folders, bool searchRunPath, QString& failure) {
    void* entry =
        LoadableModule::open(QString::fromLatin1(fileName), entryName, folders, searchRunPath, failure);
    RecognitionModule* module =
        entry != nullptr ? reinterpret_cast<RecognitionModule* (*)()>(entry)() : nullptr;
    if (module == nullptr && failure.isEmpty())
        failure = QStringLiteral("no module");
    return module;
}

RecognitionModule& RecognitionModule::shared() {
    struct Opened {
        RecognitionModule* module = nullptr;
        QString failure;
    };
    static const Opened opened = [] {
        Opened result;
        result.module = open({LoadableModule::programFolder()}, true, result.failure);
        return result;
    }();
    if (opened.module == nullptr)
        throw RecognitionError::moduleUnavailable(QString::fromLatin1(fileName), opened.failure);
    return *opened.module;
}

} // namespace vantorell
