#include "Vantorell/UI/Annotator/AnnotatorWindowController.h"

#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"
#include "Vantorell/UI/Common/PanelPlacement.h"
#include "VantorellCore/Engine/AnnotationEditorEngine.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vantorell {

QRectF annotatorContentRect(const QRectF& visibleFrame) {
    const double width = std::max(std::min(visibleFrame.width() * 0.92, 1420.0), 1160.0);
    const double height = std::max(std::min(visibleFrame.height() * 0.88, 880.0), 680.0);
    return PanelPlacement::windowContent(visibleFrame.toRect(),
                                         QSize(int(std::lround(width)), int(std::lround(height))));
}

AnnotatorWindowController::AnnotatorWindowController(Scheduler& scheduler,
                                                     std::function<QMenuBar*(QWidget*)> makeMenuBar,
                                                     QObject* parent)
    : QObject(parent), scheduler_(scheduler), makeMenuBar_(std::move(makeMenuBar)) {}

AnnotatorWindowController::~AnnotatorWindowController() {
    qDeleteAll(std::exchange(windows_, {}));
}

AnnotatorView* AnnotatorWindowController::openAnnotator(const QImage& image, AnnotatorActions actions,
                                                        CompositeRenderer renderer) {
    auto engine = std::make_unique<AnnotationEditorEngine>(QSizeF(image.width(), image.height()),
                                                           AnnotationDocumentSnapshot(), undoDepth);
    auto* window =
        new AnnotatorView(image, std::move(engine), std::move(actions),
                          renderer ? std::move(renderer) : AnnotatorView::defaultRenderer(), scheduler_);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(QStringLiteral("Vantorell Annotator"));
    if (makeMenuBar_)
        window->layout()->setMenuBar(makeMenuBar_(window));

    QScreen* screen = ScreenCoordinateHelper::screenContainingMouse();
    const QRectF visible = screen ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1440, 900);
    const QRect content = annotatorContentRect(visible).toRect();
    // On a low screen the window may be smaller than it would usually allow.
    window->setMinimumSize(minimumWindowSize.boundedTo(content.size()));
    window->setGeometry(content);

    connect(window, &AnnotatorView::closed, this, [this, window] { windowWillClose(window); });
    windows_.append(window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void AnnotatorWindowController::windowWillClose(AnnotatorView* window) {
    if (windows_.removeAll(window) > 0)
        window->deleteLater();
}

} // namespace vantorell
