#pragma once

#include "Platform/Desktop/FileRevealer.h"

#include <QUrl>

namespace vantorell {

// Shows a file to the user in their file manager.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;

    // Opens a file manager window on `file`'s folder with the file selected, where the desktop's
    // file manager can do that, else the folder alone. Returns at once; never fails visibly.
    virtual void reveal(const QUrl& file) = 0;
};

// The desktop's own file manager, as the platform layer reaches it.
class DesktopFileRevealer final : public FileRevealer {
public:
    void reveal(const QUrl& file) override { platform::revealInFileManager(file); }
};

} // namespace vantorell
