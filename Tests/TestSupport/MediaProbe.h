#pragma once

#include <QJsonObject>
#include <QString>

namespace vantorell::testing {

// What FFmpeg's ffprobe reads of a media file: its streams' codec, type and size and the file's
// duration, as ffprobe's JSON. Empty when ffprobe cannot read the file (yet).
QJsonObject probeMedia(const QString& path);

// The first stream of `type` ("video", "audio") in what probeMedia read; empty when there is none.
QJsonObject probedStream(const QJsonObject& probed, const QString& type);

} // namespace vantorell::testing
