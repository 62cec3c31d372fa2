#include "Vantorell/UI/Pinned/PinnedScreenshotManager.h"

#include "Vantorell/Services/Output/PresentedCapture.h"
#include "Vantorell/UI/Pinned/PinnedPanelGeometry.h"
#include "Vantorell/UI/Pinned/PinnedScreenshotPanel.h"
#include "Vantorell/UI/Pinned/PinnedScreenshotView.h"

#include <QGuiApplication>
#include <QScreen>

namespace vantorell {

namespace {
constexpr qreal dimmedOpacity = 0.65;
}

PinnedScreenshotManager::PinnedScreenshotManager(ScreenLocator screenLocator, WindowSystem windowSystem,
                                                 QObject* parent)
    : QObject(parent),
      screenLocator_(screenLocator ? std::move(screenLocator) : ScreenLocator(screenUnderPointer)),
      windowSystem_(windowSystem) {}

PinnedScreenshotManager::~PinnedScreenshotManager() {
    for (auto& [id, panel] : panels_)
        delete panel.data();
}

void PinnedScreenshotManager::pin(std::shared_ptr<const PresentedCapture> capture, Actions pinActions) {
    const QImage& image = capture->image();
    QScreen* screen = screenLocator_();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const double scale = screen ? screen->devicePixelRatio() : 1.0;
    const QRect frame = pinnedPanelGeometry(image.size(), available, scale, openCount());

    const QUuid id = QUuid::createUuid();
    const QPointer<PinnedScreenshotManager> self(this);
    auto panelRef = std::make_shared<QPointer<PinnedScreenshotPanel>>();
    PinnedScreenshotView::Actions actions;
    actions.onCopy = [capture, onCopy = std::move(pinActions.onCopy)] {
        if (onCopy)
            onCopy(*capture);
    };
    actions.onAnnotate = [capture, onAnnotate = std::move(pinActions.onAnnotate)] {
        if (onAnnotate)
            onAnnotate(*capture);
    };
    actions.onToggleOpacity = [panelRef](bool dimmed) {
        if (QPointer<PinnedScreenshotPanel> panel = *panelRef)
            panel->setWindowOpacity(dimmed ? dimmedOpacity : 1.0);
    };
    actions.onClose = [self, id] {
        if (self)
            self->unpin(id);
    };
    auto* panel = new PinnedScreenshotPanel(
        frame, new PinnedScreenshotView(image, std::move(actions), *windowSystem_.compositor), windowSystem_);
    *panelRef = panel;
    panel->present();
    panels_.emplace(id, panel);
}

std::vector<PinnedScreenshotPanel*> PinnedScreenshotManager::panels() const {
    std::vector<PinnedScreenshotPanel*> open;
    for (const auto& [id, panel] : panels_)
        if (panel)
            open.push_back(panel);
    return open;
}

void PinnedScreenshotManager::unpin(const QUuid& id) {
    const auto found = panels_.find(id);
    if (found == panels_.end())
        return;
    const QPointer<PinnedScreenshotPanel> panel = found->second;
    panels_.erase(found);
    // Runs inside the panel's own button: the panel goes once the click has been handled.
    if (panel)
        panel->dismiss();
}

} // namespace vantorell
