#pragma once

#include "Platform/Input/PointerInput.h"
#include "Platform/X11/X11Connection.h"

#include <QString>

#include <memory>
#include <optional>

namespace vantorell::platform {

// Pointer input through the XTest extension on a connection of its own: a warp of the core
// pointer, and wheel notches as presses and releases of buttons 4 (up) and 5 (down), which is all
// X11 knows of a wheel. Every call returns once the server has handled what it sent, so that a
// caller's following wait starts after the input took effect.
class X11PointerInput final : public PointerInput {
public:
    // None when the display does not answer or offers no XTest.
    static std::unique_ptr<X11PointerInput> connect(const QString& displayName);

    explicit X11PointerInput(std::shared_ptr<X11Connection> connection);

    void warpPointer(const QPoint& position) override;
    void scrollWheel(const QPoint& position, int clicks) override;

private:
    std::optional<QPoint> pointer();
    void warp(const QPoint& position);

    std::shared_ptr<X11Connection> connection_;
};

} // namespace vantorell::platform
