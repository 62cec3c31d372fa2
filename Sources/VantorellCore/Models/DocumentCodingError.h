#pragma once

#include "VantorellCore/Support/UserFacingError.h"

#include <QStringList>

namespace vantorell {

// Why a serialised document could not be read. `codingPath()` names where in the tree the
// reader was: object keys, and list positions as decimal indices.
class DocumentDecodingError : public UserFacingError {
public:
    enum class Kind {
        keyNotFound,
        typeMismatch,
        dataCorrupted,
    };

    DocumentDecodingError(Kind kind, QStringList codingPath, QString description);

    Kind kind() const noexcept { return kind_; }
    const QStringList& codingPath() const noexcept { return codingPath_; }
    // The path joined by dots, e.g. "annotations.0.kind".
    QString codingPathText() const { return codingPath_.join(u'.'); }

private:
    Kind kind_;
    QStringList codingPath_;
};

// A value the serialised form cannot hold (a number that is not finite), with where it was met.
class DocumentEncodingError : public UserFacingError {
public:
    DocumentEncodingError(QStringList codingPath, QString description);

    const QStringList& codingPath() const noexcept { return codingPath_; }

private:
    QStringList codingPath_;
};

} // namespace vantorell
