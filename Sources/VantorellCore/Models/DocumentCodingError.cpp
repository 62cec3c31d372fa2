#include "VantorellCore/Models/DocumentCodingError.h"

#include <utility>

namespace vantorell {

DocumentDecodingError::DocumentDecodingError(Kind kind, QStringList codingPath, QString description)
    : UserFacingError(std::move(description)), kind_(kind), codingPath_(std::move(codingPath)) {}

DocumentEncodingError::DocumentEncodingError(QStringList codingPath, QString description)
    : UserFacingError(std::move(description)), codingPath_(std::move(codingPath)) {}

} // namespace vantorell
