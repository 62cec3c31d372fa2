#include "Platform/Desktop/PrivateDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorell::platform {
namespace {

using FileTime = PrivateDirectory::FileTime;

mode_t modeOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

std::set<QString> entriesOf(const QString& path) {
    const QStringList names =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return {names.begin(), names.end()};
}

class PrivateDirectoryTest : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return root.path() + QLatin1Char('/') + name; }

    QTemporaryDir root;
};

TEST_F(PrivateDirectoryTest, MakesAMissingFolderOnlyTheUserCanEnter) {
    const QString folder = pathOf(QStringLiteral("missing-parent/Drag"));
    ASSERT_TRUE(PrivateDirectory::prepare(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(modeOf(folder), 0700u);

    // Running again over the folder it made is fine.
    EXPECT_TRUE(PrivateDirectory::prepare(folder));
}

TEST_F(PrivateDirectoryTest, TakesAwayOthersAccessToItsOwnFolder) {
    const QString folder = pathOf(QStringLiteral("Drag"));
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_TRUE(PrivateDirectory::prepare(folder));
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST_F(PrivateDirectoryTest, RefusesALinkOrAFileInThePlaceOfTheFolder) {
    const QString target = pathOf(QStringLiteral("elsewhere"));
    ASSERT_EQ(::mkdir(QFile::encodeName(target).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
    const QString link = pathOf(QStringLiteral("Drag"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(PrivateDirectory::prepare(link));
    EXPECT_EQ(modeOf(target), 0755u) << "the link's target is left as it was";

    const QString file = pathOf(QStringLiteral("plain-file"));
    touch(file);
    EXPECT_FALSE(PrivateDirectory::prepare(file));
}

TEST_F(PrivateDirectoryTest, RefusesAFolderOfAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a folder of another user needs root";
    const QString folder = pathOf(QStringLiteral("Drag"));
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    EXPECT_FALSE(PrivateDirectory::prepare(folder));
}

TEST(PrivateDirectoryPathTest, LivesInTheRuntimeFolderElseInTempUnderTheUsersId) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(PrivateDirectory::standardPath(QStringLiteral("Vantorell-Drag")),
              QStringLiteral("/run/user/4242/Vantorell-Drag"));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(PrivateDirectory::standardPath(QStringLiteral("Vantorell-Drag")),
              QDir::tempPath() + QStringLiteral("/Vantorell-Drag-") + QString::number(::geteuid()));
    qputenv("XDG_RUNTIME_DIR", saved);
}

// Another local user who makes the shared folder's name first does not get our screenshots, and
// does not switch the drag off either: the folder moves into this user's cache folder.
TEST(PrivateDirectoryPathTest, ANameTakenByAnotherUserMovesIntoTheUsersOwnCacheFolder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a folder of another user needs root";
    QTemporaryDir temp;
    QTemporaryDir cache;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    const QString shared = QDir::tempPath() + QStringLiteral("/Vantorell-Drag-") + QString::number(::geteuid());
    EXPECT_EQ(PrivateDirectory::standardPath(QStringLiteral("Vantorell-Drag")), shared);

    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 65534, 65534), 0);
    const QString moved = PrivateDirectory::standardPath(QStringLiteral("Vantorell-Drag"));
    EXPECT_EQ(moved, cache.path() + QStringLiteral("/vantorell/Vantorell-Drag"));
    EXPECT_TRUE(PrivateDirectory::prepare(moved));
    EXPECT_FALSE(PrivateDirectory::prepare(shared));

    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("TMPDIR", savedTemp);
    qputenv("XDG_CACHE_HOME", savedCache);
}

TEST(PrivateDirectoryTimeTest, PrefersTheBirthTimeAndFallsBackToTheModificationTime) {
    struct statx status {};
    status.stx_btime.tv_sec = 100;
    status.stx_mtime.tv_sec = 200;

    status.stx_mask = STATX_BTIME | STATX_MTIME;
    EXPECT_EQ(PrivateDirectory::creationTime(status), FileTime(std::chrono::seconds(100)));
    status.stx_mask = STATX_MTIME;
    EXPECT_EQ(PrivateDirectory::creationTime(status), FileTime(std::chrono::seconds(200)));
    status.stx_mask = 0;
    EXPECT_EQ(PrivateDirectory::creationTime(status), std::nullopt);
}

TEST_F(PrivateDirectoryTest, ReadsALinksOwnTimeAndNothingForAMissingEntry) {
    const QString dangling = pathOf(QStringLiteral("dangling"));
    ASSERT_TRUE(QFile::link(pathOf(QStringLiteral("nowhere")), dangling));
    EXPECT_NE(PrivateDirectory::creationTime(dangling), std::nullopt);
    EXPECT_EQ(PrivateDirectory::creationTime(pathOf(QStringLiteral("nowhere"))), std::nullopt);
}

// One entry of a pruning case. `time` orders the entries (larger is newer); none means its
// creation time cannot be read.
struct EntrySpec {
    enum class Kind { file, folder, link };
    QString name;
    std::optional<int> time;
    Kind kind = Kind::file;
};

std::vector<EntrySpec> datedFiles(int count, int firstTime = 100) {
    std::vector<EntrySpec> files;
    for (int i = 0; i < count; ++i)
        files.push_back({QStringLiteral("f%1.png").arg(i, 2, 10, QLatin1Char('0')), firstTime + i});
    return files;
}

std::vector<EntrySpec> operator+(std::vector<EntrySpec> a, const std::vector<EntrySpec>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct PruneCase {
    const char* description;
    std::vector<EntrySpec> entries;
    std::set<QString> expectedRemoved;
};

class PrivateDirectoryPruneTest : public PrivateDirectoryTest {
protected:
    void SetUp() override {
        folder = pathOf(QStringLiteral("Drag"));
        outside = pathOf(QStringLiteral("outside.png"));
        touch(outside);
        ASSERT_TRUE(PrivateDirectory::prepare(folder));
    }

    void create(const std::vector<EntrySpec>& entries) {
        for (const EntrySpec& entry : entries) {
            const QString path = folder + QLatin1Char('/') + entry.name;
            switch (entry.kind) {
            case EntrySpec::Kind::file:
                touch(path);
                break;
            case EntrySpec::Kind::folder:
                ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inner")));
                touch(path + QStringLiteral("/inner/kept.png"));
                ASSERT_TRUE(QFile::link(outside, path + QStringLiteral("/inner/to-outside")));
                break;
            case EntrySpec::Kind::link:
                ASSERT_TRUE(QFile::link(outside, path));
                break;
            }
            if (entry.time)
                times[path] = FileTime(std::chrono::seconds(*entry.time));
        }
    }

    PrivateDirectory::TimestampReader reader() {
        return [this](const QString& path) -> std::optional<FileTime> {
            const auto found = times.find(path);
            return found == times.end() ? std::nullopt : std::optional(found->second);
        };
    }

    QString folder;
    QString outside;
    std::map<QString, FileTime> times;
};

TEST_F(PrivateDirectoryPruneTest, KeepsTheNewestFifteenVisibleEntries) {
    using Kind = EntrySpec::Kind;
    const PruneCase cases[] = {
        {"fifteen entries: nothing goes", datedFiles(15), {}},
        {"sixteen: the oldest goes", datedFiles(16), {QStringLiteral("f00.png")}},
        {"twenty: the five oldest go",
         datedFiles(20),
         {QStringLiteral("f00.png"), QStringLiteral("f01.png"), QStringLiteral("f02.png"),
          QStringLiteral("f03.png"), QStringLiteral("f04.png")}},
        {"undated entries go before any dated one",
         datedFiles(15, 1) + std::vector<EntrySpec>{{QStringLiteral("undated-a.png"), std::nullopt},
                                                    {QStringLiteral("undated-b.png"), std::nullopt}},
         {QStringLiteral("undated-a.png"), QStringLiteral("undated-b.png")}},
        {"hidden entries are neither counted nor deleted",
         datedFiles(15) +
             std::vector<EntrySpec>{{QStringLiteral(".hidden-old"), 1}, {QStringLiteral(".tmp"), 2}},
         {}},
        {"a sub-folder counts and goes with its contents, links inside not followed",
         datedFiles(15) + std::vector<EntrySpec>{{QStringLiteral("old-folder"), 1, Kind::folder}},
         {QStringLiteral("old-folder")}},
        {"a link goes itself; its target stays",
         datedFiles(15) + std::vector<EntrySpec>{{QStringLiteral("old-link"), 1, Kind::link}},
         {QStringLiteral("old-link")}},
    };
    for (const PruneCase& testCase : cases) {
        SCOPED_TRACE(testCase.description);
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(PrivateDirectory::prepare(folder));
        times.clear();
        create(testCase.entries);
        const std::set<QString> before = entriesOf(folder);

        const int removed = PrivateDirectory::keepNewest(folder, 15, reader());

        std::set<QString> expected = before;
        for (const QString& name : testCase.expectedRemoved)
            expected.erase(name);
        EXPECT_EQ(entriesOf(folder), expected);
        EXPECT_EQ(removed, static_cast<int>(testCase.expectedRemoved.size()));
        EXPECT_TRUE(QFileInfo::exists(outside));
    }
}

TEST_F(PrivateDirectoryPruneTest, AnEntryThatCannotBeRemovedIsSkipped) {
    create(datedFiles(17));
    // The oldest entry vanishes between the listing and its removal, so removing it fails.
    const QString vanishing = folder + QStringLiteral("/f00.png");
    const auto inner = reader();
    const int removed = PrivateDirectory::keepNewest(folder, 15, [&](const QString& path) {
        if (path == vanishing)
            QFile::remove(path);
        return inner(path);
    });
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/f01.png")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/f02.png")));
}

TEST_F(PrivateDirectoryPruneTest, DeletesNothingThroughALinkedFolder) {
    create(datedFiles(20));
    const QString link = pathOf(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(folder, link));
    EXPECT_EQ(PrivateDirectory::keepNewest(link, 15, reader()), 0);
    EXPECT_EQ(entriesOf(folder).size(), 20u);
}

} // namespace
} // namespace vantorell::platform
