#pragma once

#include <QRect>
#include <QRectF>
#include <QWidget>

class QMenuBar;

namespace vantorell {

// An ordinary top-level window of the application that tells its owner when it closes, and is
// deleted once closed. It holds one content widget, under the application's menu bar when given.
class ClosingWindow : public QWidget {
    Q_OBJECT
public:
    ClosingWindow(const QString& title, Qt::WindowFlags flags, QWidget* content, QMenuBar* menuBar = nullptr);

    // The available geometry of the screen under the pointer, where a new window is placed.
    static QRectF visibleAreaUnderPointer();

    QWidget* content() const { return content_; }
    // The height of the menu bar above the content; 0 without one.
    int menuBarHeight() const;
    // Gives the window the content rectangle `area` (menu bar included): the content takes the
    // height left under the menu bar, its scrolled part absorbing any difference.
    void placeIn(const QRect& area);
    // Shows the window where it is, restored when minimised, in front and active.
    void bringForward();

signals:
    void willClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* content_;
};

} // namespace vantorell
