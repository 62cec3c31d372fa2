#include "Platform/X11/X11FrameMemory.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace vantorell::platform {
namespace {

const QSize kScreen(640, 480);

// Waits, up to ten seconds, until `done` holds: the blocks are written on a thread of their own.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000)
            return false;
        QThread::msleep(5);
    }
    return true;
}

class X11FrameMemoryTest : public ::testing::Test {
protected:
    void prepare(std::size_t count) {
        memory.prepare(kScreen, count);
        ASSERT_TRUE(waitFor([&] { return memory.freeBlocks() >= count; }))
            << memory.freeBlocks() << " blocks written of " << count;
    }

    X11FrameMemory memory;
};

// A frame's block is nobody else's while the frame, or any copy of it, lives: a consumer that
// holds frames (the encoder's queue) would otherwise see a later grab written over its pictures.
TEST_F(X11FrameMemoryTest, ABlockServesOneFrameAtATimeUntilEveryCopyIsGone) {
    ASSERT_NO_FATAL_FAILURE(prepare(2));
    QImage first = memory.take(kScreen);
    ASSERT_FALSE(first.isNull());
    first.fill(Qt::red);
    QImage copy = first;
    QImage second = memory.take(kScreen);
    ASSERT_FALSE(second.isNull());
    second.fill(Qt::blue);
    EXPECT_NE(first.constBits(), second.constBits());
    EXPECT_TRUE(memory.take(kScreen).isNull()) << "a third frame found a block while both are held";
    EXPECT_TRUE(memory.exhaustedFor(kScreen));
    EXPECT_EQ(copy.pixel(10, 10), QColor(Qt::red).rgb()) << "the held frame was written over";

    // The frame goes, its copy stays: the block is still taken.
    const uchar* firstPixels = first.constBits();
    first = QImage();
    EXPECT_TRUE(memory.take(kScreen).isNull());
    EXPECT_EQ(memory.freeBlocks(), 0u);

    // The last copy goes: the block serves the next frame, as memory written before.
    QImage copyOfCopy = copy;
    copy = QImage();
    EXPECT_TRUE(memory.take(kScreen).isNull()) << "the block went back while a copy still held it";
    copyOfCopy = QImage();
    EXPECT_FALSE(memory.exhaustedFor(kScreen));
    const QImage again = memory.take(kScreen);
    ASSERT_FALSE(again.isNull());
    EXPECT_EQ(again.constBits(), firstPixels);
}

// A frame written into its block stays in it: writing through the image never makes it copy itself
// into memory met for the first time, which is what the blocks are there to spare.
TEST_F(X11FrameMemoryTest, AFrameIsWrittenInItsBlockWithoutACopy) {
    ASSERT_NO_FATAL_FAILURE(prepare(2));
    struct Case {
        const char* name;
        QSize size;
    };
    const Case cases[] = {{"the screen's size", kScreen}, {"a smaller area", QSize(300, 100)}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QImage frame = memory.take(test.size);
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame.size(), test.size);
        EXPECT_EQ(frame.format(), QImage::Format_RGB32);
        const uchar* before = frame.constBits();
        frame.bits()[0] = 0x7f;
        frame.fill(Qt::green);
        EXPECT_EQ(frame.constBits(), before);
        EXPECT_EQ(frame.pixel(test.size.width() - 1, test.size.height() - 1), QColor(Qt::green).rgb());
    }
}

// Blocks too small for a size neither serve it nor count as spent for it; a size no block was
// written for is not exhausted (a grab then meets new memory, as it must).
TEST_F(X11FrameMemoryTest, OnlyBlocksLargeEnoughServeASize) {
    EXPECT_FALSE(memory.exhaustedFor(kScreen)) << "nothing written, nothing to wait for";
    EXPECT_TRUE(memory.take(kScreen).isNull());
    ASSERT_NO_FATAL_FAILURE(prepare(2));
    const QSize larger(kScreen.width() * 2, kScreen.height());
    EXPECT_TRUE(memory.take(larger).isNull());
    EXPECT_FALSE(memory.exhaustedFor(larger));
}

// Between recordings only part of the memory stays; blocks a frame still holds stay whatever the
// bound, and the next prepare writes again what is missing, counting the held ones.
TEST_F(X11FrameMemoryTest, TrimLetsFreeBlocksGoAndKeepsHeldOnes) {
    ASSERT_NO_FATAL_FAILURE(prepare(4));
    const QImage held = memory.take(kScreen);
    ASSERT_FALSE(held.isNull());
    memory.trim(0);
    EXPECT_EQ(memory.freeBlocks(), 0u);
    EXPECT_TRUE(memory.exhaustedFor(kScreen)) << "the held block was let go";
    memory.prepare(kScreen, 3);
    EXPECT_TRUE(waitFor([&] { return memory.freeBlocks() == 2; })) << memory.freeBlocks() << " free blocks";
}

} // namespace
} // namespace vantorell::platform
