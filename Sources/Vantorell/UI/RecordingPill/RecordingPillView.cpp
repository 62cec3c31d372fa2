#include "Vantorell/UI/RecordingPill/RecordingPillView.h"

#include "Vantorell/UI/Common/PillPulseDot.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/ThemedLabel.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/Services/Recording/ScreenRecorder.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdint>

namespace vantorell {

namespace {

constexpr int recordingHorizontalPadding = 12;
constexpr int recordingVerticalPadding = 7;
constexpr int recordingPulseHalfCycleMs = 700;
// About 31,700 years: beyond it the cast to whole seconds would overflow.
constexpr double longestShownSeconds = 1e12;

constexpr int stopHorizontalPadding = 10;
constexpr int stopVerticalPadding = 4;
constexpr int stopSquare = 8;
constexpr int stopSpacing = 4;

QFont stopFont() {
    return themeFont(11.5, FontWeight::Bold);
}

QColor translucentWhite() {
    QColor white(Qt::white);
    white.setAlphaF(0.92f);
    return white;
}

} // namespace

RecordingStopButton::RecordingStopButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setText(QStringLiteral("Stop"));
    setToolTip(QStringLiteral("Stop Recording (Ctrl+Shift+0)"));
}

QSize RecordingStopButton::sizeHint() const {
    const QFontMetricsF metrics(stopFont());
    const double width =
        stopSquare + stopSpacing + metrics.horizontalAdvance(text()) + 2 * stopHorizontalPadding;
    const double height = std::max<double>(stopSquare, metrics.height()) + 2 * stopVerticalPadding;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void RecordingStopButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(bounds, bounds.height() / 2.0, bounds.height() / 2.0);

    const QFontMetricsF metrics(stopFont());
    const double contentWidth = stopSquare + stopSpacing + metrics.horizontalAdvance(text());
    const double left = (bounds.width() - contentWidth) / 2.0;
    painter.setBrush(VantTheme::recordCrimson());
    painter.drawRoundedRect(QRectF(left, (bounds.height() - stopSquare) / 2.0, stopSquare, stopSquare), 2, 2);
    painter.setFont(stopFont());
    painter.setPen(VantTheme::recordCrimson());
    painter.drawText(QRectF(left + stopSquare + stopSpacing, 0, bounds.width(), bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

RecordingFormatBadge::RecordingFormatBadge(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setFont(themeFont(10, FontWeight::Bold));
    setAlignment(Qt::AlignCenter);
    setContentsMargins(6, 2, 6, 2);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, VantTheme::recordCrimson());
    setPalette(palette);
}

void RecordingFormatBadge::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(translucentWhite());
        const QRectF bounds(rect());
        painter.drawRoundedRect(bounds, bounds.height() / 2.0, bounds.height() / 2.0);
    }
    QLabel::paintEvent(event);
}

RecordingPillView::RecordingPillView(ScreenRecorder& recorder, std::function<void()> onStop, QWidget* parent)
    : CapsulePill(Qt::white, 8, recordingPulseHalfCycleMs, parent), recorder_(recorder) {

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(
        capsuleInset + recordingHorizontalPadding, capsuleInset + recordingVerticalPadding,
        capsuleInset + recordingHorizontalPadding, capsuleInset + recordingVerticalPadding);
    row->setSpacing(10);
    row->setSizeConstraint(QLayout::SetMinimumSize);

    row->addWidget(pulseDot(), 0, Qt::AlignVCenter);
    badge_ = new RecordingFormatBadge;
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    time_ = themedLabel({}, themeFont(12.5, FontWeight::Bold, FontDesign::Monospaced), Qt::white);
    row->addWidget(time_, 0, Qt::AlignVCenter);

    audio_ = new QWidget;
    auto* icons = new QHBoxLayout(audio_);
    icons->setContentsMargins(0, 0, 0, 0);
    icons->setSpacing(4);
    speaker_ = new SymbolView(QStringLiteral("speaker.wave.2.fill"), translucentWhite(), 11);
    mic_ = new SymbolView(QStringLiteral("mic.fill"), translucentWhite(), 11);
    icons->addWidget(speaker_);
    icons->addWidget(mic_);
    row->addWidget(audio_, 0, Qt::AlignVCenter);

    stop_ = new RecordingStopButton;
    row->addWidget(stop_, 0, Qt::AlignVCenter);
    // Each press goes on as it is; the flow decides what a second one means.
    connect(stop_, &QAbstractButton::clicked, this, [onStop = std::move(onStop)] {
        if (onStop)
            onStop();
    });

    connect(&recorder_, &ScreenRecorder::recordingStateChanged, this, [this] { refresh(); });
    connect(&recorder_, &ScreenRecorder::elapsedSecondsChanged, this, [this] { refresh(); });
    refresh();
}

QString RecordingPillView::formattedTime(double elapsedSeconds) {
    // Also false for NaN.
    if (!(elapsedSeconds > 0.0))
        elapsedSeconds = 0.0;
    const auto total = static_cast<std::int64_t>(std::min(elapsedSeconds, longestShownSeconds));
    return QStringLiteral("%1:%2")
        .arg(total / 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString RecordingPillView::formattedTime() const {
    return formattedTime(recorder_.elapsedSeconds());
}

QStringList RecordingPillView::audioSymbols() const {
    QStringList symbols;
    if (audio_->isVisibleTo(this)) {
        for (const SymbolView* icon : {speaker_, mic_})
            if (icon->isVisibleTo(this))
                symbols << icon->symbolName();
    }
    return symbols;
}

void RecordingPillView::refresh() {
    badge_->setText(recorder_.activeFormat() == RecordingOutputFormat::gif ? QStringLiteral("GIF")
                                                                           : QStringLiteral("MP4"));
    time_->setText(formattedTime());
    const bool systemAudio = recorder_.activeSystemAudio();
    const bool microphone = recorder_.activeMicrophone();
    speaker_->setVisible(systemAudio);
    mic_->setVisible(microphone);
    audio_->setVisible(systemAudio || microphone);
    updateGeometry();
}

void RecordingPillView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF capsule = capsuleRect();
    paintCard(painter, capsule,
              CardStyle::filled(capsule.height() / 2.0, VantTheme::recordCrimson())
                  .withShadow(VantTheme::withAlpha(VantTheme::recordCrimson(), 0.35), 10.0, 4.0));
}

} // namespace vantorell
