#include "Vantorell/UI/QuickOverlayController.h"

#include "Vantorell/UI/Common/Easing.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/QuickOverlayCardView.h"

#include <QPropertyAnimation>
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
                                               QuickOverlayDragFile::Folder dragFolder, QObject* parent)
    : QObject(parent), scheduler_(scheduler),
      screenLocator_(screenLocator ? std::move(screenLocator) : ScreenLocator(&screenUnderPointer)),
      dragFolder_(std::move(dragFolder)), timerModel_(scheduler) {}

QuickOverlayController::~QuickOverlayController() {
    hide();
}

QuickOverlayActions QuickOverlayController::wrapActions(QPointer<QuickOverlayController> controller,
                                                        const QuickOverlayActions& actions) {
    QuickOverlayActions wrapped;
    wrapped.onCopy = [onCopy = actions.onCopy] {
        if (onCopy)
            onCopy();
    };
    wrapped.onAnnotate = closingFirst(controller, actions.onAnnotate);
    wrapped.onPin = closingFirst(controller, actions.onPin);
    wrapped.onAskAI = closingFirst(controller, actions.onAskAI);
    wrapped.onSave = [onSave = actions.onSave] { return onSave ? onSave() : false; };
    wrapped.onRevealFile = [onRevealFile = actions.onRevealFile](const QUrl& url) {
        if (onRevealFile)
            onRevealFile(url);
    };
    wrapped.onDismiss = closingFirst(controller, actions.onDismiss);
    return wrapped;
}

void QuickOverlayController::show(const QuickOverlayPayload& payload, bool autoDismiss,
                                  double autoDismissSeconds, const QuickOverlayActions& actions) {
    hide();

    QScreen* screen = screenLocator_();
    const QRect frame =
        PanelPlacement::quickOverlayCard(screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800));
    auto* panel = new FloatingPanel(frame);

    // Written before the card shows, so a drag can start at the first press.
    const std::optional<QUrl> dragFile = QuickOverlayDragFile::prepare(payload, dragFolder_);

    const QPointer<QuickOverlayController> self(this);
    timerModel_.configure(autoDismiss, dismissDelay(autoDismissSeconds),
                          closingFirst(self, actions.onDismiss));

    auto* card =
        new QuickOverlayCardView(payload, dragFile, timerModel_, wrapActions(self, actions), scheduler_);
    card->setFixedSize(frame.size());
    panel->setContent(card);
    panel->setWindowOpacity(0.0);
    panel->present();
    panel_ = panel;
    card_ = card;

    auto* fade = new QPropertyAnimation(panel, "windowOpacity", panel);
    fade->setDuration(fadeInMilliseconds);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(Easing::easeInOut());
    fade->start(QAbstractAnimation::DeleteWhenStopped);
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
