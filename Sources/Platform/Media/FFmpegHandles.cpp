#include "Platform/Media/FFmpegHandles.h"

#include <QFile>

#include <mutex>

namespace vantorell::platform::ffmpeg {

OutputContext::~OutputContext() {
    close();
}

int OutputContext::open(const QString& path) {
    quietLogging();
    int result = avformat_alloc_output_context2(&context_, nullptr, "mp4", nullptr);
    if (result < 0)
        return result;
    const QByteArray name = QFile::encodeName(path);
    result = avio_open(&context_->pb, name.constData(), AVIO_FLAG_WRITE);
    return result < 0 ? result : 0;
}

int OutputContext::close() {
    if (!context_)
        return 0;
    int result = 0;
    if (context_->pb) {
        avio_flush(context_->pb);
        result = context_->pb->error;
        const int closed = avio_closep(&context_->pb);
        if (result == 0)
            result = closed;
    }
    avformat_free_context(context_);
    context_ = nullptr;
    return result;
}

QString describe(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

void quietLogging() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace vantorell::platform::ffmpeg
