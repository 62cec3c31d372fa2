#pragma once

#include <QImage>
#include <QJsonObject>
#include <QRect>
#include <QString>

#include <vector>

namespace vantorell::testing {

// What FFmpeg's ffprobe reads of a media file: its streams' codec, type, size and start time
// ("start_time", in seconds) and the file's duration, as ffprobe's JSON. Empty when ffprobe cannot read the
// file (yet).
QJsonObject probeMedia(const QString& path);

// The first stream of `type` ("video", "audio") in what probeMedia read; empty when there is none.
QJsonObject probedStream(const QJsonObject& probed, const QString& type);

// One time of `entry` ("frame=pts_time", "packet=pts_time", ...) for each frame or packet of a
// movie's first video stream, in seconds, in the order ffprobe lists them (for frames, the order
// they show in); NaN where ffprobe gives none. Empty when ffprobe cannot read the file.
std::vector<double> videoStreamTimes(const QString& path, const QString& entry);

// One picture of a movie's video stream: the moment it shows from, in seconds from the stream's
// start, and the part of it asked for.
struct MovieFrame {
    double time = 0.0;
    QImage picture;
};

// Every picture a movie's first video stream holds, in the order they show, each cut down to
// `area`: a movie that changes only when the screen did holds one picture per change, which
// stays until the next. Empty when FFmpeg cannot read the file.
std::vector<MovieFrame> movieFrames(const QString& path, const QRect& area);

} // namespace vantorell::testing
