#include "UI/UiTestSupport.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayDragFile.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vantorell {
namespace {

mode_t modeOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

class QuickOverlayDragFileTest : public ::testing::Test {
protected:
    QuickOverlayDragFileTest() {
        folder.path = root.path() + QStringLiteral("/Vantorell-Drag");
        folder.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); };
        // Existing files are dated by their names ("old-07.png" is older than "old-08.png").
        folder.readTime = [](const QString& path) -> std::optional<platform::PrivateDirectory::FileTime> {
            const QString name = QFileInfo(path).fileName();
            if (!name.startsWith(QStringLiteral("old-")))
                return std::nullopt;
            return platform::PrivateDirectory::FileTime(std::chrono::seconds(name.mid(4, 2).toInt()));
        };
    }

    QStringList visibleEntries() const {
        return QDir(folder.path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    QTemporaryDir root;
    QuickOverlayDragFile::Folder folder;
};

TEST_F(QuickOverlayDragFileTest, WritesTheScreenshotAsAPrivatePngNamedAfterTheTime) {
    const auto first =
        QuickOverlayDragFile::prepare(QuickOverlayScreenshot{testing::solidCapture(64, 48)}, folder);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->toLocalFile(), folder.path + QStringLiteral("/Vantorell-2026-03-04-050607.png"));
    EXPECT_EQ(modeOf(folder.path), 0700u);
    EXPECT_EQ(modeOf(first->toLocalFile()), 0600u);
    QImageReader reader(first->toLocalFile());
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.size(), QSize(64, 48));

    const auto second =
        QuickOverlayDragFile::prepare(QuickOverlayScreenshot{testing::solidCapture(8, 8)}, folder);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->toLocalFile(), folder.path + QStringLiteral("/Vantorell-2026-03-04-050607-1.png"));
}

TEST_F(QuickOverlayDragFileTest, PrunesToTheNewestFifteenBeforeWriting) {
    for (const int existing : {15, 20}) {
        SCOPED_TRACE(existing);
        ASSERT_TRUE(QDir(folder.path).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(folder.path));
        for (int i = 0; i < existing; ++i) {
            QFile file(folder.path + QStringLiteral("/old-%1.png").arg(i + 10));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QuickOverlayDragFile::prepare(QuickOverlayScreenshot{testing::solidCapture(4, 4)}, folder)
                        .has_value());
        const QStringList entries = visibleEntries();
        EXPECT_EQ(entries.size(), 16);
        for (int i = 0; i < existing - 15; ++i)
            EXPECT_FALSE(entries.contains(QStringLiteral("old-%1.png").arg(i + 10)));
        EXPECT_TRUE(entries.contains(QStringLiteral("old-%1.png").arg(existing + 9)));
    }
}

TEST_F(QuickOverlayDragFileTest, ARecordingDragsItsOwnFileAndWritesNothing) {
    const QUrl clip = QUrl::fromLocalFile(root.path() + QStringLiteral("/Vantorell-Recording.mp4"));
    const auto url = QuickOverlayDragFile::prepare(
        QuickOverlayRecording{clip, RecordingOutputFormat::mp4, 3, std::nullopt}, folder);
    EXPECT_EQ(url, clip);
    EXPECT_FALSE(QFileInfo::exists(folder.path));
}

TEST_F(QuickOverlayDragFileTest, NoFileWhenTheImageCannotBeEncoded) {
    EXPECT_FALSE(QuickOverlayDragFile::prepare(QuickOverlayScreenshot{QImage()}, folder).has_value());
    EXPECT_TRUE(visibleEntries().isEmpty());
}

TEST_F(QuickOverlayDragFileTest, NoFileInAFolderThatIsALinkOrAnotherUsers) {
    const QString elsewhere = root.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    for (int i = 0; i < 20; ++i) {
        QFile file(elsewhere + QStringLiteral("/old-%1.png").arg(i + 10));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(elsewhere, folder.path));
    EXPECT_FALSE(QuickOverlayDragFile::prepare(QuickOverlayScreenshot{testing::solidCapture(4, 4)}, folder)
                     .has_value());
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files).size(), 20)
        << "nothing pruned or written through the link";

    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder of another user needs root to make";
    ASSERT_TRUE(QFile::remove(folder.path));
    ASSERT_TRUE(QDir().mkpath(folder.path));
    ASSERT_EQ(::chown(QFile::encodeName(folder.path).constData(), 65534, 65534), 0);
    EXPECT_FALSE(QuickOverlayDragFile::prepare(QuickOverlayScreenshot{testing::solidCapture(4, 4)}, folder)
                     .has_value());
    EXPECT_TRUE(visibleEntries().isEmpty());
}

} // namespace
} // namespace vantorell
