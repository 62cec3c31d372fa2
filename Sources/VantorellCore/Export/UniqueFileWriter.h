#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace vantorell {

// Writes a new file that never replaces anything: the bytes go into a hidden temporary file in the
// target folder, which is then moved into place with a rename that refuses to replace. The first
// free name of stem.ext, stem-1.ext, stem-2.ext, ... is taken; every directory entry counts as
// taken (files, folders, dangling links), and no link is ever followed at a candidate name. So a
// file that appears between two saves is never overwritten, and a half-written file never shows.
class UniqueFileWriter {
public:
    // Returns the absolute path written. The folder must exist. Throws SystemError with the
    // system's own description when the folder cannot be opened or the file cannot be written.
    static QString write(const QByteArray& bytes, const QString& folderPath, const QString& stem,
                         const QString& extension, mode_t mode = 0666);
};

} // namespace vantorell
