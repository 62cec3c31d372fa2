#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace vantorell {

// The file format of new recordings. The file's extension is chosen by the writer of the file.
enum class RecordingOutputFormat { mp4, gif };

inline constexpr std::array<RecordingOutputFormat, 2> kAllRecordingOutputFormats{RecordingOutputFormat::mp4,
                                                                                 RecordingOutputFormat::gif};

// The stored and encoded form; it also serves as the format's identifier.
QString rawValue(RecordingOutputFormat format);

// Matches raw values exactly, case included; any other text gives none.
template <typename Enum> std::optional<Enum> fromRawValue(QStringView text);
template <> std::optional<RecordingOutputFormat> fromRawValue<RecordingOutputFormat>(QStringView text);

// What windows, menus and the capture history show for the format.
QString displayName(RecordingOutputFormat format);

} // namespace vantorell
