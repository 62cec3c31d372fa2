#include "Platform/DisplayServerError.h"

namespace vantorell::platform {

DisplayServerError::DisplayServerError(const QString& description, int code)
    : std::runtime_error(description.toStdString()), description_(description), code_(code) {}

} // namespace vantorell::platform
