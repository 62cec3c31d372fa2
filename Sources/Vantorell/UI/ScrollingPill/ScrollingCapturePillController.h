#pragma once

#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/Common/WindowSystem.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace vantorell {

class FloatingPanel;
class ScrollingCaptureService;
class ScrollingCapturePillView;

// Shows the scrolling-capture pill at the top centre of the screen under the pointer while a
// scrolling capture runs. One pill at a time; it appears and goes at once, and it never hides
// itself: the flow hides it when the capture returns.
class ScrollingCapturePillController : public QObject {
    Q_OBJECT
public:
    explicit ScrollingCapturePillController(ScreenLocator screenLocator = {},
                                            WindowSystem windowSystem = WindowSystem::offscreen(),
                                            QObject* parent = nullptr);
    ~ScrollingCapturePillController() override;

    // Replaces any pill with a new one bound to `service`, whose buttons call `onFinish` and
    // `onCancel` as they are.
    void show(ScrollingCaptureService& service, std::function<void()> onFinish,
              std::function<void()> onCancel);
    void hide();

    // The pill on screen; nullptr while none is shown.
    FloatingPanel* panel() const;
    ScrollingCapturePillView* view() const;

private:
    // Widens the pill, about its centre, when its texts need more room than the design's width.
    void fitToContent();

    ScreenLocator screenLocator_;
    WindowSystem windowSystem_;
    QPointer<FloatingPanel> panel_;
    QPointer<ScrollingCapturePillView> view_;
};

} // namespace vantorell
