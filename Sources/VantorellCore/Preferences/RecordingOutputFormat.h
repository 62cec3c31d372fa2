#pragma once

#include "VantorellCore/Models/RawValue.h"

#include <QString>

#include <array>

namespace vantorell {

// The file format of new recordings. The file's extension is chosen by the writer of the file.
enum class RecordingOutputFormat { mp4, gif };

template <> struct EnumCases<RecordingOutputFormat> {
    static constexpr std::array all{RecordingOutputFormat::mp4, RecordingOutputFormat::gif};
};

// The stored and encoded form (read back with fromRawValue, case-sensitively); it also serves as the format's
// identifier.
QString rawValue(RecordingOutputFormat format);

// What windows, menus and the capture history show for the format.
QString displayName(RecordingOutputFormat format);

} // namespace vantorell
