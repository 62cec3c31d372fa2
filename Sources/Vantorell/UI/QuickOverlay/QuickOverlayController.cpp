#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"

#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"

#include <QScreen>

namespace vantorell {

namespace {

std::function<void()> closingFirst(QPointer<QuickOverlayController> controller,
                                   std::function<void()> action) {
    return [controller, action = std::move(action)] {
        if (controller)
            controller->hide();
        if (action)
            action();
    };
}

} // namespace

QuickOverlayController::QuickOverlayController(Scheduler& scheduler, ScreenLocator screenLocator,
                                               QuickOverlayDragFile::Folder dragFolder,
                                               WindowSystem windowSystem, QObject* parent)
    : QObject(parent), scheduler_(scheduler),
      screenLocator_(screenLocator ? std::move(screenLocator) : ScreenLocator(&screenUnderPointer)),
      windowSystem_(windowSystem), dragFolder_(std::move(dragFolder)), timerModel_(scheduler) {}

QuickOverlayController::~QuickOverlayController() {
    hide();
}

QuickOverlayActions QuickOverlayController::wrapActions(QPointer<QuickOverlayController> controller,
                                                        const QuickOverlayActions& actions) {
    // The card calls only what is set: Copy, Save and Reveal go to the caller as they are.
    QuickOverlayActions wrapped = actions;
    wrapped.onAnnotate = closingFirst(controller, actions.onAnnotate);
    wrapped.onPin = closingFirst(controller, actions.onPin);
    wrapped.onAskAI = closingFirst(controller, actions.onAskAI);
    wrapped.onDismiss = closingFirst(controller, actions.onDismiss);
    return wrapped;
}

void QuickOverlayController::show(const QuickOverlayPayload& payload, bool autoDismiss,
                                  double autoDismissSeconds, const QuickOverlayActions& actions) {
    hide();

    QScreen* screen = screenLocator_();
    const QRect frame =
        PanelPlacement::quickOverlayCard(screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800));
    auto* panel = new FloatingPanel(frame, windowSystem_);

    // A capture still encoding hands its drag file over once written; anything else has it before
    // the card shows, so a drag can start at the first press.
    const auto* screenshot = std::get_if<QuickOverlayScreenshot>(&payload);
    const std::shared_ptr<const PresentedCapture> pending =
        screenshot && screenshot->capture && !screenshot->capture->isEncoded() ? screenshot->capture
                                                                               : nullptr;
    const std::optional<QUrl> dragFile =
        pending ? std::nullopt : QuickOverlayDragFile::prepare(payload, dragFolder_);

    const QPointer<QuickOverlayController> self(this);
    timerModel_.configure(autoDismiss, dismissDelay(autoDismissSeconds),
                          closingFirst(self, actions.onDismiss));

    auto* card =
        new QuickOverlayCardView(payload, dragFile, timerModel_, wrapActions(self, actions), scheduler_);
    card->setFixedSize(frame.size());
    if (pending)
        connect(pending.get(), &PresentedCapture::dragFileReady, card, &QuickOverlayCardView::setDragFileURL);
    panel->setContent(card);
    panel->presentFadingIn(fadeInMilliseconds);
    panel_ = panel;
    card_ = card;
}

void QuickOverlayController::hide() {
    timerModel_.stop();
    const QPointer<FloatingPanel> panel = panel_;
    const QPointer<QuickOverlayCardView> card = card_;
    panel_ = nullptr;
    card_ = nullptr;
    if (!panel)
        return;
    if (card && card->isDragInFlight()) {
        // The drag's own event loop is still running in the preview: deleting the panel now would
        // pull the view out from under it. Off screen now, gone once the drag has ended.
        panel->hide();
        connect(card, &QuickOverlayCardView::dragEnded, panel, &FloatingPanel::dismiss);
        return;
    }
    panel->dismiss();
}

} // namespace vantorell
