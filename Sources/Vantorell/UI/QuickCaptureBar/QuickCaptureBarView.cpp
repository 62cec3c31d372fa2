#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarView.h"

#include "Vantorell/Services/Recording/ScreenRecorder.h"
#include "Vantorell/UI/Common/BackgroundDrag.h"
#include "Vantorell/UI/Common/HairlineDivider.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/ThemedLabel.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/QuickCaptureBar/CaptureTile.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarPopovers.h"
#include "VantorellCore/History/CaptureHistoryStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vantorell {

namespace {

const QString idleRecordTileTitle = QStringLiteral("MP4 / GIF");
const QString historyTitle = QStringLiteral("History");
const QString recordingTitle = QStringLiteral("Stop Rec");

QString historyTileTitle(qsizetype count) {
    return count > 0 ? historyTitle + QStringLiteral(" (%1)").arg(count) : historyTitle;
}

// The gold badge with the viewfinder symbol.
class BrandBadge : public QWidget {
public:
    BrandBadge() { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF badge(3, 2, 30, 30);
        QPainterPath shape;
        shape.addRoundedRect(badge, 8, 8);
        QColor shadow = VantTheme::warmGoldDeep();
        shadow.setAlphaF(0.25f);
        paintSoftShadow(painter, shape, shadow, 3, 0, 1);
        QLinearGradient gradient(badge.topLeft(), badge.bottomRight());
        gradient.setColorAt(0, QColor::fromRgbF(0.965f, 0.835f, 0.42f));
        gradient.setColorAt(1, VantTheme::warmGold());
        painter.fillPath(shape, gradient);
        SymbolIcon::paint(painter, QStringLiteral("viewfinder"),
                          QRectF(badge.center() - QPointF(8, 8), QSizeF(16, 16)), VantTheme::inkPrimary());
    }
};

// A 24 x 24 round button with a symbol, without any look of its own for hover or press.
class RoundSymbolButton : public QAbstractButton {
public:
    RoundSymbolButton(const QString& symbol, double symbolSize, const QString& help)
        : symbol_(symbol), size_(symbolSize) {
        setFixedSize(24, 24);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(help);
        setAccessibleName(help);
        setProperty("symbol", symbol);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(VantTheme::hairlineBorder(), 1.0));
        painter.setBrush(VantTheme::alabasterElevated());
        painter.drawEllipse(circle);
        SymbolIcon::paint(painter, symbol_,
                          QRectF(circle.center() - QPointF(size_ / 2, size_ / 2), QSizeF(size_, size_)),
                          VantTheme::inkSecondary());
    }

private:
    QString symbol_;
    double size_;
};

QWidget* brandBlock() {
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(4, 0, 2, 0);
    layout->setSpacing(0);
    layout->addWidget(new BrandBadge, 0, Qt::AlignHCenter);
    QLabel* caption =
        themedLabel(QStringLiteral("Vantorell"), themeFont(9.5, FontWeight::Bold), VantTheme::inkSecondary());
    layout->addWidget(caption, 0, Qt::AlignHCenter);
    return block;
}

} // namespace

QuickCaptureBarView::QuickCaptureBarView(const CaptureHistoryStore& historyStore, ScreenRecorder* recorder,
                                         AppCommands& commands, std::function<void(const QUrl&)> reveal,
                                         std::function<void()> onClose, WindowSystem windowSystem,
                                         QWidget* parent)
    : QWidget(parent), historyStore_(historyStore), recorder_(recorder), commands_(&commands),
      reveal_(std::move(reveal)), onClose_(std::move(onClose)), windowSystem_(windowSystem) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The card moves with a drag on its background.
    BackgroundDrag::enable(this);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    card_ = new QWidget;
    outer->addWidget(card_, 0, Qt::AlignCenter);

    auto* stack = new QHBoxLayout(card_);
    stack->setContentsMargins(14, 10, 14, 10);
    stack->setSpacing(8);
    const auto addTile = [&](const QString& title, const QString& symbol, bool isPrimary,
                             const std::function<void()>& run) {
        auto* tile = new CaptureTile(title, symbol, isPrimary);
        connect(tile, &QAbstractButton::clicked, this, [run] {
            if (run)
                run();
        });
        stack->addWidget(tile, 0, Qt::AlignVCenter);
        return tile;
    };
    const auto command = [this](void (AppCommands::*method)()) {
        return [this, method] {
            if (commands_)
                (commands_.data()->*method)();
        };
    };

    stack->addWidget(brandBlock(), 0, Qt::AlignVCenter);
    stack->addWidget(hairlineDivider(Qt::Vertical, nullptr, 42), 0, Qt::AlignVCenter);
    addTile(QStringLiteral("Capture Area"), QStringLiteral("crop"), true, command(&AppCommands::captureArea));
    addTile(QStringLiteral("Window"), QStringLiteral("macwindow"), false,
            command(&AppCommands::captureWindow));
    addTile(QStringLiteral("Full Screen"), QStringLiteral("rectangle.inset.filled"), false,
            command(&AppCommands::captureFullScreen));
    addTile(QStringLiteral("Scrolling"), QStringLiteral("arrow.up.and.down.text.horizontal"), false,
            command(&AppCommands::startScrollingCapture));
    timerTile_ = addTile(QStringLiteral("3s / 5s Timer"), QStringLiteral("timer"), false,
                         [this] { toggleTimerPopover(); });
    stack->addWidget(hairlineDivider(Qt::Vertical, nullptr, 42), 0, Qt::AlignVCenter);
    addTile(QStringLiteral("OCR / QR"), QStringLiteral("text.viewfinder"), false,
            command(&AppCommands::captureOCR));
    recordTile_ = addTile(idleRecordTileTitle, QStringLiteral("video.fill"), false,
                          command(&AppCommands::toggleRecording));
    recordTile_->setReservedTitles({recordingTitle});
    stack->addWidget(hairlineDivider(Qt::Vertical, nullptr, 42), 0, Qt::AlignVCenter);
    historyTile_ = addTile(historyTitle, QStringLiteral("clock.arrow.circlepath"), false,
                           [this] { toggleHistoryPopover(); });
    historyTile_->setReservedTitles({historyTileTitle(historyStore_.maxItems())});
    addTile(QStringLiteral("Guide"), QStringLiteral("questionmark.circle"), false,
            command(&AppCommands::showQuickGuide));

    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(2, 0, 0, 0);
    columnLayout->setSpacing(5);
    preferencesButton_ =
        new RoundSymbolButton(QStringLiteral("gearshape"), 12.5, QStringLiteral("Preferences"));
    connect(preferencesButton_, &QAbstractButton::clicked, this, command(&AppCommands::showPreferences));
    hideButton_ = new RoundSymbolButton(
        QStringLiteral("xmark"), 10.5,
        QStringLiteral("Hide Quick-Capture Bar (Launch Vantorell again anytime to reopen)"));
    connect(hideButton_, &QAbstractButton::clicked, this, [this] {
        if (const auto close = onClose_)
            close();
    });
    columnLayout->addWidget(preferencesButton_);
    columnLayout->addWidget(hideButton_);
    stack->addWidget(column, 0, Qt::AlignVCenter);

    connect(&historyStore_, &CaptureHistoryStore::itemsChanged, this,
            &QuickCaptureBarView::updateHistoryTile);
    if (recorder_)
        connect(recorder_, &ScreenRecorder::recordingStateChanged, this,
                &QuickCaptureBarView::updateRecordTile);
    updateHistoryTile();
    updateRecordTile();
}

CaptureTile* QuickCaptureBarView::tile(const QString& initialTitle) const {
    if (initialTitle == idleRecordTileTitle)
        return recordTile_;
    if (initialTitle == historyTitle)
        return historyTile_;
    for (CaptureTile* candidate : tiles())
        if (candidate->title() == initialTitle)
            return candidate;
    return nullptr;
}

QList<CaptureTile*> QuickCaptureBarView::tiles() const {
    return card_->findChildren<CaptureTile*>(QString(), Qt::FindDirectChildrenOnly);
}

QRect QuickCaptureBarView::cardRect() const {
    return card_->geometry();
}

void QuickCaptureBarView::updateHistoryTile() {
    historyTile_->setTitle(historyTileTitle(historyStore_.items().size()));
}

void QuickCaptureBarView::updateRecordTile() {
    const bool isRecording = recorder_ && recorder_->isRecording();
    recordTile_->setSymbol(isRecording ? QStringLiteral("stop.circle.fill") : QStringLiteral("video.fill"));
    recordTile_->setTitle(isRecording ? recordingTitle : idleRecordTileTitle);
    recordTile_->setDanger(isRecording);
}

void QuickCaptureBarView::closePopover(QPointer<BarPopover>& popover) {
    if (popover)
        popover->hide();
}

void QuickCaptureBarView::toggleTimerPopover() {
    if (timerPopover_) {
        closePopover(timerPopover_);
        return;
    }
    QWidget* content = makeTimerPopoverContent([this](int seconds, bool fullScreen) {
        closePopover(timerPopover_);
        if (commands_)
            commands_->startTimedCapture(seconds, fullScreen);
    });
    auto* popover = new BarPopover(timerTile_, content, *windowSystem_.compositor);
    timerPopover_ = popover;
    timerTile_->setHighlighted(true);
    connect(popover, &BarPopover::closed, this, [this, popover] {
        if (timerPopover_ == popover)
            timerPopover_ = nullptr;
        timerTile_->setHighlighted(false);
        popover->deleteLater();
    });
    popover->popUp();
}

void QuickCaptureBarView::toggleHistoryPopover() {
    if (historyPopover_) {
        closePopover(historyPopover_);
        return;
    }
    auto* content = new HistoryPopoverContent(historyStore_, commands_.data(), reveal_,
                                              [this] { closePopover(historyPopover_); });
    auto* popover = new BarPopover(historyTile_, content, *windowSystem_.compositor);
    historyPopover_ = popover;
    historyTile_->setHighlighted(true);
    connect(content, &HistoryPopoverContent::contentSizeChanged, popover, &BarPopover::fitContent);
    connect(popover, &BarPopover::closed, this, [this, popover] {
        if (historyPopover_ == popover)
            historyPopover_ = nullptr;
        historyTile_->setHighlighted(false);
        popover->deleteLater();
    });
    popover->popUp();
}

void QuickCaptureBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCard(painter, QRectF(cardRect()),
              CardStyle::filled(16, VantTheme::alabasterSurface(), VantTheme::hairlineBorder(), 1.2)
                  .withShadow(QColor(0, 0, 0, int(255 * 0.18)), 20, 8));
}

} // namespace vantorell
