#include "Vantorell/UI/WindowPicker/WindowPickerOverlayView.h"

#include "Vantorell/Services/Capture/PickableWindow.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/OverlaySession/SelectionOverlayBar.h"
#include "Vantorell/UI/WindowPicker/WindowPickerState.h"
#include "VantorellCore/Support/CombiningMarks.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantorell {

namespace {

constexpr double cardSpacing = 3.0;
constexpr double cardPaddingH = 14.0;
constexpr double cardPaddingV = 9.0;
constexpr double titleMaxWidth = 280.0;

} // namespace

struct WindowPickerOverlayView::CardLayout {
    struct Line {
        QString text;
        QFont font;
        QColor colour;
    };
    std::vector<Line> lines;
    QRectF rect;
};

WindowPickerOverlayView::WindowPickerOverlayView(QScreen* screen, WindowPickerState& state,
                                                 bool showInstructions, std::function<void()> onClick,
                                                 std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), screen_(screen), screenSize_(screen->geometry().size()),
      screenOrigin_(screen->geometry().topLeft()), state_(state), shownWindow_(state.hoveredWindow()),
      onClick_(std::move(onClick)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFixedSize(screenSize_.toSize());
    // The hover is announced on every pointer move; a full-screen repaint is due only when it changes.
    connect(&state, &WindowPickerState::hoveredWindowChanged, this, [this] {
        if (state_.hoveredWindow() == shownWindow_)
            return;
        shownWindow_ = state_.hoveredWindow();
        update();
    });
    if (!showInstructions)
        return;
    bar_ = new SelectionOverlayBar(new SymbolView(QStringLiteral("macwindow"), VantTheme::warmGoldDeep(), 16),
                                   QStringLiteral("Click any window to capture  \u2022  ESC to cancel"),
                                   nullptr, std::move(onCancel), this);
    bar_->placeAtTopOf(this);
}

void WindowPickerOverlayView::setBackdrop(const QImage& backdrop) {
    backdrop_ = backdrop;
    setAttribute(Qt::WA_OpaquePaintEvent, !backdrop_.isNull());
    update();
}

std::optional<QRectF> WindowPickerOverlayView::localHighlightRect() const {
    const std::optional<PickableWindow>& window = state_.hoveredWindow();
    if (!window || !window->frame.intersects(QRectF(screenOrigin_, screenSize_)))
        return std::nullopt;
    return window->frame.translated(-screenOrigin_);
}

QString WindowPickerOverlayView::sizeText(const PickableWindow& window) {
    return QStringLiteral("%1 \u00d7 %2")
        .arg(qint64(std::trunc(window.frame.width())))
        .arg(qint64(std::trunc(window.frame.height())));
}

QPointF WindowPickerOverlayView::cardCentre(const QRectF& highlight, const QSizeF& screenSize) {
    const QPointF centre = highlight.center();
    return {std::min(screenSize.width() - 120.0, std::max(120.0, centre.x())),
            std::min(screenSize.height() - 80.0, std::max(80.0, centre.y()))};
}

std::optional<WindowPickerOverlayView::CardLayout> WindowPickerOverlayView::cardLayout() const {
    const std::optional<QRectF> highlight = localHighlightRect();
    const std::optional<PickableWindow>& window = state_.hoveredWindow();
    if (!highlight || !window)
        return std::nullopt;
    CardLayout layout;
    // Both names come from the windows' own applications: a flood of combining marks would hold
    // every paint while the picker follows the pointer.
    layout.lines.push_back({withCombiningMarksCapped(window->appName), themeFont(13.5, FontWeight::Bold),
                            VantTheme::inkPrimary()});
    if (!window->title.isEmpty()) {
        const QFont font = themeFont(11.5, FontWeight::Medium);
        layout.lines.push_back({QFontMetricsF(font).elidedText(withCombiningMarksCapped(window->title),
                                                               Qt::ElideRight, titleMaxWidth),
                                font, VantTheme::inkSecondary()});
    }
    layout.lines.push_back({sizeText(*window), themeFont(10.5, FontWeight::Semibold, FontDesign::Monospaced),
                            VantTheme::warmGoldDeep()});
    double width = 0;
    double height = cardSpacing * double(layout.lines.size() - 1);
    for (const CardLayout::Line& line : layout.lines) {
        const QFontMetricsF metrics(line.font);
        width = std::max(width, metrics.horizontalAdvance(line.text));
        height += metrics.height();
    }
    const QSizeF size(width + 2 * cardPaddingH, height + 2 * cardPaddingV);
    const QPointF centre = cardCentre(*highlight, screenSize_);
    layout.rect = QRectF(centre - QPointF(size.width() / 2.0, size.height() / 2.0), size);
    return layout;
}

QStringList WindowPickerOverlayView::cardLines() const {
    QStringList lines;
    if (const auto layout = cardLayout())
        for (const CardLayout::Line& line : layout->lines)
            lines << line.text;
    return lines;
}

std::optional<QRectF> WindowPickerOverlayView::cardRect() const {
    if (const auto layout = cardLayout())
        return layout->rect;
    return std::nullopt;
}

void WindowPickerOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!backdrop_.isNull())
        painter.drawImage(QRectF(QPointF(0, 0), screenSize_), backdrop_);
    painter.fillRect(rect(), VantTheme::shade(0.14));
    const std::optional<CardLayout> card = cardLayout();
    if (!card)
        return;

    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath highlight;
    highlight.addRoundedRect(*localHighlightRect(), 10.0, 10.0);
    QColor fill = VantTheme::warmGold();
    fill.setAlphaF(0.16f);
    painter.fillPath(highlight, fill);
    painter.strokePath(highlight, QPen(VantTheme::warmGold(), 3.0));

    paintCard(painter, card->rect, CardStyle::overlayLabel(10.0, 1.5, 12.0, 4.0));
    double y = card->rect.top() + cardPaddingV;
    for (const CardLayout::Line& line : card->lines) {
        const QFontMetricsF metrics(line.font);
        painter.setFont(line.font);
        painter.setPen(line.colour);
        painter.drawText(QRectF(card->rect.left(), y, card->rect.width(), metrics.height()),
                         Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, line.text);
        y += metrics.height() + cardSpacing;
    }
}

void WindowPickerOverlayView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    // A press on the instruction pill's background reaches here through the pill; its release
    // must come here too, wherever the pointer goes meanwhile.
    grabMouse();
}

void WindowPickerOverlayView::hideEvent(QHideEvent* event) {
    if (mouseGrabber() == this)
        releaseMouse();
    QWidget::hideEvent(event);
}

void WindowPickerOverlayView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    releaseMouse();
    pressed_ = false;
    if (onClick_)
        onClick_();
}

} // namespace vantorell
