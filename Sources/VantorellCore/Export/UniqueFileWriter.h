#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/types.h>

namespace vantorell {

// Writes a new file that never replaces anything: the bytes go into a hidden temporary file in the
// target folder, which is then moved into place with a rename that refuses to replace. The first
// free name of stem.ext, stem-1.ext, stem-2.ext, ... is taken; every directory entry counts as
// taken (files, folders, dangling links), and no link is ever followed at a candidate name. So a
// file that appears between two saves is never overwritten, and a half-written file never shows.
class UniqueFileWriter {
public:
    // How the bytes are made durable: the file before it takes its name, so that a power loss can
    // never leave an empty file under the final name, and the folder after, so that the name
    // itself survives. Each returns 0 or an errno. Replaceable to watch the order in tests.
    struct Durability {
        std::function<int(int fileFd)> syncFile;
        std::function<int(int folderFd)> syncFolder;

        static const Durability& system();
    };

    // Returns the absolute path written. The folder must exist. Throws SystemError with the
    // system's own description when the folder cannot be opened or the file cannot be written.
    static QString write(const QByteArray& bytes, const QString& folderPath, const QString& stem,
                         const QString& extension, mode_t mode = 0666,
                         const Durability& durability = Durability::system());
};

} // namespace vantorell
