#include "VantorellCore/Preferences/RecordingOutputFormat.h"

namespace vantorell {

QString rawValue(RecordingOutputFormat format) {
    switch (format) {
    case RecordingOutputFormat::mp4:
        return QStringLiteral("mp4");
    case RecordingOutputFormat::gif:
        return QStringLiteral("gif");
    }
    return {};
}

QString displayName(RecordingOutputFormat format) {
    switch (format) {
    case RecordingOutputFormat::mp4:
        return QStringLiteral("MP4");
    case RecordingOutputFormat::gif:
        return QStringLiteral("GIF");
    }
    return {};
}

} // namespace vantorell
