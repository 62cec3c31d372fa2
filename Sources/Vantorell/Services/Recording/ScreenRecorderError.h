#pragma once

#include "VantorellCore/Support/UserFacingError.h"

namespace vantorell {

// Failures of screen recording. Each carries the text the shell shows.
class ScreenRecorderError : public UserFacingError {
public:
    enum class Kind { writerSetupFailed, alreadyRecording, notRecording, noFramesCaptured };

    explicit ScreenRecorderError(Kind kind, const QString& detail = {});

    Kind kind() const noexcept { return kind_; }
    // What the writer's set-up reported; empty for the other kinds.
    const QString& detail() const noexcept { return detail_; }
    bool operator==(const ScreenRecorderError& other) const noexcept {
        return kind_ == other.kind_ && detail_ == other.detail_;
    }

    static QString messageFor(Kind kind, const QString& detail = {});

private:
    Kind kind_;
    QString detail_;
};

} // namespace vantorell
