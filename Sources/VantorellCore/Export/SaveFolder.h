#pragma once

#include <QString>

namespace vantorell {

// The file-system side of the folders captures are saved into.
class SaveFolder {
public:
    // "~" and "~/..." name the current user's home, "~name/..." that user's home; a user the
    // system does not know leaves the path as it is.
    static QString expandingTilde(const QString& path);

    // Makes `path` and every missing parent with default permissions, as `mkdir -p` does. Unlike
    // QDir::mkpath it keeps the system's reason for a failure: throws SystemError with it.
    static void createWithParents(const QString& path);
    // The same, unless anything at all is at `path` (a file or a dangling link, too): that is
    // left for the write that follows to report.
    static void createIfMissing(const QString& path);
};

} // namespace vantorell
