#pragma once

#include "VantorellCore/History/CaptureHistoryItem.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vantorell {

class AppCommands;

// How long ago `capturedAt` was, seen at `now`: "Just now" under a minute (also for a time in
// the future), then whole minutes ("5m ago") and whole hours ("48h ago"), never a larger unit.
QString relativeTime(const QDateTime& capturedAt, const QDateTime& now);

// One small square button of a history row: a symbol on a rounded plate, gold when it is the
// row's main action.
class RowActionButton : public QAbstractButton {
    Q_OBJECT
public:
    RowActionButton(const QString& symbol, const QString& help, bool isAccent, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    bool isAccent() const { return isAccent_; }
    QSize sizeHint() const override { return QSize(24, 24); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    bool isAccent_;
};

// One entry of the capture history as a 316 x 48 row: thumbnail, title, "size  •  age" and the
// buttons that fit the entry. The row acts only through the callbacks it is given; it keeps its own
// copy of the entry, so it stays valid whatever happens to the history meanwhile.
class HistoryMenuRowView : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowWidth = 316;
    static constexpr int rowHeight = 48;

    HistoryMenuRowView(CaptureHistoryItem item, std::function<void()> onCopy,
                       std::function<void()> onAnnotate, std::function<void()> onPin,
                       std::function<void(const QUrl&)> onReveal, QWidget* parent = nullptr);
    // The row as the status menu and the bar's history list show it. Each button first runs
    // `beforeAction` (which closes what holds the row), then the entry's command while `commands`
    // exists: annotate and pin act on a screenshot's image, reveal hands the recording's file to
    // `reveal`. Every callback holds its own copy of the entry.
    static HistoryMenuRowView* withCommands(const CaptureHistoryItem& item, QPointer<AppCommands> commands,
                                            std::function<void(const QUrl&)> reveal,
                                            std::function<void()> beforeAction, QWidget* parent = nullptr);

    const CaptureHistoryItem& item() const { return item_; }
    bool isHovered() const { return isHovered_; }
    // The second line as it reads now.
    QString subtitleText() const;
    // The title as drawn in the width it has.
    QString displayedTitle() const;
    QList<RowActionButton*> actionButtons() const;
    // The thumbnail frame; a click on it annotates a screenshot or reveals a recording.
    QWidget* thumbnailView() const { return thumbnail_; }
    // The symbol drawn in place of a missing thumbnail; empty when there is a thumbnail.
    QString placeholderSymbol() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void runCopy();
    void runAnnotate();
    void runPin();
    void runReveal();
    void thumbnailClicked();

    CaptureHistoryItem item_;
    std::function<void()> onCopy_;
    std::function<void()> onAnnotate_;
    std::function<void()> onPin_;
    std::function<void(const QUrl&)> onReveal_;
    bool isHovered_ = false;
    QWidget* thumbnail_ = nullptr;
    QWidget* textColumn_ = nullptr;
};

} // namespace vantorell
