#include "VantorellCore/Support/FolderCreation.h"

#include "VantorellCore/Support/UserFacingError.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace vantorell {

void createFolderIfMissing(const QString& folderPath) {
    const QByteArray path = QFile::encodeName(folderPath);
    struct stat info {};
    if (path.isEmpty() || ::lstat(path.constData(), &info) == 0)
        return;
    for (qsizetype end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/')
            continue;
        if (::mkdir(path.left(end).constData(), 0777) != 0 && errno != EEXIST)
            throw SystemError::fromErrno(errno, folderPath);
    }
}

} // namespace vantorell
