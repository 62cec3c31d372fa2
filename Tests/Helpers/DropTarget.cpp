// Another application on a test X display: one window that takes dropped files. It writes the
// addresses of the files of the first drop, one a line, into the file named on its command line and quits.
//
// Usage: vantorell-drop-target <output file> <x> <y> <width> <height>
// Prints "ready" once the window is on screen.

#include "HelperCommandLine.h"
#include "ReadySignal.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>


namespace {

const QString uriList = QStringLiteral("text/uri-list");

class DropWindow : public QWidget {
public:
    explicit DropWindow(QString output) : output_(std::move(output)) { setAcceptDrops(true); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(90, 160, 90)); }

    void dragEnterEvent(QDragEnterEvent* event) override { acceptFiles(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { acceptFiles(event); }

    void dropEvent(QDropEvent* event) override {
        if (!event->mimeData()->hasFormat(uriList))
            return;
        QSaveFile file(output_);
        if (file.open(QIODevice::WriteOnly)) {
            for (const QUrl& url : event->mimeData()->urls())
                file.write(url.toEncoded() + '\n');
            file.commit();
        }
        event->setDropAction(Qt::CopyAction);
        event->accept();
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    static void acceptFiles(QDropEvent* event) {
        if (event->mimeData()->hasFormat(uriList) && (event->possibleActions() & Qt::CopyAction)) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        }
    }

    QString output_;
};

} // namespace

int main(int argc, char** argv) {
    return runHelper(argc, argv, QStringLiteral("<output> <x> <y> <width> <height>"),
                     [](const HelperCommandLine& command) {
                         auto window = std::make_unique<ReadyWhenPainted<DropWindow>>(command.text(1));
                         window->setGeometry(command.rect(2));
                         return window;
                     });
}
