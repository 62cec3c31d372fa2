#pragma once

#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarActions.h"

#include <functional>

namespace vantorell {

class AppCommands;

// The bar's callbacks, each reaching the same command as the menus and hotkeys while `commands`
// exists. Annotate and pin act on screenshots only; reveal needs nothing of the application and
// goes to `revealFile` directly.
QuickCaptureBarActions makeQuickCaptureBarActions(AppCommands* commands,
                                                  std::function<void(const QUrl&)> revealFile);

} // namespace vantorell
