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

template <> std::optional<RecordingOutputFormat> fromRawValue<RecordingOutputFormat>(QStringView text) {
    for (RecordingOutputFormat format : kAllRecordingOutputFormats) {
        if (text.compare(rawValue(format), Qt::CaseSensitive) == 0)
            return format;
    }
    return std::nullopt;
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
