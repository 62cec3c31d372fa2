// Another application on a test X display: a window with a page far taller than itself in a
// scroll area, which the wheel scrolls 60 rows a notch (Qt's three lines of 20). Every band of two
// rows has its own colour blocks, so each row of the page can be told from every other. The page
// is also written to the PNG file named on the command line, as the truth a capture is held to.
//
// Usage: vantorell-scroll-page <page.png> <x> <y> <width> <height>
// Prints "ready" once the window is on screen.

#include "HelperCommandLine.h"
#include "ReadySignal.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScrollArea>


namespace {

constexpr int pageWidth = 480;
constexpr int pageHeight = 2400;
constexpr int blockWidth = 12;
constexpr int bandRows = 2;

QImage pageImage() {
    QImage page(pageWidth, pageHeight, QImage::Format_RGB32);
    QRandomGenerator random(2024);
    QPainter painter(&page);
    for (int y = 0; y < pageHeight; y += bandRows)
        for (int x = 0; x < pageWidth; x += blockWidth)
            painter.fillRect(x, y, blockWidth, bandRows, QColor::fromRgb(random.generate() | 0xff000000));
    return page;
}

} // namespace

int main(int argc, char** argv) {
    return runHelper(argc, argv, QStringLiteral("<page.png> <x> <y> <width> <height>"),
                     [](const HelperCommandLine& command) -> std::unique_ptr<QWidget> {
                         const QImage page = pageImage();
                         QSaveFile file(command.text(1));
                         if (!file.open(QIODevice::WriteOnly) || !page.save(&file, "PNG") || !file.commit())
                             return nullptr;
                         auto* label = new ReadyWhenPainted<QLabel>;
                         label->setPixmap(QPixmap::fromImage(page));
                         label->setFixedSize(page.size());
                         auto area = std::make_unique<QScrollArea>();
                         area->setFrameShape(QFrame::NoFrame);
                         area->setWidget(label);
                         area->setGeometry(command.rect(2));
                         return area;
                     });
}
