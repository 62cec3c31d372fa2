#include "Vantorell/UI/AreaSelection/RecordOptionsBar.h"

#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "VantorellCore/Preferences/AppPreferences.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace vantorell {

namespace {

constexpr double chipSymbolSize = 10.5;
constexpr double chipSpacing = 4.0;
constexpr double chipPaddingH = 8.0;
constexpr double chipPaddingV = 5.0;
constexpr double formatPaddingH = 9.0;
constexpr double formatPaddingV = 4.0;

// The format buttons side by side on a stone capsule.
class FormatSegment : public QWidget {
public:
    explicit FormatSegment(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        auto* row = new QHBoxLayout(this);
        row->setSpacing(2);
        row->setContentsMargins(2, 2, 2, 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = capsulePath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.fillPath(shape, VantTheme::warmStoneCanvas());
        painter.strokePath(shape, QPen(VantTheme::hairlineBorder(), 1.0));
    }
};

QString audioSymbol(bool on) {
    return on ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.slash");
}

QString micSymbol(bool on) {
    return on ? QStringLiteral("mic.fill") : QStringLiteral("mic.slash");
}

} // namespace

RecordToggleChip::RecordToggleChip(const QString& label, const QString& symbol, bool active, QWidget* parent)
    : QAbstractButton(parent), label_(label), symbol_(symbol), active_(active) {
    setFont(themeFont(11, FontWeight::Semibold));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(label);
}

void RecordToggleChip::setState(const QString& symbol, bool active) {
    if (symbol == symbol_ && active == active_)
        return;
    symbol_ = symbol;
    active_ = active;
    update();
}

QSize RecordToggleChip::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double width = chipSymbolSize + chipSpacing + metrics.horizontalAdvance(label_) + 2 * chipPaddingH;
    const double height = std::max(chipSymbolSize, metrics.height()) + 2 * chipPaddingV;
    return QSize(int(std::ceil(width)) + 2, int(std::ceil(height)) + 2);
}

void RecordToggleChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QPainterPath shape = capsulePath(body);
    painter.fillPath(shape, active_ ? VantTheme::warmGoldSoft() : VantTheme::alabasterElevated());
    painter.strokePath(shape, QPen(active_ ? VantTheme::warmGold() : VantTheme::hairlineBorder(), 1.0));

    const QColor ink = active_ ? VantTheme::warmGoldDeep() : VantTheme::inkSecondary();
    const QRectF content = body.adjusted(chipPaddingH, chipPaddingV, -chipPaddingH, -chipPaddingV);
    const QRectF symbolRect(content.left(), content.center().y() - chipSymbolSize / 2.0, chipSymbolSize,
                            chipSymbolSize);
    SymbolIcon::paint(painter, symbol_, symbolRect, ink);
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(content.adjusted(chipSymbolSize + chipSpacing, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label_);
}

RecordFormatButton::RecordFormatButton(RecordingOutputFormat format, QWidget* parent)
    : QAbstractButton(parent), format_(format) {
    setFont(themeFont(11, FontWeight::Bold));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(rawValue(format));
    setAccessibleName(displayName(format));
}

void RecordFormatButton::setCurrent(bool current) {
    if (current == current_)
        return;
    current_ = current;
    update();
}

QSize RecordFormatButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(displayName(format_)) + 2 * formatPaddingH)),
                 int(std::ceil(metrics.height() + 2 * formatPaddingV)));
}

void RecordFormatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (current_)
        painter.fillPath(capsulePath(QRectF(rect())), VantTheme::warmGold());
    painter.setFont(font());
    painter.setPen(current_ ? QColor(Qt::white) : VantTheme::inkPrimary());
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, displayName(format_));
}

RecordOptionsBar::RecordOptionsBar(AppPreferences& preferences, std::function<void()> onFullScreenRecord,
                                   QWidget* parent)
    : QWidget(parent), preferences_(&preferences) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    row->setContentsMargins(0, 0, 0, 0);

    segment_ = new FormatSegment(this);
    mp4_ = new RecordFormatButton(RecordingOutputFormat::mp4, segment_);
    gif_ = new RecordFormatButton(RecordingOutputFormat::gif, segment_);
    for (RecordFormatButton* button : {mp4_, gif_}) {
        segment_->layout()->addWidget(button);
        // Choosing the current format writes it again, so the settings' observers hear of it.
        connect(button, &QAbstractButton::clicked, this, [this, format = button->format()] {
            if (preferences_)
                preferences_->setRecordingFormat(format);
        });
    }
    row->addWidget(segment_, 0, Qt::AlignVCenter);

    const auto flip = [this](AppPreferences::Setting setting) {
        return [this, setting] {
            if (preferences_)
                preferences_->flip(setting);
        };
    };
    audio_ = recordToggleChip(QStringLiteral("Audio"), audioSymbol(preferences.recordSystemAudio()),
                              preferences.recordSystemAudio(),
                              flip(AppPreferences::Setting::recordSystemAudio), this);
    mic_ = recordToggleChip(QStringLiteral("Mic"), micSymbol(preferences.recordMicrophone()),
                            preferences.recordMicrophone(), flip(AppPreferences::Setting::recordMicrophone),
                            this);
    clicks_ = recordToggleChip(QStringLiteral("Clicks"), QStringLiteral("cursorarrow.click.2"),
                               preferences.recordClickHighlights(),
                               flip(AppPreferences::Setting::recordClickHighlights), this);
    keys_ =
        recordToggleChip(QStringLiteral("Keys"), QStringLiteral("keyboard"), preferences.recordKeystrokeHUD(),
                         flip(AppPreferences::Setting::recordKeystrokeHUD), this);
    for (QWidget* chip : {audio_, mic_, clicks_, keys_})
        row->addWidget(chip, 0, Qt::AlignVCenter);
    // The audio chips keep their room while hidden, so that switching the format leaves the bar
    // as wide as it was and every chip, the format's first, where the pointer found it.
    for (QWidget* chip : {audio_, mic_}) {
        QSizePolicy policy = chip->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        chip->setSizePolicy(policy);
    }

    fullScreen_ =
        new DaylightButton(DaylightButton::Kind::Primary, QStringLiteral("Record Full Screen"), this);
    connect(fullScreen_, &QAbstractButton::clicked, this,
            [onFullScreenRecord = std::move(onFullScreenRecord)] {
                if (onFullScreenRecord)
                    onFullScreenRecord();
            });
    row->addWidget(fullScreen_, 0, Qt::AlignVCenter);

    for (auto changed :
         {&AppPreferences::recordingFormatChanged, &AppPreferences::recordSystemAudioChanged,
          &AppPreferences::recordMicrophoneChanged, &AppPreferences::recordClickHighlightsChanged,
          &AppPreferences::recordKeystrokeHUDChanged})
        connect(&preferences, changed, this, &RecordOptionsBar::refresh);
    refresh();
}

RecordToggleChip* RecordOptionsBar::recordToggleChip(const QString& label, const QString& symbol, bool active,
                                                     std::function<void()> action, QWidget* parent) {
    auto* chip = new RecordToggleChip(label, symbol, active, parent);
    connect(chip, &QAbstractButton::clicked, chip, [action = std::move(action)] {
        if (action)
            action();
    });
    return chip;
}

RecordFormatButton* RecordOptionsBar::formatButton(RecordingOutputFormat format) const {
    return format == RecordingOutputFormat::mp4 ? mp4_ : gif_;
}

void RecordOptionsBar::refresh() {
    if (!preferences_)
        return;
    const AppPreferences& preferences = *preferences_;
    const RecordingOutputFormat format = preferences.recordingFormat();
    mp4_->setCurrent(format == RecordingOutputFormat::mp4);
    gif_->setCurrent(format == RecordingOutputFormat::gif);
    // GIF has no sound: the audio options leave the bar, their room kept.
    const bool isMP4 = format == RecordingOutputFormat::mp4;
    audio_->setVisible(isMP4);
    mic_->setVisible(isMP4);
    audio_->setState(audioSymbol(preferences.recordSystemAudio()), preferences.recordSystemAudio());
    mic_->setState(micSymbol(preferences.recordMicrophone()), preferences.recordMicrophone());
    clicks_->setState(clicks_->symbol(), preferences.recordClickHighlights());
    keys_->setState(keys_->symbol(), preferences.recordKeystrokeHUD());
}

} // namespace vantorell
