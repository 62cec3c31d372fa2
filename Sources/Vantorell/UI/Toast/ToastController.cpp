#include "Vantorell/UI/Toast/ToastController.h"

#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Toast/ToastBannerView.h"

#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vantorell {

namespace {

constexpr int sideMargin = 24;

} // namespace

ToastController::ToastController(Scheduler& scheduler, ScreenLocator screenLocator, WindowSystem windowSystem,
                                 QObject* parent)
    : QObject(parent), scheduler_(scheduler),
      screenLocator_(screenLocator ? std::move(screenLocator) : ScreenLocator(&screenUnderPointer)),
      windowSystem_(windowSystem) {}

ToastController::~ToastController() {
    dismissal_.cancel();
    if (panel_)
        panel_->dismiss();
}

FloatingPanel* ToastController::panel() const {
    return panel_;
}

ToastBannerView* ToastController::bannerView() const {
    return banner_;
}

void ToastController::show(const QString& title, const std::optional<QString>& subtitle,
                           const QString& symbol, bool isError, double duration,
                           const std::optional<QString>& actionTitle, std::function<void()> onAction) {
    // The old deadline must never remove the new banner.
    dismissal_.cancel();
    if (panel_)
        panel_->dismiss();

    QPointer<ToastController> self(this);
    auto* banner = new ToastBannerView({title, subtitle, symbol, isError, actionTitle},
                                       [self, onAction = std::move(onAction)] {
                                           if (self)
                                               self->hide();
                                           if (onAction)
                                               onAction();
                                       });
    QScreen* screen = screenLocator_();
    const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // The toast widens for a text that needs it, up to the screen's width less a margin; only a
    // text from outside (a file name, an error's detail) can be longer, and that one is cut.
    const int width = std::min(banner->sizeHint().width(), visible.width() - 2 * sideMargin);
    auto* panel = new FloatingPanel(PanelPlacement::toastOfWidth(visible, width), windowSystem_);
    panel->setContent(banner);
    panel->presentFadingIn(fadeInMilliseconds);
    panel_ = panel;
    banner_ = banner;

    if (std::isinf(duration) && duration > 0)
        return; // stays until replaced
    const double seconds = std::isfinite(duration) ? std::max(duration, 0.0) : 0.0;
    dismissal_ = scheduler_.after(Millis(std::llround(seconds * 1000.0)), [self] {
        if (self)
            self->hide();
    });
}

void ToastController::hide() {
    dismissal_.cancel();
    dismissal_ = {};
    if (panel_)
        panel_->dismiss();
    panel_ = nullptr;
    banner_ = nullptr;
}

} // namespace vantorell
