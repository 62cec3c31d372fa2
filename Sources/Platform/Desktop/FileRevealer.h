#pragma once

#include <QUrl>

namespace vantorell::platform {

// Shows a file selected in the desktop's file manager (the FileManager1 service on the session
// bus); where no file manager answers, opens the folder that holds it. Only local files are
// shown; any other address is ignored.
void revealInFileManager(const QUrl& fileUrl);

} // namespace vantorell::platform
