#include "MonitorLayout.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <utility>

namespace vantorell::testing {

namespace {

QByteArray xrandr(const QProcessEnvironment& environment, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xrandr"), arguments);
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

int millimetres(int pixels) {
    return pixels * 254 / 960;
}

// Whatever order the server lists them in.
bool sameFrames(std::vector<QRect> seen, std::vector<QRect> wanted) {
    const auto readingOrder = [](const QRect& a, const QRect& b) {
        return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x());
    };
    std::sort(seen.begin(), seen.end(), readingOrder);
    std::sort(wanted.begin(), wanted.end(), readingOrder);
    return seen == wanted;
}

} // namespace

std::vector<QRect> monitorGrid(const QSize& size, int columns, int rows) {
    std::vector<QRect> frames;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            frames.emplace_back(QPoint(column * size.width(), row * size.height()), size);
    return frames;
}

bool setMonitors(const QProcessEnvironment& environment, const std::vector<QRect>& frames, QString& error) {
    const QByteArray outputs = xrandr(environment, {});
    const auto connected =
        QRegularExpression(QStringLiteral("(?:^|\\n)(\\S+) connected")).match(QString::fromLatin1(outputs));
    if (!connected.hasMatch() || frames.empty()) {
        error = QString::fromLatin1(outputs);
        return false;
    }
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const QRect& frame = frames[index];
        const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                     .arg(frame.width())
                                     .arg(millimetres(frame.width()))
                                     .arg(frame.height())
                                     .arg(millimetres(frame.height()))
                                     .arg(frame.x())
                                     .arg(frame.y());
        xrandr(environment, {QStringLiteral("--setmonitor"), QStringLiteral("screen%1").arg(index), geometry,
                             index == 0 ? connected.captured(1) : QStringLiteral("none")});
    }
    // "0: +*screen0 1920/508x1080/286+0+0  screen" and so on, one line per monitor.
    const QRegularExpression listed(QStringLiteral("(\\d+)/\\d+x(\\d+)/\\d+\\+(\\d+)\\+(\\d+)"));
    QElapsedTimer clock;
    clock.start();
    QByteArray monitors;
    while (clock.elapsed() < 10000) {
        monitors = xrandr(environment, {QStringLiteral("--listmonitors")});
        std::vector<QRect> seen;
        for (const QRegularExpressionMatch& match : listed.globalMatch(QString::fromLatin1(monitors)))
            seen.emplace_back(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
                              match.captured(2).toInt());
        if (sameFrames(seen, frames))
            return true;
        QThread::msleep(20);
    }
    error = QString::fromLatin1(monitors);
    return false;
}

} // namespace vantorell::testing
