#include "Platform/X11/X11ImageGrabber.h"

#include "EventLoopWait.h"
#include "Platform/X11/X11Connection.h"
#include "X11TestClient.h"
#include "XvfbServer.h"

#include <QElapsedTimer>

#include <set>

#include <gtest/gtest.h>

namespace vantorell::platform {
namespace {

class X11ImageGrabberTest : public ::testing::Test {
protected:
    X11ImageGrabberTest() : xvfb(QStringLiteral("1440x900x24"), {}) {}

    void SetUp() override {
        ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
        connection = X11Connection::open(xvfb.displayName());
        ASSERT_TRUE(connection);
        grabber = std::make_unique<X11ImageGrabber>(connection);
        ASSERT_TRUE(grabber->usesSharedMemory());
        client = std::make_unique<testing::X11TestClient>(xvfb.displayName());
        ASSERT_TRUE(client->isConnected());
    }

    QImage grabScreen(const QRect& area = QRect(0, 0, 1440, 900)) {
        return grabber->grab(connection->root(), area, connection->screen()->root_depth);
    }

    // Covers the screen with a new window of `colour`.
    void paint(QRgb colour) {
        client->createWindow(
            {QRect(0, 0, 1440, 900), colour, 4242, QByteArray("paint\0Paint\0", 12), "Paint"});
        client->sync();
    }

    // Every pixel of `image` is `colour`, with its fourth byte opaque as the format promises.
    static ::testing::AssertionResult allPixels(const QImage& image, QRgb colour) {
        for (int y = 0; y < image.height(); y += 7) {
            const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); x += 5) {
                if (row[x] != (0xff000000u | colour))
                    return ::testing::AssertionFailure()
                           << std::hex << row[x] << " at " << std::dec << x << "," << y;
            }
        }
        return ::testing::AssertionSuccess();
    }

    // The first pixel of every memory page of `image` is `colour`: a page written by anyone but
    // the server after the grab shows there first.
    static ::testing::AssertionResult everyPageStart(const QImage& image, QRgb colour) {
        const auto* pixels = reinterpret_cast<const quint32*>(image.constBits());
        const qsizetype count = qsizetype(image.height()) * image.bytesPerLine() / 4;
        for (qsizetype i = 0; i < count; i += 4096 / 4) {
            if (pixels[i] != (0xff000000u | colour))
                return ::testing::AssertionFailure()
                       << std::hex << pixels[i] << " at pixel " << std::dec << i;
        }
        return ::testing::AssertionSuccess();
    }

    testing::XvfbServer xvfb;
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<X11ImageGrabber> grabber;
    std::unique_ptr<testing::X11TestClient> client;
};

// A large grab lives in the memory the server wrote it into; a second grab while the first image
// lives must not write into that memory, and memory that came back is used again.
TEST_F(X11ImageGrabberTest, AGrabWhileAnEarlierImageLivesLeavesThatImageAlone) {
    paint(0xff0000);
    QImage first = grabScreen();
    paint(0x0000ff);
    const QImage second = grabScreen();
    ASSERT_EQ(first.size(), QSize(1440, 900));
    EXPECT_TRUE(allPixels(first, 0xff0000));
    EXPECT_TRUE(allPixels(second, 0x0000ff));
    EXPECT_NE(first.constBits(), second.constBits());

    const uchar* firstMemory = first.constBits();
    first = QImage();
    paint(0x00ff00);
    const QImage third = grabScreen();
    EXPECT_TRUE(allPixels(third, 0x00ff00));
    EXPECT_TRUE(allPixels(second, 0x0000ff));
    EXPECT_EQ(third.constBits(), firstMemory) << "the memory given back is taken again";

    // A copy that is drawn on leaves the grab as it was.
    QImage drawnOn = third;
    drawnOn.fill(Qt::white);
    EXPECT_TRUE(allPixels(third, 0x00ff00));
}

// A stream copies its frames out and gives them back; a consumer that falls behind holds many at
// once (an encoder's queue). Once it lets them go, as many later frames go into their memory, not
// into fresh memory that faults in page by page.
TEST_F(X11ImageGrabberTest, FramesGivenBackAreCopiedIntoAgainAsManyAsTheConsumerHeld) {
    grabber->setHandsOver(false);
    constexpr int kHeld = 20;
    std::vector<QImage> held;
    std::set<const uchar*> memory;
    for (int i = 0; i < kHeld; ++i) {
        paint(i % 2 ? 0x0000ff : 0xff0000);
        held.push_back(grabScreen());
        grabber->recycle(held.back());
        memory.insert(held.back().constBits());
    }
    ASSERT_EQ(memory.size(), std::size_t(kHeld));
    EXPECT_TRUE(allPixels(held.front(), 0xff0000));
    held.clear();

    for (int i = 0; i < kHeld; ++i) {
        paint(0x00ff00);
        held.push_back(grabScreen());
        grabber->recycle(held.back());
        EXPECT_TRUE(memory.count(held.back().constBits())) << i;
        EXPECT_TRUE(allPixels(held.back(), 0x00ff00)) << i;
    }
}

// Small grabs are copied out, so they hold no memory of the server's; images of every size stay
// whole after the grabber is gone.
TEST_F(X11ImageGrabberTest, ImagesOfEverySizeOutliveTheGrabber) {
    paint(0x336699);
    const QImage small = grabScreen(QRect(10, 20, 30, 40));
    const QImage smallAgain = grabScreen(QRect(10, 20, 30, 40));
    const QImage large = grabScreen(QRect(0, 0, 800, 600));
    paint(0x996633);
    const QImage larger = grabScreen();
    grabber.reset();
    EXPECT_EQ(small.size(), QSize(30, 40));
    EXPECT_TRUE(allPixels(small, 0x336699));
    EXPECT_TRUE(allPixels(smallAgain, 0x336699));
    EXPECT_NE(small.constBits(), smallAgain.constBits());
    EXPECT_TRUE(allPixels(large, 0x336699));
    EXPECT_TRUE(allPixels(larger, 0x996633));
}

// While a grab's image lives, a spare segment is made ready for the next grab of that size (the
// server's and our mapping of it done ahead); the grab that takes it gets the screen as it is
// then, none of the warm-up's own writes.
TEST_F(X11ImageGrabberTest, TheSpareMadeReadyAheadServesTheNextGrabWhole) {
    paint(0xff0000);
    const QImage first = grabScreen();
    ASSERT_TRUE(testing::waitUntil([&] { return grabber->spareSegments() == 1; }));
    paint(0x00ff00);
    const QImage second = grabScreen();
    EXPECT_EQ(grabber->spareSegments(), 0u) << "the grab took the spare";
    EXPECT_TRUE(allPixels(second, 0x00ff00));
    EXPECT_TRUE(everyPageStart(second, 0x00ff00));
    EXPECT_TRUE(allPixels(first, 0xff0000));
    EXPECT_TRUE(everyPageStart(first, 0xff0000));
    EXPECT_NE(first.constBits(), second.constBits());
}

// A grabber gone before the spare it asked for is made: its images stay whole and the warm-up
// finds nothing to do.
TEST_F(X11ImageGrabberTest, AGrabberGoneBeforeItsSpareIsMadeLeavesItsImagesWhole) {
    paint(0x336699);
    const QImage image = grabScreen();
    grabber.reset();
    QElapsedTimer clock;
    clock.start();
    testing::waitUntil([&] { return clock.elapsed() > 2 * X11ImageGrabber::warmUpDelayMilliseconds; });
    EXPECT_TRUE(allPixels(image, 0x336699));
    EXPECT_TRUE(everyPageStart(image, 0x336699));
}

} // namespace
} // namespace vantorell::platform
