#include "Vantorell/UI/QuickGuide/QuickGuideWindowController.h"

#include "Vantorell/UI/Common/AppActivationNotifier.h"
#include "Vantorell/UI/Common/ClosingWindow.h"
#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/MainMenu/MainMenu.h"
#include "Vantorell/UI/QuickGuide/QuickGuideView.h"

#include <QCoreApplication>

namespace vantorell {

QRect quickGuideWindowContent(const QRect& visible, int menuBarHeight) {
    return PanelPlacement::windowContent(
        visible, QSize(QuickGuideView::viewWidth, QuickGuideView::viewHeight + menuBarHeight),
        QSize(QuickGuideView::viewWidth, QuickGuideView::minimumViewHeight + menuBarHeight), 16);
}

QuickGuideWindowController::QuickGuideWindowController(AppPreferences& preferences,
                                                       PermissionAccess permissions,
                                                       AppActivationNotifier* activation, QObject* parent)
    : QObject(parent), preferences_(preferences), permissions_(std::move(permissions)),
      activation_(activation) {}

QuickGuideWindowController::~QuickGuideWindowController() {
    delete window_.data();
}

void QuickGuideWindowController::show() {
    if (!window_) {
        const QRect visible = ClosingWindow::visibleAreaUnderPointer().toRect();
        view_ = new QuickGuideView(preferences_, permissions_, activation_, [self = QPointer(this)] {
            if (self && self->window_)
                self->window_->close();
        });
        window_ = new ClosingWindow(QStringLiteral("Vantorell v2.1 \u2014 Quick-Start & Features Guide"),
                                    Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint, view_,
                                    mainMenu_ ? mainMenu_->makeMenuBar(nullptr) : nullptr);
        window_->placeIn(quickGuideWindowContent(visible, window_->menuBarHeight()));
        connect(window_, &ClosingWindow::willClose, this, &QuickGuideWindowController::windowWillClose);
    }
    window_->bringForward();
    // Every widget shown with the window asks for its repaint in a posted event. Marked now, they
    // are painted with the window's first exposure; left queued, they would arrive after it and
    // have the whole window painted a second time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

ClosingWindow* QuickGuideWindowController::window() const {
    return window_;
}

QuickGuideView* QuickGuideWindowController::view() const {
    return view_;
}

void QuickGuideWindowController::windowWillClose() {
    window_ = nullptr;
    view_ = nullptr;
}

} // namespace vantorell
