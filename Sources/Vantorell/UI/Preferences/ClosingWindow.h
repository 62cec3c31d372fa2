#pragma once

#include <QWidget>

class QMenuBar;

namespace vantorell {

// An ordinary top-level window of the application that tells its owner when it closes, and is
// deleted once closed. It holds one content widget, under the application's menu bar when given.
class ClosingWindow : public QWidget {
    Q_OBJECT
public:
    ClosingWindow(Qt::WindowFlags flags, QWidget* content, QMenuBar* menuBar = nullptr);

    QWidget* content() const { return content_; }

signals:
    void willClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* content_;
};

} // namespace vantorell
