#include "Vantorell/UI/AIAssistant/AIPresetButton.h"

#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vantorell {

namespace {

constexpr double presetSpacing = 5.0;
constexpr double presetVerticalPadding = 8.0;
constexpr double presetHorizontalPadding = 8.0;
constexpr double badgeHorizontalPadding = 4.0;
constexpr double badgeVerticalPadding = 1.0;
const QString kCloudBadge = QStringLiteral("Cloud");

} // namespace

AIPresetButton::AIPresetButton(LocalAIPreset preset, QWidget* parent)
    : QAbstractButton(parent), preset_(preset) {
    setFont(themeFont(11.5, FontWeight::Semibold));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(displayName(preset));
}

void AIPresetButton::setSelectedLook(bool selected) {
    if (selected == selected_)
        return;
    selected_ = selected;
    update();
}

QFont AIPresetButton::badgeFont() const {
    return themeFont(9, FontWeight::Bold, FontDesign::Monospaced);
}

double AIPresetButton::badgeWidth() const {
    if (!hasCloudBadge())
        return 0.0;
    return QFontMetricsF(badgeFont()).horizontalAdvance(kCloudBadge) + 2.0 * badgeHorizontalPadding;
}

double AIPresetButton::contentWidth() const {
    const QFontMetricsF metrics(font());
    double width = metrics.ascent() + presetSpacing + metrics.horizontalAdvance(displayName(preset_));
    if (hasCloudBadge())
        width += presetSpacing + badgeWidth();
    return width;
}

QSize AIPresetButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(contentWidth() + 2.0 * presetHorizontalPadding)),
                 int(std::ceil(metrics.height() + 2.0 * presetVerticalPadding)));
}

void AIPresetButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(body, 8, 8);
    QColor border = selected_ ? VantTheme::warmGoldDeep() : VantTheme::hairlineBorder();
    if (selected_)
        border.setAlphaF(0.4f);
    const bool enabled = isEnabled();
    painter.setOpacity(enabled ? 1.0 : 0.55);
    painter.fillPath(shape, selected_ ? VantTheme::warmGold() : VantTheme::alabasterElevated());
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);

    const QColor ink = selected_ ? QColor(Qt::white) : VantTheme::inkPrimary();
    const QFontMetricsF metrics(font());
    const double side = metrics.ascent();
    double x = body.center().x() - contentWidth() / 2.0;
    const double midY = body.center().y();
    SymbolIcon::paint(painter, symbolName(preset_), QRectF(x, midY - side / 2.0, side, side), ink);
    x += side + presetSpacing;
    const QString title = displayName(preset_);
    const double titleWidth = metrics.horizontalAdvance(title);
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(QRectF(x, body.top(), titleWidth + 1.0, body.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    if (!hasCloudBadge())
        return;
    x += titleWidth + presetSpacing;
    const QFontMetricsF badgeMetrics(badgeFont());
    const double badgeHeight = badgeMetrics.height() + 2.0 * badgeVerticalPadding;
    const QRectF badge(x, midY - badgeHeight / 2.0, badgeWidth(), badgeHeight);
    QColor badgeFill = selected_ ? QColor(Qt::white) : VantTheme::warmGoldSoft();
    if (selected_)
        badgeFill.setAlphaF(0.24f);
    QPainterPath capsule;
    capsule.addRoundedRect(badge, badgeHeight / 2.0, badgeHeight / 2.0);
    painter.fillPath(capsule, badgeFill);
    painter.setFont(badgeFont());
    painter.setPen(selected_ ? QColor(Qt::white) : VantTheme::warmGoldDeep());
    painter.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, kCloudBadge);
}

} // namespace vantorell
