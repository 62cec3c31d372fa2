#pragma once

#include "Vantorell/Commands/AppCommands.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vantorell {

namespace platform {
class CompositorWatch;
} // namespace platform

class CaptureHistoryStore;
class DaylightButton;
class HistoryMenuRowView;

// A small light card that pops up above a tile of the bar, with its point on the tile's top edge.
// It closes on a click outside it; a click on its own tile only closes it (the tile does not
// receive that click and open it again).
class BarPopover : public QWidget {
    Q_OBJECT
public:
    BarPopover(QWidget* anchor, QWidget* content, platform::CompositorWatch& compositor);

    QWidget* content() const { return content_; }
    // Sizes the popover to its content and shows it above the anchor.
    void popUp();
    // Follows a change in the content's size, keeping the point on the anchor.
    void fitContent();

signals:
    // Hidden, whoever closed it.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> anchor_;
    QWidget* content_;
};

// "Timed Delayed Capture" with its four choices. `choose` gets the seconds and whether the whole
// screen is meant.
QWidget* makeTimerPopoverContent(std::function<void(int seconds, bool fullScreen)> choose);

// The recent captures with a "Clear" button, following the history while it is shown.
class HistoryPopoverContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int listMaxHeight = 340;

    // Rows and "Clear" give `commands`' commands while they exist (none when null); `reveal` shows
    // a recording in the file manager. `beforeRowAction` runs before any row's command (it closes
    // the popover).
    HistoryPopoverContent(const CaptureHistoryStore& store, AppCommands* commands,
                          std::function<void(const QUrl&)> reveal, std::function<void()> beforeRowAction);

    QString headerText() const;
    bool showsClearButton() const;
    bool showsEmptyState() const;
    DaylightButton* clearButton() const { return clearButton_; }
    QScrollArea* list() const { return list_; }
    QList<HistoryMenuRowView*> rows() const;

signals:
    void contentSizeChanged();

private:
    void rebuild();

    const CaptureHistoryStore& store_;
    QPointer<AppCommands> commands_;
    std::function<void(const QUrl&)> reveal_;
    std::function<void()> beforeRowAction_;
    QLabel* header_;
    DaylightButton* clearButton_;
    QScrollArea* list_;
    QWidget* emptyState_;
    QWidget* rowsHolder_ = nullptr;
};

} // namespace vantorell
