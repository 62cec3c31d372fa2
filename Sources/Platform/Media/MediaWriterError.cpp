#include "Platform/Media/MediaWriterError.h"

namespace vantorell::platform {

MediaWriterError::MediaWriterError(const QString& description)
    : std::runtime_error(description.toStdString()), description_(description) {}

} // namespace vantorell::platform
