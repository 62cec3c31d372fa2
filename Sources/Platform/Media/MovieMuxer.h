#pragma once

#include "Platform/Media/FFmpegHandles.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vantorell::platform {

// The MP4 container of a recording, shared by the encoder threads of its streams. It is written
// in fragments, so that a movie cut short by a crash plays up to its last fragment; once finished
// it is copied into a movie with one index (copyToPlainMovie). The first error of the movie, a
// write the disk refused or an encoder's, is remembered; from then on the movie counts as failed.
// A write the disk refused half way is taken back: the file ends at its last whole fragment, which
// plays.
class MovieMuxer {
public:
    // Returns 0 or an FFmpeg error.
    int open(const QString& path);
    AVFormatContext* context() const { return output_.get(); }
    // Whether streams must carry their parameter sets in the stream header (always so for MP4).
    bool wantsGlobalHeader() const;

    // Begins the file once every stream is added, and writes what waited for it.
    int writeHeader();
    // Writes `packet` (stamped in `timeBase`) to `stream`, interleaved with the other streams; a
    // packet written before the header waits in memory for it. Safe from any thread; returns 0 or
    // the error.
    int write(AVPacket* packet, AVRational timeBase, AVStream* stream);
    // Writes every packet `encoder` has ready to `stream`, using `packet` as scratch.
    int writeEncoded(AVCodecContext* encoder, AVPacket* packet, AVStream* stream);
    // Writes the index and closes the file; returns 0 or the first error met on the way.
    int finish();
    // Closes the file as it stands, without an index.
    void cancel();

    // Copies the streams of the movie at `from` (fragmented, and perhaps cut short) unchanged into
    // a movie with one index at `to`, leaving out a fragment that does not read whole. Returns 0
    // or an FFmpeg error; `videoPackets` gets the number of video packets copied.
    static int copyToPlainMovie(const QString& from, const QString& to, int* videoPackets = nullptr);

    // The movie ends at `time` (microseconds of the movie): packets shown after it are not written,
    // nor pictures earlier than one written already, nor pictures after one left out up to the
    // next key frame. An encoder that took pictures past the end before it was known hands them
    // out all the same.
    void endAt(int64_t time);

    bool failed() const { return failed_.load(); }
    // Fails the movie with `error` (an FFmpeg error), unless it failed already: the first error is
    // kept. Several threads write, and one whose write is refused because another's failed must
    // not pass off the refusal as the cause.
    void fail(int error);
    // The error the movie failed with, first of all; 0 while it has not. Set before failed() is.
    int error() const { return error_.load(); }

    // The longest stretch of the movie a fragment holds, in microseconds: what a kill may lose of
    // what reached the muxer.
    static constexpr int64_t fragmentDuration = 500'000;

private:
    struct WaitingPacket {
        ffmpeg::PacketPtr packet;
        AVRational timeBase;
        AVStream* stream;
    };
    // With the mutex held.
    int writeNow(AVPacket* packet, AVRational timeBase, AVStream* stream);

    // With the mutex held: after a write, the file holds whole fragments up to here.
    void noteWhole();
    // Cuts the file back to its last whole fragment, after a write that failed half way.
    void cutToWhole();

    ffmpeg::OutputContext output_;
    QString path_;
    // The bytes of the file that hold whole boxes, the header and fragments.
    int64_t whole_ = 0;
    std::mutex mutex_;
    bool headerWritten_ = false;
    std::vector<WaitingPacket> waiting_;
    // How much earlier than shown pictures are decoded, in microseconds (see writeHeader).
    int64_t lead_ = 0;
    // See endAt(); in microseconds of the movie.
    int64_t end_ = INT64_MAX;
    int64_t lastPicture_ = INT64_MIN;
    bool pictureLeftOut_ = false;
    std::atomic<bool> failed_ = false;
    std::atomic<int> error_ = 0;
};

} // namespace vantorell::platform
