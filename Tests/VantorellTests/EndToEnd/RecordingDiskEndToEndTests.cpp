// Recordings at their edges, as the user meets them: the real binary on a private X server, its
// save folder on a small file system of the test's own. A GIF whose disk fills up must survive in
// the user's cache folder, read back with giflib, and the toast on screen, read with the text
// recogniser, must say where it went, or that nothing could be written when the cache cannot take
// it either. An MP4 whose disk fills, whose save folder is removed or whose sound server dies keeps
// what was recorded, and the toast says what was kept, where, and when the sound ends early; a
// start right after a kill finishes the killed movie at once.
#include "EndToEnd/RecordingEndToEndSupport.h"
#include "MediaProbe.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11ImageGrabber.h"
#include "SmallFileSystem.h"
#include "ToneStrength.h"
#include "VantorellCore/Recognition/TextRecognizer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <optional>

namespace vantorell {
namespace {

using testing::probedStream;
using testing::probeMedia;
using testing::end_to_end::displaySize;
using testing::end_to_end::waitUntil;

// Seconds of the probed movie; 0 when it says none.
double durationOf(const QJsonObject& probed) {
    return probed.value(QStringLiteral("format"))
        .toObject()
        .value(QStringLiteral("duration"))
        .toString()
        .toDouble();
}

// How many frames giflib reads from the GIF at `path`; -1 when it cannot read it.
int gifFrameCount(const QString& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
    if (!gif)
        return -1;
    const int frames = DGifSlurp(gif) == GIF_OK ? gif->ImageCount : -1;
    DGifCloseFile(gif, &error);
    return frames;
}

// The toast's pictures as they show at the top of the screen, taken on a thread of their own as
// often as the machine lets it, each different picture kept once with how often it was seen and
// read. Only pictures with something where the toast reaches below the recording pill count.
class ToastWatch {
public:
    struct Picture {
        std::size_t index = 0;
        QImage image;
        int seen = 0;
        int reads = 0;
        bool still = false;
        // How far the toast's pixels spread from their mean: highest once it has faded in whole.
        double contrast = 0;
    };

    explicit ToastWatch(const QString& displayName)
        : watching_([this, displayName] { watch(displayName); }) {}
    ~ToastWatch() {
        stopping_ = true;
        watching_.join();
    }

    std::size_t pictureCount() const {
        std::lock_guard lock(lock_);
        return pictures_.size();
    }
    // Whether the toast, seen before, is off the screen now.
    bool gone() const {
        std::lock_guard lock(lock_);
        return !pictures_.empty() && !showing_;
    }
    // The picture read least so far, of those the clearest (a fade's pictures are paler, and a
    // loaded machine can hold one of them still for a while); of the pictures that held still
    // (seen twice in a row) while there are any.
    std::optional<Picture> leastRead() const {
        std::lock_guard lock(lock_);
        const bool anyStill = std::any_of(pictures_.begin(), pictures_.end(),
                                          [](const Picture& picture) { return picture.still; });
        std::optional<Picture> least;
        for (const Picture& picture : pictures_)
            if ((picture.still || !anyStill) &&
                (!least || picture.reads < least->reads ||
                 (picture.reads == least->reads && picture.contrast > least->contrast)))
                least = picture;
        return least;
    }
    void read(std::size_t index) {
        std::lock_guard lock(lock_);
        ++pictures_.at(index).reads;
    }

    // The band the toast lies in, and the rows of it below the recording pill.
    static constexpr int kBandHeight = 130;
    static constexpr int kBelowPill = 60;
    static constexpr std::size_t kMostPictures = 40;

private:
    void watch(const QString& displayName) {
        const auto connection = platform::X11Connection::open(displayName);
        if (!connection)
            return;
        platform::X11ImageGrabber grabber(connection);
        const QRect band(0, 0, displaySize.width(), kBandHeight);
        while (!stopping_) {
            QImage shot;
            try {
                shot = grabber.grab(connection->root(), band, 24);
            } catch (const platform::DisplayServerError&) {
                return;
            }
            const bool toast =
                !shot.isNull() && !plain(shot.copy(0, kBelowPill, shot.width(), kBandHeight - kBelowPill));
            {
                std::lock_guard lock(lock_);
                showing_ = toast;
                if (toast) {
                    const auto same =
                        std::find_if(pictures_.begin(), pictures_.end(),
                                     [&](const Picture& picture) { return picture.image == shot; });
                    if (same != pictures_.end()) {
                        ++same->seen;
                        same->still = same->still || previous_ == shot;
                    } else if (pictures_.size() < kMostPictures) {
                        pictures_.push_back(Picture{pictures_.size(), shot, 1, 0, false,
                                                    spread(shot.copy(0, kBelowPill, shot.width(),
                                                                     kBandHeight - kBelowPill))});
                    }
                }
            }
            previous_ = shot;
            QThread::msleep(10);
        }
    }

    // Whether every pixel of `image` is of one colour.
    static bool plain(const QImage& image) {
        const QRgb first = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != first)
                    return false;
        return true;
    }

    // The standard deviation of `image`'s grey levels.
    static double spread(const QImage& image) {
        double sum = 0;
        double squares = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const double grey = qGray(image.pixel(x, y));
                sum += grey;
                squares += grey * grey;
            }
        const double count = double(image.width()) * image.height();
        const double mean = sum / count;
        return std::sqrt(std::max(0.0, squares / count - mean * mean));
    }

    mutable std::mutex lock_;
    std::vector<Picture> pictures_;
    // The watching thread's own last picture.
    QImage previous_;
    bool showing_ = false;
    std::atomic<bool> stopping_ = false;
    std::thread watching_;
};

class RecordingDiskEndToEndTest : public testing::end_to_end::RecordingEndToEndFixture {
protected:
    // A bare X server.
    RecordingDiskEndToEndTest() : RecordingEndToEndFixture({}) {}

    void SetUp() override {
        RecordingEndToEndFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (!disk.mounted())
            GTEST_SKIP() << disk.error().toStdString();
        ASSERT_NO_FATAL_FAILURE(
            writeSettings({{QStringLiteral("vantorell.saveFolderPath"), gifFolder()},
                           {QStringLiteral("vantorell.recordingFormat"), QStringLiteral("gif")},
                           {QStringLiteral("vantorell.recordClickHighlights"), false},
                           {QStringLiteral("vantorell.recordKeystrokeHUD"), false}}));
    }

    QString gifFolder() const { return disk.filePath(QStringLiteral("Shots")); }

    // Records the whole screen, with the other program's window changing, for a few seconds; the
    // save folder's disk fills up meanwhile. Then Stop.
    void recordWhileTheDiskFills() {
        ASSERT_NO_FATAL_FAILURE(startChangingWindow());
        ASSERT_NO_FATAL_FAILURE(startApp());
        ASSERT_TRUE(pressHotkeyForOverlay("0"));
        xdotool({QStringLiteral("key"), QStringLiteral("space")});
        ASSERT_TRUE(waitUntil([&] { return recordingPillShown(); }))
            << "no pill: the recording did not start";
        ASSERT_TRUE(disk.leaveFree(16 * 1024));
        QThread::msleep(3000); // a recording of some length
        pressHotkey("0");
    }

    // The words of the toast at the top of the screen once it says something with `expected` in
    // it (letters and digits only, lower-cased: the reader may take one punctuation mark for
    // another); otherwise the most it read while the toast was there.
    QString toastSaying(const QString& expected) {
        return toastSaying([&](const QString& letters) { return letters.contains(expected); });
    }

    // The same, once what it read satisfies `says`. The toast is on screen for a few seconds by the
    // clock, and one read takes a while (seconds on a loaded machine): its pictures are taken as
    // they show and read at the machine's pace, until one satisfies `says` or the toast has gone
    // and each of its pictures has been read kReadsOfEach times.
    QString toastSaying(const std::function<bool(const QString&)>& says) {
        constexpr int kReadsOfEach = 3;
        ToastWatch watch(server.displayName());
        QString best;
        // The toast comes once the recording is finished, however long that takes: it is waited
        // for, not timed.
        if (!waitUntil([&] { return watch.pictureCount() > 0; }, 120000))
            return best;
        while (true) {
            const std::optional<ToastWatch::Picture> picture = watch.leastRead();
            if (!picture || (watch.gone() && picture->reads >= kReadsOfEach))
                break;
            // The second line is small and grey: read at three times its size, and a picture read
            // again at another size, at which the reader takes the letters' shapes afresh.
            constexpr std::array<double, kReadsOfEach> kScales{3.0, 4.0, 2.5};
            const QImage pixels = picture->image.scaled(
                picture->image.size() * kScales.at(std::size_t(std::min(picture->reads, kReadsOfEach - 1))),
                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QString letters;
            for (const RecognizedLine& line : TextRecognizer::recognize(pixels, {}, false))
                for (const QChar c : line.text)
                    if (c.isLetterOrNumber())
                        letters += c.toLower();
            watch.read(picture->index);
            if (letters.size() > best.size() || says(letters))
                best = letters;
            if (says(letters))
                break;
        }
        return best;
    }

    testing::SmallFileSystem disk{3 * 1024 * 1024};
};

TEST_F(RecordingDiskEndToEndTest, AGIFWhoseFolderFillsUpIsKeptInTheCacheFolderAndTheToastSaysSo) {
    ASSERT_NO_FATAL_FAILURE(recordWhileTheDiskFills());

    const QString cache = home.filePath(QStringLiteral(".cache/Vantorell"));
    const QString said = toastSaying(QStringLiteral("cachevantorell"));
    EXPECT_TRUE(said.contains(QStringLiteral("savedgifrecording"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("cachevantorell")))
        << "the toast does not say where the GIF went";
    QString gif;
    ASSERT_TRUE(waitUntil([&] {
        const QStringList names = files(cache, QStringLiteral("Vantorell-Clip-*.gif"));
        if (names.size() != 1)
            return false;
        gif = QDir(cache).filePath(names.front());
        return true;
    })) << "no GIF in the cache folder";
    EXPECT_GT(gifFrameCount(gif), 1);
    EXPECT_EQ(QFileInfo(cache).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_TRUE(files(gifFolder(), QStringLiteral("*.gif")).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return cardShown(); })) << "no card for the recording";
    EXPECT_EQ(app.state(), QProcess::Running);
}

// The cache folder is a link (or someone else's): it is refused, and the GIF goes to a new folder
// of the app's own beside it, which the toast names.
TEST_F(RecordingDiskEndToEndTest, AGIFWhoseCacheFolderIsALinkGoesToAFreshFolderTheToastNames) {
    QTemporaryDir elsewhere;
    const QDir cacheRoot(home.filePath(QStringLiteral(".cache")));
    ASSERT_TRUE(cacheRoot.mkpath(QStringLiteral(".")));
    ASSERT_TRUE(QFile::link(elsewhere.path(), cacheRoot.filePath(QStringLiteral("Vantorell"))));
    ASSERT_NO_FATAL_FAILURE(recordWhileTheDiskFills());

    QString gif;
    ASSERT_TRUE(waitUntil([&] {
        const QStringList folders = cacheRoot.entryList({QStringLiteral("Vantorell-*")}, QDir::Dirs);
        if (folders.size() != 1)
            return false;
        const QDir fresh(cacheRoot.filePath(folders.front()));
        const QStringList names = fresh.entryList({QStringLiteral("Vantorell-Clip-*.gif")}, QDir::Files);
        if (names.size() != 1)
            return false;
        gif = fresh.filePath(names.front());
        return true;
    })) << "no GIF in a fresh folder of the cache";
    // The folder's random letters as the reader sees them: letters it may take for digits alike.
    const auto alike = [](QString letters) {
        letters = letters.toLower().remove(u'-');
        for (QChar& c : letters) {
            if (c == u'l' || c == u'i')
                c = u'1';
            else if (c == u'o')
                c = u'0';
            else if (c == u's')
                c = u'5';
            else if (c == u'z')
                c = u'2';
            else if (c == u'b')
                c = u'8';
        }
        return letters;
    };
    const QString folderName = QFileInfo(gif).dir().dirName();
    // Random letters have no words around them to guide the reader, and the toast's second line is
    // small and grey: a letter or two of them may be misread (g for q) or lost, but the folder is
    // named right after the app's name, its letters in order.
    const auto namesFolder = [&](const QString& text) {
        const QString anchor = alike(QStringLiteral("antor"));
        const QString letters = alike(folderName.section(u'-', 1));
        for (qsizetype at = text.indexOf(anchor); at >= 0; at = text.indexOf(anchor, at + 1)) {
            const QString after = text.mid(at + anchor.size(), letters.size() + 6);
            // The longest run of the folder's letters, in order, in what follows.
            std::vector<std::vector<int>> common(size_t(letters.size()) + 1,
                                                 std::vector<int>(size_t(after.size()) + 1, 0));
            for (qsizetype i = 1; i <= letters.size(); ++i)
                for (qsizetype j = 1; j <= after.size(); ++j)
                    common[size_t(i)][size_t(j)] =
                        letters.at(i - 1) == after.at(j - 1)
                            ? common[size_t(i - 1)][size_t(j - 1)] + 1
                            : std::max(common[size_t(i - 1)][size_t(j)], common[size_t(i)][size_t(j - 1)]);
            if (common.back().back() >= letters.size() - 2)
                return true;
        }
        return false;
    };
    const QString said = toastSaying([&](const QString& letters) {
        return letters.contains(QStringLiteral("savedgifrecording")) && namesFolder(alike(letters));
    });
    EXPECT_TRUE(said.contains(QStringLiteral("savedgifrecording"))) << said.toStdString();
    EXPECT_TRUE(namesFolder(alike(said))) << "the toast does not say where the GIF went ("
                                          << folderName.toStdString() << "): " << said.toStdString();
    EXPECT_GT(gifFrameCount(gif), 1);
    EXPECT_EQ(QFileInfo(QFileInfo(gif).absolutePath()).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              0);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        << "written through the link";
    EXPECT_TRUE(waitUntil([&] { return cardShown(); })) << "no card for the recording";
    EXPECT_EQ(app.state(), QProcess::Running);
}

TEST_F(RecordingDiskEndToEndTest, WhenNothingCanTakeTheGIFTheToastSaysTheRecordingIsLost) {
    // A home, a runtime folder and a temporary folder on the same small disk: nothing can take
    // the GIF.
    for (const char* name : {"cache", "runtime", "tmp"})
        ASSERT_TRUE(QDir().mkpath(disk.filePath(QString::fromLatin1(name))));
    QFile::setPermissions(disk.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), disk.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), disk.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("TMPDIR"), disk.filePath(QStringLiteral("tmp")));
    ASSERT_NO_FATAL_FAILURE(recordWhileTheDiskFills());

    // What the toast says first (the reader loses the end of a line that long; the system's reason
    // after it is checked word for word by the recorder's own tests).
    const QString said = toastSaying(QStringLiteral("thegifrecordingislost"));
    EXPECT_TRUE(said.contains(QStringLiteral("recordingstopped"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("thegifrecordingislost"))) << said.toStdString();
    EXPECT_TRUE(files(gifFolder(), QStringLiteral("*.gif")).isEmpty());
    EXPECT_TRUE(files(disk.filePath(QStringLiteral("cache/Vantorell")), QStringLiteral("*.gif")).isEmpty());
    EXPECT_FALSE(cardShown());
    EXPECT_EQ(app.state(), QProcess::Running);
}

// MP4 recordings into the small disk's folder, of the whole screen with another program's window
// changing.
class RecordingEndingsEndToEndTest : public RecordingDiskEndToEndTest {
protected:
    void SetUp() override {
        RecordingDiskEndToEndTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE(
            writeSettings({{QStringLiteral("vantorell.recordingFormat"), QStringLiteral("mp4")},
                           {QStringLiteral("vantorell.recordSystemAudio"), false},
                           {QStringLiteral("vantorell.recordMicrophone"), false}}));
    }

    QString folder() const { return gifFolder(); }

    // Everything the reader read of the toast, each read after the last, once every one of `words`
    // was read at least once (letters and digits only, lower-cased): one read may take a letter
    // of the small red-iconed line for another where the next one does not.
    QString toastSayingAll(const QStringList& words) {
        QString heard;
        toastSaying([&](const QString& letters) {
            heard += letters + QLatin1Char('|');
            return std::all_of(words.begin(), words.end(),
                               [&](const QString& word) { return heard.contains(word); });
        });
        return heard;
    }

    // Starts recording the whole screen and returns the name the movie claimed, once its hidden
    // movie holds `seconds` that play.
    QString recordFor(double seconds) {
        startChangingWindow();
        startApp();
        if (!pressHotkeyForOverlay("0"))
            return {};
        xdotool({QStringLiteral("key"), QStringLiteral("space")});
        if (!waitUntil([&] { return recordingPillShown(); }))
            return {};
        QString claimed;
        waitUntil([&] {
            const QStringList names = files(folder(), QStringLiteral("Vantorell-Recording-*.mp4"));
            if (names.size() == 1)
                claimed = QDir(folder()).filePath(names.front());
            return !claimed.isEmpty();
        });
        if (claimed.isEmpty() || !waitForMovie(claimed, seconds))
            return {};
        return claimed;
    }

    static QString hiddenMovie(const QString& claimed) {
        const QFileInfo info(claimed);
        return info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() +
               QStringLiteral("-recording.mp4");
    }

    // Until the hidden movie of `claimed` plays for at least `seconds`: written to the disk.
    bool waitForMovie(const QString& claimed, double seconds) {
        return waitUntil([&] { return durationOf(probeMedia(hiddenMovie(claimed))) >= seconds; }, 60000);
    }

    // The one movie in `where` once there is one with something in it; empty when none comes.
    QString movieIn(const QString& where) {
        QString found;
        waitUntil([&] {
            const QStringList names = files(where, QStringLiteral("Vantorell-Recording-*.mp4"));
            if (names.size() == 1 && QFileInfo(QDir(where).filePath(names.front())).size() > 0)
                found = QDir(where).filePath(names.front());
            return !found.isEmpty();
        });
        return found;
    }
};

TEST_F(RecordingEndingsEndToEndTest, AStartRightAfterAKillFinishesTheKilledMovieAtOnce) {
    const QString claimed = recordFor(2.0);
    ASSERT_FALSE(claimed.isEmpty()) << "the recording did not get going";
    ::kill(static_cast<pid_t>(app.processId()), SIGKILL);
    ASSERT_TRUE(app.waitForFinished(30000));
    ASSERT_EQ(QFileInfo(claimed).size(), 0);
    const std::size_t left =
        testing::videoStreamTimes(hiddenMovie(claimed), QStringLiteral("packet=pts_time")).size();

    // As autostart or a user launching again would: at once.
    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(waitUntil([&] {
        return !QFileInfo::exists(hiddenMovie(claimed)) && QFileInfo(claimed).size() > 0;
    })) << "the start left the killed movie unfinished beside an empty name";
    RecordProperty("finishedAfterStart", QString::number(sinceStart.elapsed()).toStdString() + " ms");
    const QJsonObject finished = probeMedia(claimed);
    EXPECT_EQ(probedStream(finished, QStringLiteral("video")).value(QStringLiteral("codec_name")).toString(),
              QStringLiteral("h264"));
    EXPECT_EQ(testing::videoStreamTimes(claimed, QStringLiteral("packet=pts_time")).size(), left)
        << "the finished movie does not hold all the killed one wrote";
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(claimed).fileName()});
    EXPECT_EQ(app.state(), QProcess::Running);
}

TEST_F(RecordingEndingsEndToEndTest, TheDiskFillingUpKeepsThePlayableMovieAndTheToastSaysWhatWasKept) {
    const QString claimed = recordFor(2.0);
    ASSERT_FALSE(claimed.isEmpty()) << "the recording did not get going";
    const double written = durationOf(probeMedia(hiddenMovie(claimed)));
    ASSERT_TRUE(disk.leaveFree(16 * 1024));

    const QString said =
        toastSayingAll({QStringLiteral("stopped"), QStringLiteral("kept"),
                        QStringLiteral("vantorellrecording"), QStringLiteral("nospaceleft")});
    EXPECT_TRUE(said.contains(QStringLiteral("stopped"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("kept"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("vantorellrecording")))
        << "the toast does not name the movie: " << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("nospaceleft"))) << said.toStdString();
    EXPECT_TRUE(waitUntil([&] { return cardShown(); })) << "no card for the movie";
    EXPECT_FALSE(recordingPillShown());

    disk.freeUp();
    const QString kept = movieIn(folder());
    ASSERT_EQ(kept, claimed) << "the movie is not under the name it claimed";
    const QJsonObject movie = probeMedia(kept);
    EXPECT_EQ(probedStream(movie, QStringLiteral("video")).value(QStringLiteral("codec_name")).toString(),
              QStringLiteral("h264"));
    EXPECT_GE(durationOf(movie), written - 0.1) << "less plays than was written before the disk filled";
    EXPECT_EQ(app.state(), QProcess::Running);
}

TEST_F(RecordingEndingsEndToEndTest, TheSaveFolderRemovedKeepsTheMovieInTheCacheFolderAndTheToastSaysSo) {
    const QString claimed = recordFor(2.0);
    ASSERT_FALSE(claimed.isEmpty()) << "the recording did not get going";
    ASSERT_TRUE(QDir(folder()).removeRecursively());

    // The reader takes the small line's "h" for an "n" now and then.
    const QRegularExpression cacheFolder(QStringLiteral("ca[a-z]{1,2}evantorel"));
    // And "s" for "c", "l" for "t" or "ro" in "save folder".
    const QRegularExpression gone(QStringLiteral("[sc]ave[ft][a-z]{2,3}derisgone"));
    QString said;
    toastSaying([&](const QString& letters) {
        said += letters + QLatin1Char('|');
        return said.contains(QStringLiteral("stopped")) && said.contains(cacheFolder) && said.contains(gone);
    });
    EXPECT_TRUE(said.contains(QStringLiteral("stopped"))) << said.toStdString();
    EXPECT_TRUE(said.contains(cacheFolder))
        << "the toast does not say where the movie went: " << said.toStdString();
    EXPECT_TRUE(said.contains(gone)) << said.toStdString();
    EXPECT_TRUE(waitUntil([&] { return cardShown(); })) << "no card for the movie";

    const QString cache = home.filePath(QStringLiteral(".cache/Vantorell"));
    const QString kept = movieIn(cache);
    ASSERT_FALSE(kept.isEmpty()) << "no movie in the cache folder";
    EXPECT_EQ(QFileInfo(kept).fileName(), QFileInfo(claimed).fileName());
    const QJsonObject movie = probeMedia(kept);
    EXPECT_EQ(probedStream(movie, QStringLiteral("video")).value(QStringLiteral("codec_name")).toString(),
              QStringLiteral("h264"));
    EXPECT_GE(durationOf(movie), 2.0);
    EXPECT_EQ(QFileInfo(cache).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(QDir(cache).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(kept).fileName()});
    EXPECT_EQ(app.state(), QProcess::Running);
}

TEST_F(RecordingEndingsEndToEndTest, TheSoundServerDyingKeepsTheMovieAndTheToastSaysWhenTheSoundEnds) {
    ASSERT_NO_FATAL_FAILURE(startSoundServer());
    ASSERT_TRUE(sound->play(QString::fromLatin1(testing::PulseAudioServer::speakers), 440, 120));
    ASSERT_NO_FATAL_FAILURE(writeSettings({{QStringLiteral("vantorell.recordSystemAudio"), true}}));
    const QString claimed = recordFor(2.0);
    ASSERT_FALSE(claimed.isEmpty()) << "the recording did not get going";
    sound->crash();
    const double crashedAt = durationOf(probeMedia(hiddenMovie(claimed)));
    // Some seconds of picture without sound.
    ASSERT_TRUE(waitForMovie(claimed, crashedAt + 4.0));
    pressHotkey("0");

    const QString said = toastSayingAll({QStringLiteral("savedmp4recording"), QStringLiteral("soundendsat")});
    EXPECT_TRUE(said.contains(QStringLiteral("savedmp4recording"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("soundendsat")))
        << "the toast does not say the sound ends early: " << said.toStdString();
    EXPECT_TRUE(waitUntil([&] { return cardShown(); })) << "no card for the movie";

    const QString kept = movieIn(folder());
    ASSERT_EQ(kept, claimed);
    const double picture = durationOf(probeMedia(kept));
    const std::vector<float> played = testing::playedSound(kept);
    const double heard = double(played.size()) / 48000;
    EXPECT_GT(heard, 1.0) << "the sound before the crash was lost";
    EXPECT_GT(testing::toneStrength(played, 440), 10 * testing::toneStrength(played, 1000))
        << "the tone played before the crash is not in the movie";
    EXPECT_LT(heard, picture - 2.0) << "the sound lasts " << heard << " s of " << picture << " s";
    EXPECT_EQ(app.state(), QProcess::Running);
}

} // namespace
} // namespace vantorell
