#pragma once

#include <QPointF>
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
    // Puts the window's top-left corner at `origin`, rounded to whole pixels.
    void placeAt(const QPointF& origin);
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
