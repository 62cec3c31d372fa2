#pragma once

#include "ScopedVariable.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace vantorell::testing {

// A private Xvfb server for tests of code that talks to X11. Starts on a free display number
// (Xvfb picks it and reports it through -displayfd) and stops when destroyed. Nothing is shared
// with the user's own display.
class XvfbServer {
public:
    // `screenGeometry` is Xvfb's "WxHxDepth"; `extraArguments` go to Xvfb unchanged.
    explicit XvfbServer(const QString& screenGeometry = QStringLiteral("1280x800x24"),
                        const QStringList& extraArguments = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool isRunning() const { return pid_ > 0 && !displayName_.isEmpty(); }
    // Such as ":93".
    const QString& displayName() const { return displayName_; }
    // Why the server could not start, for the test's failure message.
    const QString& error() const { return error_; }

private:
    pid_t pid_ = -1;
    QString displayName_;
    QString error_;
};

// Points DISPLAY at `server` for the life of this object and restores the old value after.
class ScopedDisplay {
public:
    explicit ScopedDisplay(const XvfbServer& server);
    ~ScopedDisplay();
    ScopedDisplay(const ScopedDisplay&) = delete;
    ScopedDisplay& operator=(const ScopedDisplay&) = delete;

private:
    ScopedVariable display_;
};

} // namespace vantorell::testing
