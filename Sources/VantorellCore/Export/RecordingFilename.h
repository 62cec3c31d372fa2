#pragma once

#include <QString>

namespace vantorell {

// What a screen recording's file name begins with; ImageExporter::recordingFilename adds the time.
inline constexpr char recordingFilenamePrefix[] = "Vantorell-Recording";

// Whether `fileName` is a name a recording claims when it starts: the prefix, the time stamp,
// perhaps the suffix a taken name gets, ".mp4". Only such names are the recordings' own to clean
// up; a file of any other name is the user's.
bool isRecordingFilename(const QString& fileName);

} // namespace vantorell
