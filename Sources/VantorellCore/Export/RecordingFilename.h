#pragma once

#include <QString>

namespace vantorell {

// What a screen recording's file name begins with; ImageExporter::recordingFilename adds the time.
inline constexpr char recordingFilenamePrefix[] = "Vantorell-Recording";

// Whether `fileName` is a name a recording claims when it starts: the prefix, the time stamp,
// perhaps the suffix a taken name gets, ".mp4". Only such names are the recordings' own to clean
// up; a file of any other name is the user's.
bool isRecordingFilename(const QString& fileName);

// The hidden working files of a recording claiming `name.mp4`: the movie as it grows
// (`.name-recording.mp4`), the plain copy being made of it (`.name-finishing.mp4`) and the copy
// whose sound is being mixed (`.name-mixed.mp4`).
enum class RecordingWorkingFile { None, Writing, Finishing, Mixed };

// Which working file `fileName` is, and in `claimedName` the name of the recording it belongs to;
// None (and `claimedName` untouched) unless that name is one a recording claims. A hidden movie of
// any other stem is the user's, however much it looks like one of ours.
RecordingWorkingFile recordingWorkingFile(const QString& fileName, QString* claimedName = nullptr);

} // namespace vantorell
