#pragma once

#include <QString>

#include <stdexcept>

namespace vantorell::platform {

// The MP4 writer could not be set up. `description()` is the detail the recorder shows after its
// own message prefix.
class MediaWriterError : public std::runtime_error {
public:
    explicit MediaWriterError(const QString& description);

    const QString& description() const noexcept { return description_; }

    // The texts of the set-up steps that have no system error of their own.
    static QString cannotAttachVideoInput() { return QStringLiteral("Cannot attach H.264 video input."); }
    static QString unknownStartError() { return QStringLiteral("Unknown startWriting error"); }

private:
    QString description_;
};

} // namespace vantorell::platform
