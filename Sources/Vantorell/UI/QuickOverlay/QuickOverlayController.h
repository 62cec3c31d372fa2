#pragma once

#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/Common/WindowSystem.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayActions.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayDragFile.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayPayload.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayTimerModel.h"

#include <QObject>
#include <QPointer>

namespace vantorell {

class FloatingPanel;
class QuickOverlayCardView;

// Owns the card shown after every capture: a 356 x 256 panel 20 points in from the bottom-left
// corner of the screen under the pointer. A new card replaces the shown one at once and fades in;
// closing never fades. The card's countdown model lives as long as the controller and is set up
// afresh for every card.
class QuickOverlayController : public QObject {
    Q_OBJECT
public:
    static constexpr int fadeInMilliseconds = 180;
    static constexpr double shortestDismissDelay = 3.0;

    explicit QuickOverlayController(Scheduler& scheduler, ScreenLocator screenLocator = {},
                                    QuickOverlayDragFile::Folder dragFolder = {},
                                    WindowSystem windowSystem = WindowSystem::offscreen(),
                                    QObject* parent = nullptr);
    ~QuickOverlayController() override;

    // Closes any card and shows one for `payload`. With `autoDismiss` the card closes itself after
    // `autoDismissSeconds`, never fewer than 3.
    void show(const QuickOverlayPayload& payload, bool autoDismiss, double autoDismissSeconds,
              const QuickOverlayActions& actions);
    // Closes the card at once; with none shown it only stops the countdown.
    void hide();

    FloatingPanel* panel() const { return panel_; }
    QuickOverlayCardView* card() const { return card_; }
    QuickOverlayTimerModel& timerModel() { return timerModel_; }
    // Where the cards' drag files go; a capture shown on a card writes its drag file there.
    const QuickOverlayDragFile::Folder& dragFolder() const { return dragFolder_; }

    // The countdown's delay for a requested number of seconds: at least 3, also for a value that
    // is no number.
    static double dismissDelay(double seconds) {
        return seconds > shortestDismissDelay ? seconds : shortestDismissDelay;
    }

    // The callbacks the card is given: Copy, Save and Reveal are the caller's own and leave the card
    // open; Annotate, Pin, Ask AI and Dismiss close it first. Once the controller is gone the
    // caller's callbacks still run, without the closing.
    static QuickOverlayActions wrapActions(QPointer<QuickOverlayController> controller,
                                           const QuickOverlayActions& actions);

private:
    Scheduler& scheduler_;
    ScreenLocator screenLocator_;
    WindowSystem windowSystem_;
    QuickOverlayDragFile::Folder dragFolder_;
    QuickOverlayTimerModel timerModel_;
    QPointer<FloatingPanel> panel_;
    QPointer<QuickOverlayCardView> card_;
};

} // namespace vantorell
