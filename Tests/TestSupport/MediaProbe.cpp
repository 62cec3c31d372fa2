#include "MediaProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>

#include <limits>

namespace vantorell::testing {

QJsonObject probeMedia(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_name,codec_type,width,height,start_time:format=duration"),
                   QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!ffprobe.waitForFinished(-1) || ffprobe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

QJsonObject probedStream(const QJsonObject& probed, const QString& type) {
    for (const QJsonValue& value : probed.value(QStringLiteral("streams")).toArray())
        if (value.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return value.toObject();
    return {};
}

std::vector<double> videoStreamTimes(const QString& path, const QString& entry) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("v:0"), QStringLiteral("-show_entries"), entry, QStringLiteral("-of"),
                   QStringLiteral("csv=p=0"), path});
    if (!ffprobe.waitForFinished(-1) || ffprobe.exitCode() != 0)
        return {};
    std::vector<double> times;
    for (const QByteArray& line : ffprobe.readAllStandardOutput().split('\n')) {
        // A frame with side data ends its line with an empty field for it ("0.000000,").
        const QByteArray field = line.split(',').front().trimmed();
        if (field.isEmpty())
            continue;
        bool ok = false;
        const double time = field.toDouble(&ok);
        times.push_back(ok ? time : std::numeric_limits<double>::quiet_NaN());
    }
    return times;
}

std::vector<MovieFrame> movieFrames(const QString& path, const QRect& area) {
    const std::vector<double> times =
        videoStreamTimes(path, QStringLiteral("frame=best_effort_timestamp_time"));
    if (times.empty())
        return {};

    // Every decoded picture as it is, none repeated or dropped to make a steady rate.
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
         QStringLiteral("0:v:0"), QStringLiteral("-vsync"), QStringLiteral("passthrough"),
         QStringLiteral("-vf"),
         QStringLiteral("crop=%1:%2:%3:%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
         QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
         QStringLiteral("rgb24"), QStringLiteral("-")});
    // QProcess keeps reading what is printed while it waits, so a long movie cannot fill the pipe;
    // the read is waited for to its end, however slowly a loaded machine decodes.
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0)
        return {};
    const QByteArray pixels = ffmpeg.readAllStandardOutput();
    const qsizetype frameBytes = qsizetype(area.width()) * area.height() * 3;
    if (frameBytes == 0 || pixels.size() != frameBytes * qsizetype(times.size()))
        return {};
    std::vector<MovieFrame> frames;
    for (qsizetype index = 0; index < qsizetype(times.size()); ++index) {
        const QImage picture(reinterpret_cast<const uchar*>(pixels.constData() + index * frameBytes),
                             area.width(), area.height(), area.width() * 3, QImage::Format_RGB888);
        frames.push_back({times[std::size_t(index)], picture.convertToFormat(QImage::Format_RGB32)});
    }
    return frames;
}

} // namespace vantorell::testing
