#include "Vantorell/UI/Annotator/AutoRedactBanner.h"

#include <QHash>
#include <QStringList>

namespace vantorell {

const QString AutoRedactBanner::noneFoundText = QStringLiteral("No sensitive text found");
const QString AutoRedactBanner::failedText = QStringLiteral("Auto-Redact scan failed");

QString autoRedactBannerText(const QList<DetectedSensitiveRegion>& regions, qsizetype addedCount) {
    QHash<SensitiveCategory, qsizetype> counts;
    for (const DetectedSensitiveRegion& region : regions)
        ++counts[region.category];
    QStringList parts;
    for (const SensitiveCategory category : EnumCases<SensitiveCategory>::all) {
        const qsizetype count = counts.value(category);
        if (count == 0)
            continue;
        parts.append(QStringLiteral("%1 %2%3").arg(count).arg(displayName(category),
                                                              count == 1 ? QString() : QStringLiteral("s")));
    }
    return QStringLiteral("Redacted %1: %2").arg(addedCount).arg(parts.join(QStringLiteral(", ")));
}

} // namespace vantorell
