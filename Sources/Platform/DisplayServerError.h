#pragma once

#include <QString>

#include <stdexcept>

namespace vantorell::platform {

// A failure of the window system. `description()` is its own account of what went wrong, fit to
// be shown as it stands; `code()` is the window system's error number, 0 when it gave none.
class DisplayServerError : public std::runtime_error {
public:
    explicit DisplayServerError(const QString& description, int code = 0);

    const QString& description() const noexcept { return description_; }
    int code() const noexcept { return code_; }

private:
    QString description_;
    int code_;
};

} // namespace vantorell::platform
