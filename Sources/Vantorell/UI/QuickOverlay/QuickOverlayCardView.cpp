#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"

#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/QuickOverlay/DraggableThumbnailView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayActionButton.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayTimerModel.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vantorell {

namespace {

constexpr double kPreviewPadding = 10.0;
constexpr double kPreviewRadius = 10.0;
constexpr double kRowPadding = 10.0;
constexpr double kScreenshotSpacing = 5.0;
constexpr double kRecordingSpacing = 8.0;
constexpr double kTopBarPadding = 8.0;
constexpr double kDismissSide = 22.0;
// Room around the dismiss circle for its shadow.
constexpr int kDismissShadowRoom = 4;
constexpr double kPlaySymbolSide = 34.0;
constexpr double kHintInset = 7.0;
constexpr double kProgressAlpha = 0.65;

// The symbol's outline placed in a square of `side` centred on `centre`.
QPainterPath symbolShape(const QString& name, QPointF centre, double side) {
    const double scale = side / 24.0;
    QTransform transform;
    transform.translate(centre.x() - side / 2.0, centre.y() - side / 2.0);
    transform.scale(scale, scale);
    return transform.map(SymbolIcon::shape(name));
}

class PreviewDecoration : public QWidget {
public:
    PreviewDecoration(const QuickOverlayCardView& card, QWidget* parent) : QWidget(parent), card_(card) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool hovered = card_.isThumbnailHovered();
        if (isRecording(card_.payload()))
            paintPlaySymbol(painter);
        // Without a drag file the preview does not drag, so it does not offer to.
        if (card_.dragFileURL())
            paintHint(painter, hovered);
        paintOutline(painter, hovered);
        paintBadge(painter);
    }

private:
    void paintPlaySymbol(QPainter& painter) {
        const QPainterPath shape =
            symbolShape(QStringLiteral("play.circle.fill"), QRectF(rect()).center(), kPlaySymbolSide);
        paintSoftShadow(painter, shape, VantTheme::withAlpha(Qt::black, 0.32), 6.0, 0.0, 2.0);
        painter.fillPath(shape, VantTheme::alabasterElevated());
    }

    void paintHint(QPainter& painter, bool hovered) {
        const QFont font = themeFont(9.5, FontWeight::Semibold);
        const QFontMetricsF metrics(font);
        const QString text = QuickOverlayCardView::dragHintText();
        const double symbolSide = 9.5;
        const double contentWidth = symbolSide + 4.0 + metrics.horizontalAdvance(text);
        const double contentHeight = std::max(symbolSide, metrics.height());
        const QRectF plate(kHintInset, height() - kHintInset - (contentHeight + 6.0), contentWidth + 14.0,
                           contentHeight + 6.0);
        const QPainterPath path = capsulePath(plate);
        painter.fillPath(path, VantTheme::withAlpha(VantTheme::alabasterElevated(), hovered ? 0.96 : 0.86));
        painter.strokePath(path, QPen(hovered ? VantTheme::warmGold() : VantTheme::hairlineBorder(), 0.9));

        const double centreY = plate.center().y();
        SymbolIcon::paint(painter, QStringLiteral("hand.draw"),
                          QRectF(plate.left() + 7.0, centreY - symbolSide / 2.0, symbolSide, symbolSide),
                          VantTheme::inkPrimary());
        painter.setFont(font);
        painter.setPen(VantTheme::inkPrimary());
        painter.drawText(QRectF(plate.left() + 7.0 + symbolSide + 4.0, centreY - metrics.height() / 2.0,
                                metrics.horizontalAdvance(text) + 1.0, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }

    void paintOutline(QPainter& painter, bool hovered) {
        const double lineWidth = hovered ? 1.5 : 1.0;
        const double half = lineWidth / 2.0;
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kPreviewRadius - half,
                               kPreviewRadius - half);
        painter.strokePath(outline,
                           QPen(hovered ? VantTheme::warmGold() : VantTheme::hairlineBorder(), lineWidth));
    }

    void paintBadge(QPainter& painter) {
        const QFont font = themeFont(10.0, FontWeight::Semibold, FontDesign::Monospaced);
        const QFontMetricsF metrics(font);
        const QString text = card_.badgeText();
        const bool recording = isRecording(card_.payload());
        const double dot = recording ? 6.0 + 4.0 : 0.0;
        const double plateHeight = metrics.height() + 6.0;
        const QRectF plate(kTopBarPadding, kTopBarPadding + (kDismissSide - plateHeight) / 2.0,
                           dot + metrics.horizontalAdvance(text) + 14.0, plateHeight);
        const QPainterPath path = capsulePath(plate);
        painter.fillPath(path, VantTheme::withAlpha(VantTheme::alabasterElevated(), 0.94));
        painter.strokePath(path, QPen(VantTheme::hairlineBorder(), 0.75));
        double x = plate.left() + 7.0;
        if (recording) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(VantTheme::recordCrimson());
            painter.drawEllipse(QRectF(x, plate.center().y() - 3.0, 6.0, 6.0));
            x += dot;
        }
        painter.setFont(font);
        painter.setPen(VantTheme::inkPrimary());
        painter.drawText(
            QRectF(x, plate.top() + 3.0, metrics.horizontalAdvance(text) + 1.0, metrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }

    const QuickOverlayCardView& card_;
};

class DismissButton : public QAbstractButton {
public:
    explicit DismissButton(QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("Dismiss"));
        setAccessibleName(QStringLiteral("Dismiss"));
        setFixedSize(int(kDismissSide) + 2 * kDismissShadowRoom, int(kDismissSide) + 2 * kDismissShadowRoom);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(kDismissShadowRoom, kDismissShadowRoom, kDismissSide, kDismissSide);
        QPainterPath disc;
        disc.addEllipse(circle);
        paintSoftShadow(painter, disc, VantTheme::withAlpha(Qt::black, 0.12), 3.0, 0.0, 1.0);
        painter.fillPath(disc, VantTheme::withAlpha(VantTheme::alabasterElevated(), 0.95));
        QPainterPath ring;
        ring.addEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.strokePath(ring, QPen(VantTheme::hairlineBorder(), 1.0));
        SymbolIcon::paint(painter, QStringLiteral("xmark"),
                          QRectF(circle.center() - QPointF(5, 5), QSizeF(10, 10)), VantTheme::inkPrimary());
    }
};

} // namespace

// The preview's frame: the thumbnail, and over it the decoration and the dismiss button. Knows
// when the pointer is over it; entering a child does not count as leaving.
class QuickOverlayCardView::PreviewArea : public QWidget {
public:
    PreviewArea(QuickOverlayCardView& card, QWidget* parent) : QWidget(parent), card_(card) {}

    void arrange(DraggableThumbnailView* thumbnail, QWidget* decoration, QWidget* dismiss) {
        thumbnail_ = thumbnail;
        decoration_ = decoration;
        dismiss_ = dismiss;
        decoration_->raise();
        dismiss_->raise();
    }

protected:
    void enterEvent(QEnterEvent*) override { card_.setThumbnailHovered(true); }
    void leaveEvent(QEvent*) override { card_.setThumbnailHovered(false); }
    void resizeEvent(QResizeEvent*) override {
        thumbnail_->setGeometry(rect());
        decoration_->setGeometry(rect());
        dismiss_->move(width() - int(kTopBarPadding + kDismissSide) - kDismissShadowRoom,
                       int(kTopBarPadding) - kDismissShadowRoom);
    }

private:
    QuickOverlayCardView& card_;
    DraggableThumbnailView* thumbnail_ = nullptr;
    QWidget* decoration_ = nullptr;
    QWidget* dismiss_ = nullptr;
};

QuickOverlayCardView::QuickOverlayCardView(QuickOverlayPayload payload, std::optional<QUrl> dragFileURL,
                                           QuickOverlayTimerModel& timerModel, QuickOverlayActions actions,
                                           Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), payload_(std::move(payload)), dragFileURL_(std::move(dragFileURL)),
      timerModel_(&timerModel), actions_(std::move(actions)), scheduler_(scheduler) {
    setAttribute(Qt::WA_TranslucentBackground);

    previewArea_ = new PreviewArea(*this, this);
    thumbnail_ = new DraggableThumbnailView(previewArea_);
    thumbnail_->setCornerRadius(kPreviewRadius);
    thumbnail_->setPreviewImage(previewImage(payload_));
    thumbnail_->setDragFileURL(dragFileURL_);
    thumbnail_->setVideo(isRecording(payload_));
    thumbnail_->onSingleClick = [this] { clickPreview(); };
    thumbnail_->onDragStateChanged = [model = timerModel_](bool dragging) {
        if (model)
            model->setDragging(dragging);
    };
    connect(thumbnail_, &DraggableThumbnailView::dragEnded, this, &QuickOverlayCardView::dragEnded);
    auto* decoration = new PreviewDecoration(*this, previewArea_);
    auto* dismiss = new DismissButton(previewArea_);
    dismissButton_ = dismiss;
    connect(dismiss, &QAbstractButton::clicked, this, [this] {
        if (actions_.onDismiss)
            actions_.onDismiss();
    });
    previewArea_->arrange(thumbnail_, decoration, dismiss);

    buildButtons();

    connect(&timerModel, &QuickOverlayTimerModel::progressChanged, this, [this] { update(); });
    connect(&timerModel, &QuickOverlayTimerModel::isAutoDismissEnabledChanged, this, [this] {
        layoutContent();
        update();
    });
    layoutContent();
}

QuickOverlayCardView::~QuickOverlayCardView() = default;

void QuickOverlayCardView::setDragFileURL(std::optional<QUrl> url) {
    dragFileURL_ = std::move(url);
    thumbnail_->setDragFileURL(dragFileURL_);
    update();
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
}

void QuickOverlayCardView::buildButtons() {
    if (const auto* recording = std::get_if<QuickOverlayRecording>(&payload_)) {
        copyButton_ = new QuickOverlayActionButton(QStringLiteral("Copy File"), QStringLiteral("doc.on.doc"),
                                                   false, false, this);
        auto* reveal =
            new QuickOverlayActionButton(QStringLiteral("Reveal ") + displayName(recording->format),
                                         QStringLiteral("folder"), true, false, this);
        connect(reveal, &QAbstractButton::clicked, this, [this] { revealRecording(); });
        buttons_ = {copyButton_, reveal};
    } else {
        copyButton_ = new QuickOverlayActionButton(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"),
                                                   false, false, this);
        auto* annotate = new QuickOverlayActionButton(
            QStringLiteral("Annotate"), QStringLiteral("pencil.and.outline"), true, false, this);
        auto* pin =
            new QuickOverlayActionButton(QStringLiteral("Pin"), QStringLiteral("pin"), false, false, this);
        auto* askAI = new QuickOverlayActionButton(QStringLiteral("JSON / AI"), QStringLiteral("sparkles"),
                                                   false, false, this);
        saveButton_ = new QuickOverlayActionButton(
            QStringLiteral("Save"), QStringLiteral("square.and.arrow.down"), false, false, this);
        connect(annotate, &QAbstractButton::clicked, this, [this] {
            if (actions_.onAnnotate)
                actions_.onAnnotate();
        });
        connect(pin, &QAbstractButton::clicked, this, [this] {
            if (actions_.onPin)
                actions_.onPin();
        });
        connect(askAI, &QAbstractButton::clicked, this, [this] {
            if (actions_.onAskAI)
                actions_.onAskAI();
        });
        connect(saveButton_, &QAbstractButton::clicked, this, &QuickOverlayCardView::pressSave);
        buttons_ = {copyButton_, annotate, pin, askAI, saveButton_};
    }
    connect(copyButton_, &QAbstractButton::clicked, this, &QuickOverlayCardView::pressCopy);
}

QString QuickOverlayCardView::badgeText() const {
    return vantorell::badgeText(payload_);
}

QString QuickOverlayCardView::dragHintText() {
    return QStringLiteral("Drag into Slack, Mail, File Manager");
}

bool QuickOverlayCardView::isDragInFlight() const {
    return thumbnail_->isDragInFlight();
}

double QuickOverlayCardView::contentHeight() const {
    const double row = buttons_.empty() ? 0.0 : buttons_.front()->sizeHint().height();
    const bool bar = timerModel_ && timerModel_->isAutoDismissEnabled();
    return kPreviewPadding + previewHeight + kRowPadding + row + kRowPadding +
           (bar ? progressBarHeight : 0.0);
}

QRectF QuickOverlayCardView::cardRect() const {
    // The content keeps its own height and sits in the middle of the panel.
    const double height = contentHeight();
    return {margin, std::floor((this->height() - height) / 2.0), width() - 2.0 * margin, height};
}

QRectF QuickOverlayCardView::progressBarRect() const {
    if (!timerModel_ || !timerModel_->isAutoDismissEnabled())
        return {};
    const QRectF card = cardRect();
    const double progress = timerModel_->progress();
    const double fraction = std::isnan(progress) ? 1.0 : std::clamp(progress, 0.0, 1.0);
    return {card.left(), card.bottom() - progressBarHeight, card.width() * fraction, progressBarHeight};
}

void QuickOverlayCardView::layoutContent() {
    const QRectF card = cardRect();
    const int previewLeft = int(std::lround(card.left() + kPreviewPadding));
    const int previewTop = int(std::lround(card.top() + kPreviewPadding));
    const int innerWidth = int(std::lround(card.width() - 2.0 * kPreviewPadding));
    previewArea_->setGeometry(previewLeft, previewTop, innerWidth, int(previewHeight));

    const int count = int(buttons_.size());
    const int spacing = int(isRecording(payload_) ? kRecordingSpacing : kScreenshotSpacing);
    const int available = innerWidth - spacing * (count - 1);
    const int rowTop = previewTop + int(previewHeight) + int(kRowPadding);
    std::vector<int> needs;
    for (const QuickOverlayActionButton* button : buttons_)
        needs.push_back(button->sizeHint().width());
    const std::vector<int> widths = actionButtonWidths(needs, available);
    int x = previewLeft;
    for (int i = 0; i < count; ++i) {
        buttons_[size_t(i)]->setGeometry(x, rowTop, widths[size_t(i)],
                                         buttons_[size_t(i)]->sizeHint().height());
        x += widths[size_t(i)] + spacing;
    }
}

std::vector<int> QuickOverlayCardView::actionButtonWidths(const std::vector<int>& needs, int available) {
    // Equal shares, except that a button whose title needs more than a share gets what it needs
    // and the others share the rest. Pixels a division leaves go to the first shared buttons.
    std::vector<bool> takesNeed(needs.size(), false);
    int rest = available;
    int sharing = int(needs.size());
    for (bool changed = true; changed && sharing > 0;) {
        changed = false;
        const int share = rest / sharing;
        for (size_t i = 0; i < needs.size(); ++i) {
            if (takesNeed[i] || needs[i] <= share)
                continue;
            takesNeed[i] = true;
            changed = true;
            rest -= needs[i];
            --sharing;
        }
    }
    std::vector<int> widths(needs.size());
    int shared = 0;
    for (size_t i = 0; i < needs.size(); ++i) {
        if (takesNeed[i]) {
            widths[i] = needs[i];
            continue;
        }
        widths[i] = std::max(0, rest / sharing) + (shared < std::max(0, rest % sharing) ? 1 : 0);
        ++shared;
    }
    return widths;
}

void QuickOverlayCardView::resizeEvent(QResizeEvent*) {
    layoutContent();
}

void QuickOverlayCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(cardRect(), cornerRadius, cornerRadius);
    painter.fillPath(card, VantTheme::alabasterSurface());

    const QRectF bar = progressBarRect();
    if (!bar.isEmpty()) {
        // Clipped to the card, so the bar's ends follow its rounded bottom corners.
        painter.save();
        painter.setClipPath(card);
        painter.fillRect(bar, VantTheme::withAlpha(VantTheme::warmGold(), kProgressAlpha));
        painter.restore();
    }

    QPainterPath outline;
    outline.addRoundedRect(cardRect().adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    painter.strokePath(outline, QPen(VantTheme::hairlineBorder(), 1.0));
}

void QuickOverlayCardView::enterEvent(QEnterEvent*) {
    if (timerModel_)
        timerModel_->setHovered(true);
}

void QuickOverlayCardView::leaveEvent(QEvent*) {
    if (timerModel_)
        timerModel_->setHovered(false);
}

void QuickOverlayCardView::setThumbnailHovered(bool hovered) {
    isThumbnailHovered_ = hovered;
    previewArea_->update();
}

void QuickOverlayCardView::showFeedback() {
    if (copyButton_)
        copyButton_->setContent(copiedFeedback_         ? QStringLiteral("Copied")
                                : isRecording(payload_) ? QStringLiteral("Copy File")
                                                        : QStringLiteral("Copy"),
                                copiedFeedback_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"),
                                copiedFeedback_);
    if (saveButton_)
        saveButton_->setContent(savedFeedback_ ? QStringLiteral("Saved") : QStringLiteral("Save"),
                                savedFeedback_ ? QStringLiteral("checkmark")
                                               : QStringLiteral("square.and.arrow.down"),
                                savedFeedback_);
    layoutContent();
}

void QuickOverlayCardView::pressCopy() {
    const QPointer<QuickOverlayCardView> self(this);
    if (actions_.onCopy)
        actions_.onCopy();
    if (!self)
        return;
    copiedFeedback_ = true;
    showFeedback();
    // A recording's button keeps saying "Copied" until the card closes. Later presses do not
    // stretch the flash: it ends with the reset of the first.
    if (isRecording(payload_))
        return;
    scheduler_.after(feedbackDuration, [self] {
        if (!self)
            return;
        self->copiedFeedback_ = false;
        self->showFeedback();
    });
}

void QuickOverlayCardView::pressSave() {
    const QPointer<QuickOverlayCardView> self(this);
    const bool saved = actions_.onSave && actions_.onSave();
    if (!self || !saved)
        return;
    savedFeedback_ = true;
    showFeedback();
    scheduler_.after(feedbackDuration, [self] {
        if (!self)
            return;
        self->savedFeedback_ = false;
        self->showFeedback();
    });
}

void QuickOverlayCardView::revealRecording() {
    const auto* recording = std::get_if<QuickOverlayRecording>(&payload_);
    if (recording && actions_.onRevealFile)
        actions_.onRevealFile(recording->fileURL);
}

void QuickOverlayCardView::clickPreview() {
    if (isRecording(payload_))
        revealRecording();
    else if (actions_.onAnnotate)
        actions_.onAnnotate();
}

} // namespace vantorell
