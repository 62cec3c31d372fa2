#include "Vantorell/Services/Recording/GIFFrameCollector.h"

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using platform::FrameStatus;
using platform::VideoFrame;

TEST(GIFFrameCollectorTest, KeepsTheFirst360CompleteFramesCompactAndExpandsThemAgain) {
    GIFFrameCollector collector;
    QImage noise(220, 124, QImage::Format_RGB32);
    for (int i = 0; i <= GIFFrameCollector::maxFrames; ++i) {
        noise.fill(QColor::fromHsv(i % 360, 255, 255));
        noise.setPixel(i % noise.width(), 5, qRgb(1, 2, 3));
        EXPECT_EQ(collector.stream(VideoFrame{noise, i * 1000, FrameStatus::complete}),
                  i < GIFFrameCollector::maxFrames)
            << "frame " << i;
        // Frames that are not complete are never counted.
        for (FrameStatus status : {FrameStatus::idle, FrameStatus::blank, FrameStatus::started})
            EXPECT_FALSE(collector.stream(VideoFrame{noise, i * 1000, status}));
    }
    EXPECT_EQ(collector.frameCount(), GIFFrameCollector::maxFrames);
    // Flat screen content takes a small part of its raw size.
    EXPECT_LT(collector.heldBytes(), qsizetype(GIFFrameCollector::maxFrames) * noise.sizeInBytes() / 10);

    const std::vector<GIFFrameCollector::Frame> frames = collector.takeFrames();
    ASSERT_EQ(frames.size(), std::size_t(GIFFrameCollector::maxFrames));
    EXPECT_EQ(collector.frameCount(), 0);
    const QImage last = frames.back().expanded();
    ASSERT_EQ(last.size(), noise.size());
    EXPECT_EQ(last.pixel(0, 0), QColor::fromHsv(359, 255, 255).rgb());
    EXPECT_EQ(last.pixel(359 % noise.width(), 5), qRgb(1, 2, 3));
}

TEST(GIFFrameCollectorTest, TakesFramesOfOtherFormatsAsOpaquePixels) {
    GIFFrameCollector collector;
    QImage argb(10, 8, QImage::Format_ARGB32_Premultiplied);
    argb.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(collector.stream(VideoFrame{argb, 0, FrameStatus::complete}));
    const QImage back = collector.takeFrames().front().expanded();
    EXPECT_EQ(back.format(), QImage::Format_RGB32);
    EXPECT_EQ(back.pixel(3, 3), qRgb(10, 200, 30));
}

TEST(GIFFrameCollectorTest, DamagedFramesExpandToNothing) {
    GIFFrameCollector collector;
    QImage frame(64, 40, QImage::Format_RGB32);
    frame.fill(qRgb(30, 60, 90));
    frame.setPixel(7, 9, qRgb(200, 100, 0));
    ASSERT_TRUE(collector.stream(VideoFrame{frame, 0, FrameStatus::complete}));
    const GIFFrameCollector::Frame kept = collector.takeFrames().front();
    ASSERT_EQ(kept.expanded(), frame);

    struct Case {
        const char* name;
        GIFFrameCollector::Frame frame;
    };
    // The stream ends in the checksum of the pixels.
    QByteArray flipped = kept.compressedPixels;
    flipped[flipped.size() - 1] = char(flipped[flipped.size() - 1] ^ 0x5a);
    const Case cases[] = {
        {"cut short", {kept.size, kept.compressedPixels.left(kept.compressedPixels.size() / 2)}},
        {"checksum that does not match", {kept.size, flipped}},
        {"more pixels than the size holds", {QSize(64, 39), kept.compressedPixels}},
        {"fewer pixels than the size needs", {QSize(64, 41), kept.compressedPixels}},
        {"nothing kept", {kept.size, QByteArray()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.frame.expanded().isNull());
    }
}

} // namespace
} // namespace vantorell
