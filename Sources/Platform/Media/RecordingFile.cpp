#include "Platform/Media/RecordingFile.h"

#include "Platform/Media/MediaWriterError.h"
#include "VantorellCore/Export/UniqueFileWriter.h"
#include "VantorellCore/Support/UserFacingError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vantorell::platform {

namespace {

QString systemDescription(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

RecordingFile::RecordingFile(const QString& wantedPath) {
    const QFileInfo wanted(wantedPath);
    try {
        path_ =
            UniqueFileWriter::write({}, wanted.absolutePath(), wanted.completeBaseName(), wanted.suffix());
    } catch (const UserFacingError& error) {
        throw MediaWriterError(error.message());
    }
    const QFileInfo claimed(path_);
    writingPath_ = claimed.absolutePath() + QStringLiteral("/.") + claimed.completeBaseName() +
                   QStringLiteral("-recording.") + claimed.suffix();

    const QByteArray writing = QFile::encodeName(writingPath_);
    // A leftover of a recording that never finished under this name is ours to replace.
    ::unlink(writing.constData());
    const int fd = ::open(writing.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(path_).constData());
        throw MediaWriterError(systemDescription(error));
    }
    ::close(fd);
}

RecordingFile::~RecordingFile() {
    if (!settled_)
        discard();
}

bool RecordingFile::commit() {
    settled_ = true;
    // Replaces only the empty file this recording claimed.
    if (std::rename(QFile::encodeName(writingPath_).constData(), QFile::encodeName(path_).constData()) == 0)
        return true;
    // The caller may want to say why: the clean-up leaves the rename's reason in errno.
    const int error = errno;
    discard();
    errno = error;
    return false;
}

void RecordingFile::discard() {
    settled_ = true;
    ::unlink(QFile::encodeName(writingPath_).constData());
    ::unlink(QFile::encodeName(path_).constData());
}

} // namespace vantorell::platform
