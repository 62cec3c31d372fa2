#include "Vantorell/Services/Output/PresentedCapture.h"

#include "EventLoopWait.h"
#include "TestImages.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vantorell {
namespace {

// An encoder held at its start until released, so that the test decides what happens while the
// encoding runs. It hands out the application's own encoding of the image.
class HeldEncoder {
public:
    PresentedCapture::PngEncoder encoder() {
        return [this](const QImage& image) {
            {
                std::unique_lock lock(mutex_);
                started_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
            }
            return PresentedCapture::standardPngEncoder()(image);
        };
    }

    bool started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    // Releases the encoder from another thread once `asked` is set, that is once the test thread
    // is about to ask for the encoding and wait for it.
    std::thread releaseWhen(const std::atomic<bool>& asked) {
        return std::thread([this, &asked] {
            while (!asked.load())
                std::this_thread::yield();
            release();
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool released_ = false;
};

using testing::patterned;

class PresentedCaptureTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    PresentedCapture::DragFolder dragFolder() const {
        PresentedCapture::DragFolder folder;
        folder.path = home.filePath(QStringLiteral("Drag"));
        return folder;
    }

    QTemporaryDir home;
    HeldEncoder held;
    const QImage image = patterned(640, 360);
};

// Whatever the user does before the encoding is done waits for it and is served its very bytes:
// no second encoding, no file cut short.
TEST_F(PresentedCaptureTest, CopySaveAndTheDragFileBeforeTheEncodingEndsServeItsBytes) {
    const QString saveFolder = home.filePath(QStringLiteral("Captures"));
    QDir().mkpath(saveFolder);
    struct Step {
        const char* label;
        std::function<QByteArray(const PresentedCapture&)> ask;
    };
    const std::vector<Step> steps = {
        {"Copy",
         [](const PresentedCapture& capture) {
             EXPECT_TRUE(capture.copyToClipboard());
             return QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png"));
         }},
        {"Save",
         [&](const PresentedCapture& capture) {
             QFile file(capture
                            .save(QUrl::fromLocalFile(saveFolder), ExportFormat::png,
                                  QStringLiteral("Vantorell"), QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)))
                            .toLocalFile());
             return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
         }},
        {"drag file",
         [](const PresentedCapture& capture) {
             const std::optional<QUrl> file = capture.dragFile();
             QFile drag(file ? file->toLocalFile() : QString());
             return drag.open(QIODevice::ReadOnly) ? drag.readAll() : QByteArray();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        HeldEncoder encoder;
        const PresentedCapture capture(image, dragFolder(), encoder.encoder());
        ASSERT_TRUE(testing::waitUntil([&] { return encoder.started(); }));
        ASSERT_FALSE(capture.isEncoded());
        std::atomic<bool> asked = false;
        std::thread releaser = encoder.releaseWhen(asked);
        asked = true;
        const QByteArray served = step.ask(capture);
        releaser.join();
        EXPECT_EQ(served, capture.png());
        EXPECT_EQ(QImage::fromData(served, "PNG").convertToFormat(QImage::Format_RGB32), image);
    }
}

// A capture let go while its encoding runs (the card closed at once) waits for the worker, which
// holds copies of all it reads; the drag file it writes is whole or absent, and nothing is told
// to an object that is gone.
TEST_F(PresentedCaptureTest, ACaptureLetGoMidEncodingEndsCleanly) {
    auto capture = std::make_unique<PresentedCapture>(image, dragFolder(), held.encoder());
    bool told = false;
    QObject::connect(capture.get(), &PresentedCapture::dragFileReady, [&told] { told = true; });
    ASSERT_TRUE(testing::waitUntil([&] { return held.started(); }));
    std::atomic<bool> asked = false;
    std::thread releaser = held.releaseWhen(asked);
    asked = true;
    capture.reset();
    releaser.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(told);
    const QDir folder(dragFolder().path);
    for (const QString& name : folder.entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << "no temporary file is left";
        EXPECT_EQ(QImage(folder.filePath(name)).convertToFormat(QImage::Format_RGB32), image);
    }
}

// A copy does not wait for the encoding, and the clipboard goes on serving it once the capture is
// let go (its card closed): a paste gets the encoding's bytes and the TIFF of the same pixels.
TEST_F(PresentedCaptureTest, TheClipboardServesTheEncodingWithoutWaitingAndAfterTheCaptureIsGone) {
    auto capture = std::make_unique<PresentedCapture>(image, std::nullopt, held.encoder());
    ASSERT_TRUE(testing::waitUntil([&] { return held.started(); }));
    // A copy that waited for the encoding would wait forever: this lets it go on after a while,
    // and the test then fails below.
    std::atomic<bool> copied = false;
    std::thread safety([&] {
        for (int i = 0; i < 3000 && !copied.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        held.release();
    });
    EXPECT_TRUE(capture->copyToClipboard());
    copied = true;
    EXPECT_FALSE(capture->isEncoded()) << "the copy waited for the encoding";
    safety.join();
    const QByteArray png = capture->png();
    ASSERT_FALSE(png.isEmpty());
    capture.reset();

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data(QStringLiteral("image/png")), png);
    EXPECT_EQ(QImage::fromData(data->data(QStringLiteral("image/tiff")), "TIFF")
                  .convertToFormat(QImage::Format_RGB32),
              image);
}

} // namespace
} // namespace vantorell
