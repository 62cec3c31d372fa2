#pragma once

#include "Vantorell/UI/Common/WindowSystem.h"

#include <QWidget>

namespace vantorell {

// A frameless top-level panel that floats above ordinary windows on every workspace and never
// takes keyboard focus or activates the application, yet its buttons take clicks. It is
// transparent: the content draws its own card and shadow inside the panel's bounds (cut to the
// painted pixels where no compositing manager runs, see TranslucencyFallback). A panel is
// shown once; hiding it deletes it, and the next show builds a new one.
class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    enum class Input {
        Accepts,
        // For decorations that must never catch a click; such panels also stay clear of the window
        // manager, which puts them above the other floating panels.
        PassesThrough,
    };

    FloatingPanel(const QRect& frame, WindowSystem windowSystem, Input input = Input::Accepts);

    const WindowSystem& windowSystem() const { return windowSystem_; }

    // Fills the panel with `content` (the panel takes ownership).
    void setContent(QWidget* content);
    // Brings the panel to the front without activating the application.
    void present();
    // Presents the panel fully transparent and fades it in over `milliseconds` (ease in and out).
    void presentFadingIn(int milliseconds);
    // Removes the panel at once, without animation, and deletes it.
    void dismiss();

private:
    WindowSystem windowSystem_;
};

} // namespace vantorell
