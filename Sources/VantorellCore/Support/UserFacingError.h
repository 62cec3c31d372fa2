#pragma once

#include <QString>

#include <exception>
#include <string>

namespace vantorell {

// Base of every error a service reports to the user. `message()` is the exact English text the
// user sees; subclasses add a `kind()` naming their case.
class UserFacingError : public std::exception {
public:
    explicit UserFacingError(QString message);

    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

// A failure of the operating system passed on unchanged: its own description is what the user
// sees.
class SystemError : public UserFacingError {
public:
    SystemError(int code, QString description);

    // Describes errno `code` in the system's words, optionally naming the path involved.
    static SystemError fromErrno(int code, const QString& path = {});

    int code() const noexcept { return code_; }

private:
    int code_;
};

} // namespace vantorell
