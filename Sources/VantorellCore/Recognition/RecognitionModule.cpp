#include "VantorellCore/Recognition/RecognitionModule.h"

#include "VantorellCore/Recognition/RecognitionError.h"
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
    QString failure;
    RecognitionModule* module = LoadableModule::openedOnce<RecognitionModule>(failure);
    if (module == nullptr)
        throw RecognitionError::moduleUnavailable(QString::fromLatin1(fileName), failure);
    return *module;
}

} // namespace vantorell
