#pragma once

#include <QString>

namespace vantorell {

// Like `mkdir -p`, but the system's own error reaches the user (SystemError) when a folder cannot
// be made. Anything already at the path, even a file or a dangling link, is left for the write
// that follows to report.
void createFolderIfMissing(const QString& folderPath);

} // namespace vantorell
