#include "VantorellCore/Export/RecordingFilename.h"

#include <QRegularExpression>

namespace vantorell {

bool isRecordingFilename(const QString& fileName) {
    static const QRegularExpression recordingName(
        QStringLiteral("^") + QLatin1String(recordingFilenamePrefix) +
        QStringLiteral("-\\d{4}-\\d{2}-\\d{2}-\\d{6}(-\\d+)?\\.mp4$"));
    return recordingName.match(fileName).hasMatch();
}

} // namespace vantorell
