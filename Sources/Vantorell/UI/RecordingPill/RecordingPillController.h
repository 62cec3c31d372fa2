#pragma once

#include "Platform/DesktopContent.h"
#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/Common/WindowSystem.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace vantorell {

class FloatingPanel;
class ScreenRecorder;
class RecordingPillView;

// Shows the recording pill at the top centre of the screen under the pointer while a recording
// runs. One pill at a time; it never hides itself: the recording flow hides it when the recording
// stops or fails to start. Its window is the one the recorder leaves out of the picture.
class RecordingPillController : public QObject {
    Q_OBJECT
public:
    explicit RecordingPillController(ScreenLocator screenLocator = {},
                                     WindowSystem windowSystem = WindowSystem::offscreen(),
                                     QObject* parent = nullptr);
    ~RecordingPillController() override;

    // Replaces any pill with a new one showing `recorder`'s state, whose Stop calls `onStop`.
    void show(ScreenRecorder& recorder, std::function<void()> onStop);
    // What show() does in two steps: the pill and its window made, not yet on screen, so that the
    // recorder can leave the window out before the pill shows; then the pill shown.
    void prepare(ScreenRecorder& recorder, std::function<void()> onStop);
    void present();
    void hide();

    // The pill's window while one is made.
    std::optional<platform::WindowId> panelWindowId() const;

    FloatingPanel* panel() const;
    RecordingPillView* view() const;

private:
    // The pill is as wide as its content, centred where the panel was placed.
    void fitToContent();

    ScreenLocator screenLocator_;
    WindowSystem windowSystem_;
    QPointer<FloatingPanel> panel_;
    QPointer<RecordingPillView> view_;
};

} // namespace vantorell
