#include "VantorellCore/Recognition/RecognitionError.h"

namespace vantorell {

RecognitionError::RecognitionError(Kind kind, QString message)
    : UserFacingError(std::move(message)), kind_(kind) {}

RecognitionError RecognitionError::languageDataUnavailable(const QString& language) {
    return RecognitionError(
        Kind::languageDataUnavailable,
        QStringLiteral("Text recognition data for the language \"%1\" could not be "
                       "loaded. Install the tesseract-ocr-%2 package.")
            .arg(language, QString(language).replace(QLatin1Char('_'), QLatin1Char('-')).toLower()));
}

RecognitionError RecognitionError::moduleUnavailable(const QString& fileName, const QString& detail) {
    return RecognitionError(
        Kind::moduleUnavailable,
        QStringLiteral("Text recognition needs %1, which could not be loaded (%2).").arg(fileName, detail));
}

RecognitionError RecognitionError::recognitionFailed() {
    return RecognitionError(Kind::recognitionFailed, QStringLiteral("Text recognition failed."));
}

} // namespace vantorell
