// Another application on a test X display: one window showing a QR code of the text given on its
// command line, with a line of plain text beside it, until it is closed.
//
// Usage: vantorell-qr-window <payload> <x> <y>
// Prints "ready" once the window is on screen.

#include "HelperCommandLine.h"
#include "ReadySignal.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>


namespace {

constexpr int moduleSize = 6;
constexpr int quietModules = 4;

class QrWindow : public QWidget {
public:
    explicit QrWindow(const QString& payload)
        : code_(ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                    .setMargin(0)
                    .encode(payload.toStdString(), 0, 0)) {
        const int side = (code_.width() + 2 * quietModules) * moduleSize;
        setFixedSize(side + 220, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        for (int y = 0; y < code_.height(); ++y)
            for (int x = 0; x < code_.width(); ++x)
                if (code_.get(x, y))
                    painter.fillRect((x + quietModules) * moduleSize, (y + quietModules) * moduleSize,
                                     moduleSize, moduleSize, Qt::black);
        // Text beside the code, which the code's payload wins over.
        painter.setPen(Qt::black);
        painter.drawText(QRect(height(), 0, width() - height(), height()), Qt::AlignCenter,
                         QStringLiteral("Scan me"));
    }

private:
    ZXing::BitMatrix code_;
};

} // namespace

int main(int argc, char** argv) {
    return runHelper(argc, argv, QStringLiteral("<payload> <x> <y>"), [](const HelperCommandLine& command) {
        auto window = std::make_unique<ReadyWhenPainted<QrWindow>>(command.text(1));
        window->move(command.point(2));
        return window;
    });
}
