#include "VantorellCore/Export/UniqueFileWriter.h"

#include "VantorellCore/Support/UserFacingError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace vantorell {
namespace {

// Records what is on disk at each sync, so the order against the rename can be checked.
struct SyncRecorder {
    QString folder;
    std::vector<std::string> events;
    int fileResult = 0;

    UniqueFileWriter::Durability durability() {
        return {[this](int) {
                    events.push_back(QFile::exists(folder + QStringLiteral("/shot.png")) ? "file synced, named"
                                                                                          : "file synced, unnamed");
                    return fileResult;
                },
                [this](int) {
                    events.push_back(QFile::exists(folder + QStringLiteral("/shot.png")) ? "folder synced, named"
                                                                                          : "folder synced, unnamed");
                    return 0;
                }};
    }
};

TEST(UniqueFileWriterTest, TheFileIsSyncedBeforeItTakesItsNameAndTheFolderAfter) {
    QTemporaryDir root;
    SyncRecorder recorder;
    recorder.folder = root.path();
    const QString path = UniqueFileWriter::write("pixels", root.path(), QStringLiteral("shot"), QStringLiteral("png"),
                                                 0600, recorder.durability());
    EXPECT_EQ(path, root.path() + QStringLiteral("/shot.png"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"file synced, unnamed", "folder synced, named"}));
}

TEST(UniqueFileWriterTest, AFailedSyncIsAFailedWriteAndLeavesNothingBehind) {
    QTemporaryDir root;
    SyncRecorder recorder;
    recorder.folder = root.path();
    recorder.fileResult = EIO;
    EXPECT_THROW(UniqueFileWriter::write("pixels", root.path(), QStringLiteral("shot"), QStringLiteral("png"), 0600,
                                         recorder.durability()),
                 SystemError);
    EXPECT_TRUE(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
} // namespace vantorell
