#include "Vantorell/UI/Preferences/PreferencesWindowController.h"

#include "Vantorell/UI/Common/ClosingWindow.h"
#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/MainMenu/MainMenu.h"
#include "Vantorell/UI/Preferences/PreferencesView.h"

namespace vantorell {

QRect preferencesWindowContent(const QRect& visible, int menuBarHeight) {
    return PanelPlacement::windowContent(
        visible, QSize(PreferencesView::viewWidth, PreferencesView::viewHeight + menuBarHeight),
        QSize(PreferencesView::viewWidth, PreferencesView::minimumViewHeight + menuBarHeight));
}

PreferencesWindowController::PreferencesWindowController(PreferencesEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {}

PreferencesWindowController::~PreferencesWindowController() {
    delete window_.data();
}

void PreferencesWindowController::show() {
    if (!window_) {
        const QRect visible = ClosingWindow::visibleAreaUnderPointer().toRect();
        view_ = new PreferencesView(environment_);
        window_ = new ClosingWindow(QStringLiteral("Vantorell v2.1 Preferences"), Qt::WindowCloseButtonHint,
                                    view_, mainMenu_ ? mainMenu_->makeMenuBar(nullptr) : nullptr);
        window_->placeIn(preferencesWindowContent(visible, window_->menuBarHeight()));
        connect(window_, &ClosingWindow::willClose, this, &PreferencesWindowController::windowWillClose);
    }
    window_->bringForward();
}

ClosingWindow* PreferencesWindowController::window() const {
    return window_;
}

PreferencesView* PreferencesWindowController::view() const {
    return view_;
}

void PreferencesWindowController::windowWillClose() {
    window_ = nullptr;
    view_ = nullptr;
}

} // namespace vantorell
