#pragma once

#include "Vantorell/Services/Capture/PickableWindow.h"

#include <QObject>

#include <optional>

namespace vantorell {

// The window under the pointer while the picker runs, shared by the views of every screen.
class WindowPickerState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<PickableWindow>& hoveredWindow() const { return hoveredWindow_; }
    // Announces every assignment, also of the same window.
    void setHoveredWindow(std::optional<PickableWindow> window);

signals:
    void hoveredWindowChanged();

private:
    std::optional<PickableWindow> hoveredWindow_;
};

} // namespace vantorell
