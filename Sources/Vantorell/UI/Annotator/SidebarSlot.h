#pragma once

#include <QWidget>

#include <chrono>

class QPropertyAnimation;

namespace vantorell {

// Holds a side panel at its full width and clips it, so that animating the slot's width slides the
// panel in from the window's right edge and out to it. A companion (the divider before it) is
// shown and hidden with the slot.
class SidebarSlot : public QWidget {
    Q_OBJECT
public:
    SidebarSlot(int panelWidth, QWidget* companion, QWidget* parent = nullptr);

    // Puts `content` (owned from now on) in place of the current panel.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Opens or closes the slot over `duration` with an ease-in-out curve; a slide under way turns
    // around from where it is. Starts hidden.
    void slide(bool open, std::chrono::milliseconds duration);
    bool isOpen() const { return open_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The panel's width: the one it was given, and its scroll bar's when that shows.
    int panelWidth() const;
    void place();

    int panelWidth_;
    QWidget* companion_;
    QWidget* content_ = nullptr;
    QPropertyAnimation* animation_;
    bool open_ = false;
};

} // namespace vantorell
