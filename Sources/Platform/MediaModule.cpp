#include "Platform/MediaModule.h"

#include "Platform/Media/MediaWriterError.h"
#include "VantorellCore/Export/RecordingFilename.h"
#include "VantorellCore/Support/LoadableModule.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace vantorell::platform {

namespace {

// How long the pool's threads wait for one another to be made: when some are busy with other work,
// the load starts without them rather than after that work.
constexpr auto kThreadsMadeLimit = std::chrono::milliseconds(100);

} // namespace

MediaModule* MediaModule::open(const QStringList& folders, bool searchRunPath, QString& failure) {
    QString why;
    void* entry = LoadableModule::open(QString::fromLatin1(fileName), entryName, folders, searchRunPath, why);
    MediaModule* module = entry != nullptr ? reinterpret_cast<MediaModule* (*)()>(entry)() : nullptr;
    if (module == nullptr) {
        failure = QStringLiteral("Recording needs %1, which could not be loaded (%2).")
                      .arg(QString::fromLatin1(fileName), why.isEmpty() ? QStringLiteral("no module") : why);
    }
    return module;
}

bool MediaModule::hasLeftoverRecordings(const QString& folder) {
    const QDir dir(folder);
    const QStringList hidden =
        dir.entryList({QStringLiteral(".*.mp4")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    if (std::any_of(hidden.begin(), hidden.end(), [](const QString& name) {
            return recordingWorkingFile(name) != RecordingWorkingFile::None;
        }))
        return true;
    // An empty name claimed by a recording whose hidden movie is gone.
    const QFileInfoList movies = dir.entryInfoList({QStringLiteral("*.mp4")}, QDir::Files | QDir::NoSymLinks);
    return std::any_of(movies.begin(), movies.end(), [](const QFileInfo& movie) {
        return movie.size() == 0 && isRecordingFilename(movie.fileName());
    });
}

void MediaModule::loadWithPoolThreadsMade(std::function<void()> load, QThreadPool* pool) {
    struct Gathering {
        std::mutex lock;
        std::condition_variable arrived;
        int present = 0;
        int expected = 1;
        bool loading = false;
    };
    if (!pool)
        pool = QThreadPool::globalInstance();
    auto gathering = std::make_shared<Gathering>();
    gathering->expected = std::max(1, pool->maxThreadCount());
    const auto until = std::chrono::steady_clock::now() + kThreadsMadeLimit;
    // One piece of work per thread the pool may have, each held until all have begun: the pool
    // makes a thread for each (here, before the load begins), and the first to go on runs the load.
    for (int piece = 0; piece < gathering->expected; ++piece) {
        pool->start([gathering, load, until] {
            std::unique_lock guard(gathering->lock);
            ++gathering->present;
            gathering->arrived.notify_all();
            gathering->arrived.wait_until(guard, until,
                                          [&] { return gathering->present >= gathering->expected; });
            if (std::exchange(gathering->loading, true))
                return;
            guard.unlock();
            load();
        });
    }
}

void MediaModule::openSharedInBackground() {
    loadWithPoolThreadsMade([] {
        try {
            shared();
        } catch (const MediaWriterError&) {
        }
    });
}

MediaModule& MediaModule::shared() {
    QString failure;
    MediaModule* module = LoadableModule::openedOnce<MediaModule>(failure);
    if (module == nullptr)
        throw MediaWriterError(failure);
    return *module;
}

} // namespace vantorell::platform
