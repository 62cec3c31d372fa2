#pragma once

#include "VantorellCore/Support/UserFacingError.h"

namespace vantorell {

// The one failure a recognition call reports; nothing partial comes with it.
class RecognitionError : public UserFacingError {
public:
    enum class Kind { languageDataUnavailable, recognitionFailed, moduleUnavailable };

    static RecognitionError languageDataUnavailable(const QString& language);
    static RecognitionError recognitionFailed();
    // The module that reads text and codes could not be opened; `detail` says why.
    static RecognitionError moduleUnavailable(const QString& fileName, const QString& detail);

    Kind kind() const noexcept { return kind_; }

private:
    RecognitionError(Kind kind, QString message);

    Kind kind_;
};

} // namespace vantorell
