#include "VantorellCore/Support/UserFacingError.h"

#include <cstring>

namespace vantorell {

UserFacingError::UserFacingError(QString message)
    : message_(std::move(message)), utf8_(message_.toStdString()) {}

SystemError::SystemError(int code, QString description)
    : UserFacingError(std::move(description)), code_(code) {}

SystemError SystemError::fromErrno(int code, const QString& path) {
    QString text = QString::fromLocal8Bit(std::strerror(code));
    if (!path.isEmpty())
        text = QStringLiteral("%1: \u201c%2\u201d").arg(text, path);
    return SystemError(code, text);
}

} // namespace vantorell
