#include "Vantorell/UI/AIAssistant/LocalVisionAIWindowController.h"

#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"
#include "Vantorell/UI/AIAssistant/LocalVisionAIView.h"
#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/Common/VantTheme.h"

#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace vantorell {

namespace {

constexpr int windowSide = 580;

} // namespace

QRect aiWindowContent(const QRect& visible, int menuBarHeight) {
    // The content is 580 x 580 where the screen allows; a menu bar comes on top of it.
    return PanelPlacement::windowContent(visible, QSize(windowSide, windowSide + menuBarHeight),
                                         QSize(500, 480 + menuBarHeight));
}

LocalVisionAIWindowController::LocalVisionAIWindowController(QUrl cloudEndpoint, AppPreferences& preferences,
                                                             Scheduler& scheduler, QObject* parent)
    : QObject(parent), cloudEndpoint_(std::move(cloudEndpoint)), preferences_(preferences),
      scheduler_(scheduler) {}

LocalVisionAIWindowController::~LocalVisionAIWindowController() {
    delete window_;
}

void LocalVisionAIWindowController::show(const QImage& image, LocalVisionAICallbacks callbacks) {
    if (window_) {
        // Never reused: the next screenshot starts from fresh state. A run of the old window
        // keeps its own state alive until it ends.
        window_->close();
        window_ = nullptr;
    }

    auto model =
        LocalVisionAIViewModel::create(image, std::move(callbacks), cloudEndpoint_, preferences_, scheduler_);

    auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(windowTitle);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, VantTheme::windowBackground());
    window->setPalette(palette);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* view = new LocalVisionAIView(std::move(model));
    layout->addWidget(view);
    if (prepareWindow)
        prepareWindow(window);

    const QScreen* screen = ScreenCoordinateHelper::screenContainingMouse();
    const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
    const int menuBarHeight = layout->menuBar() ? layout->menuBar()->sizeHint().height() : 0;
    window->setGeometry(aiWindowContent(visible, menuBarHeight));
    window_ = window;
    view_ = view;
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace vantorell
