#pragma once

#include "Vantorell/UI/Common/CapsulePill.h"

#include <functional>

class QLabel;

namespace vantorell {

class DaylightButton;
class PillCancelButton;
class ScrollingCaptureService;

// The content of the scrolling-capture pill: a pulsing dot, the service's status line and frame
// count, "Finish & Stitch" and a cancel button on a gold-rimmed capsule. It keeps no capture state:
// it shows the service's published values as they change and hands both presses on unchanged.
// The pill can be dragged anywhere by its background.
class ScrollingCapturePillView : public CapsulePill {
    Q_OBJECT
public:
    ScrollingCapturePillView(ScrollingCaptureService& service, std::function<void()> onFinish,
                             std::function<void()> onCancel, QWidget* parent = nullptr);

    // "<n> frames captured", also for one frame.
    static QString frameCountText(int count);

    QLabel* statusLabel() const { return status_; }
    QLabel* countLabel() const { return count_; }
    DaylightButton* finishButton() const { return finish_; }
    PillCancelButton* cancelButton() const { return cancel_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* status_ = nullptr;
    QLabel* count_ = nullptr;
    DaylightButton* finish_ = nullptr;
    PillCancelButton* cancel_ = nullptr;
};

} // namespace vantorell
