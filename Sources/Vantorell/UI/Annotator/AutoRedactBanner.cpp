#include "Vantorell/UI/Annotator/AutoRedactBanner.h"

#include "Vantorell/UI/Annotator/AnnotatorView.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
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

AutoRedactBanner::AutoRedactBanner(AnnotatorView& view, QWidget* parent)
    : QWidget(parent), view_(view), label_(new QLabel(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(5);
    layout->addWidget(
        new SymbolView(QStringLiteral("checkmark.shield.fill"), VantTheme::successEmerald(), 11, this));
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(themeFont(11, FontWeight::Semibold));
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, VantTheme::inkPrimary());
    label_->setPalette(palette);
    layout->addWidget(label_);
    connect(&view_, &AnnotatorView::stateChanged, this, &AutoRedactBanner::sync);
    sync();
}

QString AutoRedactBanner::text() const {
    return label_->text();
}

void AutoRedactBanner::sync() {
    const std::optional<QString>& banner = view_.state().autoRedactBanner;
    if (banner && label_->text() != *banner)
        label_->setText(*banner);
    setVisible(banner.has_value());
}

void AutoRedactBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VantTheme::warmGoldSoft());
    const QRectF pill = QRectF(rect());
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
}

} // namespace vantorell
