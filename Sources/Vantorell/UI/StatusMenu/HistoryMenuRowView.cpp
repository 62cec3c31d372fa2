#include "Vantorell/UI/StatusMenu/HistoryMenuRowView.h"

#include "Vantorell/Commands/AppCommands.h"
#include "Vantorell/UI/Common/SoftShadow.h"
#include "Vantorell/UI/Common/SymbolIcon.h"
#include "Vantorell/UI/Common/ThemeFont.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vantorell {

namespace {

const QString subtitleSeparator = QStringLiteral("  \u2022  ");

// The 48 x 34 picture of the entry, cut to rounded corners; a click on it runs `onClick`.
class RowThumbnail : public QWidget {
public:
    RowThumbnail(std::optional<QImage> image, QString placeholder, std::function<void()> onClick,
                 QWidget* parent)
        : QWidget(parent), image_(std::move(image)), placeholder_(std::move(placeholder)),
          onClick_(std::move(onClick)) {
        setFixedSize(48, 34);
        setCursor(Qt::PointingHandCursor);
        if (!image_)
            setProperty("symbol", placeholder_);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick_();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(frame, 6, 6);
        painter.save();
        painter.setClipPath(clip);
        painter.fillRect(rect(), VantTheme::warmStoneCanvas());
        if (image_ && !image_->isNull()) {
            // Fill the whole frame keeping the aspect ratio; what overflows is cut off by the clip.
            const QSizeF scaled = QSizeF(image_->size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target((width() - scaled.width()) / 2.0, (height() - scaled.height()) / 2.0,
                                scaled.width(), scaled.height());
            painter.drawImage(target, *image_);
        } else {
            const QRectF symbolRect(QPointF(0, 0), QSizeF(15, 15));
            SymbolIcon::paint(painter, placeholder_, symbolRect.translated(rect().center() - QPointF(7, 7)),
                              VantTheme::inkSecondary());
        }
        painter.restore();
        painter.setPen(QPen(VantTheme::hairlineBorder(), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(clip);
    }

private:
    std::optional<QImage> image_;
    QString placeholder_;
    std::function<void()> onClick_;
};

// Title over "subtitle  •  age", each one line cut with "…"; the age is worked out at every paint.
class RowText : public QWidget {
public:
    RowText(const CaptureHistoryItem& item, QWidget* parent)
        : QWidget(parent), title_(item.title()), subtitle_(item.subtitle()), capturedAt_(item.capturedAt()),
          titleFont_(themeFont(12, FontWeight::Semibold)), subtitleFont_(themeFont(10.5)) {
        setMinimumWidth(112);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(titleFont_).height() + 2 + QFontMetrics(subtitleFont_).height());
    }

    QString subtitleText() const {
        return subtitle_ + subtitleSeparator + relativeTime(capturedAt_, QDateTime::currentDateTime());
    }
    QString displayedTitle() const { return oneLine(title_, titleFont_); }
    QSize sizeHint() const override { return QSize(112, height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int titleHeight = QFontMetrics(titleFont_).height();
        painter.setFont(titleFont_);
        painter.setPen(VantTheme::inkPrimary());
        painter.drawText(QRect(0, 0, width(), titleHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, displayedTitle());
        painter.setFont(subtitleFont_);
        painter.setPen(VantTheme::inkSecondary());
        painter.drawText(QRect(0, titleHeight + 2, width(), height() - titleHeight - 2),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         oneLine(subtitleText(), subtitleFont_));
    }

private:
    QString oneLine(QString text, const QFont& font) const {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return QFontMetrics(font).elidedText(text, Qt::ElideRight, width());
    }

    QString title_;
    QString subtitle_;
    QDateTime capturedAt_;
    QFont titleFont_;
    QFont subtitleFont_;
};

} // namespace

QString relativeTime(const QDateTime& capturedAt, const QDateTime& now) {
    // Whole seconds, cut toward zero.
    const qint64 seconds = capturedAt.msecsTo(now) / 1000;
    if (seconds < 60)
        return QStringLiteral("Just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("m ago");
    return QString::number(seconds / 3600) + QStringLiteral("h ago");
}

RowActionButton::RowActionButton(const QString& symbol, const QString& help, bool isAccent, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), isAccent_(isAccent) {
    setFixedSize(24, 24);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(help);
    setAccessibleName(help);
    setProperty("symbol", symbol);
    setCursor(Qt::PointingHandCursor);
}

void RowActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCard(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
              CardStyle::filled(6, isAccent_ ? VantTheme::warmGold() : VantTheme::alabasterElevated(),
                                isAccent_ ? VantTheme::withAlpha(VantTheme::warmGoldDeep(), 0.3)
                                          : VantTheme::hairlineBorder()));
    if (isDown())
        painter.setOpacity(0.6);
    const QRectF symbolRect(6.5, 6.5, 11, 11);
    SymbolIcon::paint(painter, symbol_, symbolRect, isAccent_ ? QColor(Qt::white) : VantTheme::inkPrimary());
}

HistoryMenuRowView::HistoryMenuRowView(CaptureHistoryItem item, std::function<void()> onCopy,
                                       std::function<void()> onAnnotate, std::function<void()> onPin,
                                       std::function<void(const QUrl&)> onReveal, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), onCopy_(std::move(onCopy)), onAnnotate_(std::move(onAnnotate)),
      onPin_(std::move(onPin)), onReveal_(std::move(onReveal)) {
    setFixedSize(rowWidth, rowHeight);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);

    const bool isRecording = item_.recordingURL().has_value();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(10);

    thumbnail_ = new RowThumbnail(
        item_.thumbnail(), isRecording ? QStringLiteral("video.fill") : QStringLiteral("photo"),
        [this] { thumbnailClicked(); }, this);
    layout->addWidget(thumbnail_);
    textColumn_ = new RowText(item_, this);
    layout->addWidget(textColumn_, 1);
    layout->addSpacing(4);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    const auto addButton = [&](const QString& symbol, const QString& help, bool isAccent,
                               void (HistoryMenuRowView::*run)()) {
        auto* button = new RowActionButton(symbol, help, isAccent, this);
        connect(button, &QAbstractButton::clicked, this, run);
        buttons->addWidget(button);
    };
    if (isRecording) {
        addButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy MP4 File"), false,
                  &HistoryMenuRowView::runCopy);
        addButton(QStringLiteral("folder"), QStringLiteral("Reveal in File Manager"), true,
                  &HistoryMenuRowView::runReveal);
    } else {
        addButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy to Clipboard"), false,
                  &HistoryMenuRowView::runCopy);
        addButton(QStringLiteral("pencil"), QStringLiteral("Open in Annotator"), true,
                  &HistoryMenuRowView::runAnnotate);
        addButton(QStringLiteral("pin"), QStringLiteral("Pin Floating"), false, &HistoryMenuRowView::runPin);
    }
    layout->addLayout(buttons);
}

HistoryMenuRowView* HistoryMenuRowView::withCommands(const CaptureHistoryItem& item,
                                                     QPointer<AppCommands> commands,
                                                     std::function<void(const QUrl&)> reveal,
                                                     std::function<void()> beforeAction, QWidget* parent) {
    const auto imageCommand = [commands, beforeAction, item](void (AppCommands::*method)(const QImage&)) {
        return [commands, beforeAction, item, method] {
            if (beforeAction)
                beforeAction();
            const std::optional<QImage> image = item.screenshotImage();
            if (image && commands)
                (commands.data()->*method)(*image);
        };
    };
    return new HistoryMenuRowView(
        item,
        [commands, beforeAction, item] {
            if (beforeAction)
                beforeAction();
            if (commands)
                commands->copyHistoryItem(item);
        },
        imageCommand(&AppCommands::openInAnnotator), imageCommand(&AppCommands::pinImage),
        [reveal = std::move(reveal), beforeAction](const QUrl& url) {
            if (beforeAction)
                beforeAction();
            if (reveal)
                reveal(url);
        },
        parent);
}

QString HistoryMenuRowView::subtitleText() const {
    return static_cast<RowText*>(textColumn_)->subtitleText();
}

QString HistoryMenuRowView::displayedTitle() const {
    return static_cast<RowText*>(textColumn_)->displayedTitle();
}

QList<RowActionButton*> HistoryMenuRowView::actionButtons() const {
    return findChildren<RowActionButton*>(QString(), Qt::FindDirectChildrenOnly);
}

QString HistoryMenuRowView::placeholderSymbol() const {
    return thumbnail_->property("symbol").toString();
}

// The callbacks may close or rebuild whatever holds this row, so each runs from a copy and
// nothing of the row is touched afterwards.
void HistoryMenuRowView::runCopy() {
    if (auto callback = onCopy_)
        callback();
}

void HistoryMenuRowView::runAnnotate() {
    if (auto callback = onAnnotate_)
        callback();
}

void HistoryMenuRowView::runPin() {
    if (auto callback = onPin_)
        callback();
}

void HistoryMenuRowView::runReveal() {
    const std::optional<QUrl> url = item_.recordingURL();
    if (auto callback = onReveal_; callback && url)
        callback(*url);
}

void HistoryMenuRowView::thumbnailClicked() {
    if (item_.recordingURL())
        runReveal();
    else
        runAnnotate();
}

void HistoryMenuRowView::enterEvent(QEnterEvent* event) {
    isHovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void HistoryMenuRowView::leaveEvent(QEvent* event) {
    isHovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void HistoryMenuRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 8, 8);
    painter.fillPath(background, isHovered_ ? VantTheme::withAlpha(VantTheme::warmGoldSoft(), 0.65)
                                            : VantTheme::alabasterSurface());
}

} // namespace vantorell
