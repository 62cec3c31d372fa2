#pragma once

#include "VantorellCore/Support/UserFacingError.h"

namespace vantorell {

class AnnotationRendererError : public UserFacingError {
public:
    enum class Kind { failedToCreateContext, failedToCreateOutputImage };

    explicit AnnotationRendererError(Kind kind);

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

} // namespace vantorell
