#pragma once

#include "VantorellCore/Services/DetectedSensitiveRegion.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;

namespace vantorell {

class AnnotatorView;

// The result line of a scan that found something: "Redacted 3: 2 Emails, 1 Phone". The number is
// the redactions added; the parts count the detected regions per category, in the categories'
// declared order, with an "s" whenever the count is not 1.
QString autoRedactBannerText(const QList<DetectedSensitiveRegion>& regions, qsizetype addedCount);

// The banner of the last auto-redact scan: a green shield and the line on a soft gold capsule.
// Follows the view's banner by itself and is hidden while there is none.
class AutoRedactBanner : public QWidget {
    Q_OBJECT
public:
    static const QString noneFoundText;
    static const QString failedText;

    AutoRedactBanner(AnnotatorView& view, QWidget* parent = nullptr);

    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    AnnotatorView& view_;
    QLabel* label_;
};

} // namespace vantorell
