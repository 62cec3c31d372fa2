#include "Vantorell/UI/Preferences/PreferencesWindowController.h"

#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/Common/VantTheme.h"
#include "Vantorell/UI/MainMenu.h"
#include "Vantorell/UI/Preferences/ClosingWindow.h"
#include "Vantorell/UI/Preferences/PreferencesView.h"

#include <QScreen>

#include <cmath>

namespace vantorell {

QPointF preferencesWindowOrigin(const QRectF& visible) {
    return {visible.center().x() - PreferencesView::viewWidth / 2.0,
            visible.center().y() - PreferencesView::viewHeight / 2.0};
}

PreferencesWindowController::PreferencesWindowController(PreferencesEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {}

PreferencesWindowController::~PreferencesWindowController() {
    delete window_.data();
}

void PreferencesWindowController::show() {
    if (!window_) {
        const QScreen* screen = screenUnderPointer();
        const QRectF visible = screen ? QRectF(screen->availableGeometry()) : QRectF();
        view_ = new PreferencesView(environment_);
        auto* window = new ClosingWindow(Qt::WindowCloseButtonHint, view_,
                                         mainMenu_ ? mainMenu_->makeMenuBar(nullptr) : nullptr);
        window->setWindowTitle(QStringLiteral("Vantorell v2.1 Preferences"));
        const QPointF origin = preferencesWindowOrigin(visible);
        window->move(int(std::lround(origin.x())), int(std::lround(origin.y())));
        connect(window, &ClosingWindow::willClose, this, &PreferencesWindowController::windowWillClose);
        window_ = window;
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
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
