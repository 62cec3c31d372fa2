#pragma once

#include "VantorellCore/Recognition/DetectedSensitiveRegion.h"

#include <QList>
#include <QString>

namespace vantorell {

// The result line of a scan that found something: "Redacted 3: 2 Emails, 1 Phone". The number is
// the redactions added; the parts count the detected regions per category, in the categories'
// declared order, with an "s" whenever the count is not 1.
QString autoRedactBannerText(const QList<DetectedSensitiveRegion>& regions, qsizetype addedCount);

// The banner's two fixed lines.
struct AutoRedactBanner {
    static const QString noneFoundText;
    static const QString failedText;
};

} // namespace vantorell
