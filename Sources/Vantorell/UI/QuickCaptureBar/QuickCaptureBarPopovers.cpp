#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarPopovers.h"

#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/HairlineDivider.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/ThemedLabel.h"
#include "Vantorell/UI/Common/TranslucencyFallback.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/StatusMenu/HistoryMenuRowView.h"
#include "VantorellCore/History/CaptureHistoryStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace vantorell {

namespace {

// Room around the body for its shadow, and the height of the point under it.
constexpr int popoverShadowMargin = 6;
constexpr int pointHeight = 7;
constexpr int timerWidth = 248;
constexpr int historyWidth = 332;

} // namespace

BarPopover::BarPopover(QWidget* anchor, QWidget* content, platform::CompositorWatch& compositor)
    : QWidget(anchor), anchor_(anchor), content_(content) {
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(popoverShadowMargin, popoverShadowMargin, popoverShadowMargin,
                               popoverShadowMargin + pointHeight);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
    TranslucencyFallback::attach(this, compositor, TranslucencyFallback::Painting::itself);
}

void BarPopover::popUp() {
    fitContent();
    show();
}

void BarPopover::fitContent() {
    adjustSize();
    if (!anchor_)
        return;
    const QPoint anchorTop = anchor_->mapToGlobal(QPoint(anchor_->width() / 2, 0));
    move(anchorTop.x() - width() / 2, anchorTop.y() - height());
}

void BarPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(popoverShadowMargin, popoverShadowMargin,
                                                -popoverShadowMargin, -popoverShadowMargin - pointHeight);
    const bool flat = TranslucencyFallback::paintsFlat(painter);
    QPainterPath shape;
    shape.addRoundedRect(body, flat ? 0 : 10, flat ? 0 : 10);
    QPainterPath point;
    const double midX = body.center().x();
    point.moveTo(midX - pointHeight, body.bottom() - 1);
    point.lineTo(midX, body.bottom() + pointHeight);
    point.lineTo(midX + pointHeight, body.bottom() - 1);
    point.closeSubpath();
    shape = shape.united(point);
    if (!flat)
        paintSoftShadow(painter, shape, QColor(0, 0, 0, 40), 6, 0, 2);
    painter.fillPath(shape, VantTheme::alabasterSurface());
    painter.setPen(QPen(VantTheme::hairlineBorder(), 1.0));
    painter.drawPath(shape);
}

void BarPopover::mousePressEvent(QMouseEvent* event) {
    // A click on the tile that opened the popover closes it; replaying that click to the tile
    // would open the popover again at once.
    if (!rect().contains(event->position().toPoint()) && anchor_) {
        const QPoint onAnchor = anchor_->mapFromGlobal(event->globalPosition().toPoint());
        if (anchor_->rect().contains(onAnchor))
            setAttribute(Qt::WA_NoMouseReplay);
    }
    QWidget::mousePressEvent(event);
}

void BarPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit closed();
}

QWidget* makeTimerPopoverContent(std::function<void(int seconds, bool fullScreen)> choose) {
    auto* content = new QWidget;
    content->setFixedWidth(timerWidth);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);
    layout->addWidget(themedLabel(QStringLiteral("Timed Delayed Capture"), themeFont(12.5, FontWeight::Bold),
                                  VantTheme::inkPrimary()));
    QLabel* description =
        themedLabel(QStringLiteral("Gives you time to open menus or hover tooltips before snapping."),
                    themeFont(11), VantTheme::inkSecondary());
    description->setWordWrap(true);
    description->setObjectName(QStringLiteral("description"));
    layout->addWidget(description);
    layout->addWidget(hairlineDivider(Qt::Horizontal, nullptr));

    struct Choice {
        const char* title;
        DaylightButton::Kind kind;
        int seconds;
        bool fullScreen;
    };
    static constexpr Choice choices[] = {
        {"Area in 3s", DaylightButton::Kind::Primary, 3, false},
        {"Area in 5s", DaylightButton::Kind::Secondary, 5, false},
        {"Full Screen 3s", DaylightButton::Kind::Secondary, 3, true},
        {"Full Screen 5s", DaylightButton::Kind::Secondary, 5, true},
    };
    QHBoxLayout* row = nullptr;
    for (std::size_t index = 0; index < std::size(choices); ++index) {
        if (index % 2 == 0) {
            row = new QHBoxLayout;
            row->setSpacing(8);
            layout->addLayout(row);
        }
        const Choice& choice = choices[index];
        auto* button = new DaylightButton(choice.kind, QString::fromLatin1(choice.title));
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [choose, choice] { choose(choice.seconds, choice.fullScreen); });
        row->addWidget(button);
    }
    // Align the rows to the leading edge like the texts above them.
    for (int index = 0; index < layout->count(); ++index)
        if (auto* rowLayout = qobject_cast<QHBoxLayout*>(layout->itemAt(index)->layout()))
            rowLayout->addStretch(1);
    return content;
}

HistoryPopoverContent::HistoryPopoverContent(const CaptureHistoryStore& store, AppCommands* commands,
                                             std::function<void(const QUrl&)> reveal,
                                             std::function<void()> beforeRowAction)
    : store_(store), commands_(commands), reveal_(std::move(reveal)),
      beforeRowAction_(std::move(beforeRowAction)) {
    setFixedWidth(historyWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(12, 12, 12, 0);
    header_ = themedLabel(QString(), themeFont(12.5, FontWeight::Bold), VantTheme::inkPrimary());
    headerRow->addWidget(header_);
    headerRow->addStretch(1);
    clearButton_ = new DaylightButton(DaylightButton::Kind::Secondary, QStringLiteral("Clear"));
    connect(clearButton_, &QAbstractButton::clicked, this, [this] {
        // The popover stays open; the store's change rebuilds the list, and this button is only
        // hidden, never deleted, while its own click runs.
        if (commands_)
            commands_->clearHistory();
    });
    headerRow->addWidget(clearButton_);
    layout->addLayout(headerRow);
    layout->addWidget(hairlineDivider(Qt::Horizontal, nullptr));

    list_ = new QScrollArea;
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    layout->addWidget(list_);

    emptyState_ = new QWidget;
    emptyState_->setMinimumHeight(90);
    auto* emptyLayout = new QVBoxLayout(emptyState_);
    emptyLayout->setContentsMargins(0, 0, 0, 12);
    emptyLayout->setSpacing(6);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(new SymbolView(QStringLiteral("photo.on.rectangle.angled"),
                                          VantTheme::withAlpha(VantTheme::inkSecondary(), 0.6), 24),
                           0, Qt::AlignHCenter);
    emptyLayout->addWidget(themedLabel(QStringLiteral("No captures yet this session"),
                                       themeFont(12, FontWeight::Medium), VantTheme::inkSecondary()),
                           0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    layout->addWidget(emptyState_);

    connect(&store_, &CaptureHistoryStore::itemsChanged, this, &HistoryPopoverContent::rebuild);
    rebuild();
}

QString HistoryPopoverContent::headerText() const {
    return header_->text();
}

bool HistoryPopoverContent::showsClearButton() const {
    return !clearButton_->isHidden();
}

bool HistoryPopoverContent::showsEmptyState() const {
    return !emptyState_->isHidden();
}

QList<HistoryMenuRowView*> HistoryPopoverContent::rows() const {
    return rowsHolder_ ? rowsHolder_->findChildren<HistoryMenuRowView*>() : QList<HistoryMenuRowView*>{};
}

void HistoryPopoverContent::rebuild() {
    const QList<CaptureHistoryItem>& items = store_.items();
    header_->setText(QStringLiteral("Recent Captures (%1/15)").arg(items.size()));
    clearButton_->setVisible(!items.isEmpty());

    if (QWidget* old = list_->takeWidget()) {
        // A row's own click may be what changed the history.
        old->hide();
        old->deleteLater();
    }
    rowsHolder_ = nullptr;
    list_->setVisible(!items.isEmpty());
    emptyState_->setVisible(items.isEmpty());
    if (!items.isEmpty()) {
        rowsHolder_ = new QWidget;
        rowsHolder_->setAutoFillBackground(false);
        auto* rowsLayout = new QVBoxLayout(rowsHolder_);
        rowsLayout->setContentsMargins(0, 4, 0, 4);
        rowsLayout->setSpacing(2);
        for (const CaptureHistoryItem& item : items) {
            // The popover closes before any row's command.
            auto* row = HistoryMenuRowView::withCommands(item, commands_, reveal_, beforeRowAction_);
            rowsLayout->addWidget(row, 0, Qt::AlignHCenter);
        }
        list_->setWidget(rowsHolder_);
        const int count = int(items.size());
        const int contentHeight = count * HistoryMenuRowView::rowHeight + (count - 1) * 2 + 8;
        list_->setFixedHeight(std::min(contentHeight, listMaxHeight));
    }
    emit contentSizeChanged();
}

} // namespace vantorell
