#include "VantorellCore/Export/RecordingFilename.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace vantorell {

bool isRecordingFilename(const QString& fileName) {
    static const QRegularExpression recordingName(
        QStringLiteral("^") + QLatin1String(recordingFilenamePrefix) +
        QStringLiteral("-\\d{4}-\\d{2}-\\d{2}-\\d{6}(-\\d+)?\\.mp4$"));
    return recordingName.match(fileName).hasMatch();
}

RecordingWorkingFile recordingWorkingFile(const QString& fileName, QString* claimedName) {
    static const std::array<std::pair<QLatin1String, RecordingWorkingFile>, 3> suffixes{{
        {QLatin1String("-recording.mp4"), RecordingWorkingFile::Writing},
        {QLatin1String("-finishing.mp4"), RecordingWorkingFile::Finishing},
        {QLatin1String("-mixed.mp4"), RecordingWorkingFile::Mixed},
    }};
    if (!fileName.startsWith(QLatin1Char('.')))
        return RecordingWorkingFile::None;
    for (const auto& [suffix, kind] : suffixes) {
        if (!fileName.endsWith(suffix))
            continue;
        const QString claimed = fileName.mid(1, fileName.size() - 1 - suffix.size()) + QStringLiteral(".mp4");
        if (!isRecordingFilename(claimed))
            return RecordingWorkingFile::None;
        if (claimedName != nullptr)
            *claimedName = claimed;
        return kind;
    }
    return RecordingWorkingFile::None;
}

} // namespace vantorell
