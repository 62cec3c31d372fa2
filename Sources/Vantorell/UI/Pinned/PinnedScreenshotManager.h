#pragma once

#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/Common/WindowSystem.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>

namespace vantorell {

class PinnedScreenshotPanel;
class PresentedCapture;

// Screenshots floating above other windows, each in a panel of its own, for as long as the user
// keeps them: any number at once, nothing stored. Each panel opens on the screen under the pointer,
// a little further right and down than the last while others are open, and keeps the capture it
// shows, so that its copies are served from that capture.
class PinnedScreenshotManager : public QObject {
    Q_OBJECT
public:
    using CaptureAction = std::function<void(const PresentedCapture&)>;
    // What a panel's buttons do with its capture; an action left empty does nothing.
    struct Actions {
        CaptureAction onAnnotate;
        CaptureAction onCopy;
    };

    explicit PinnedScreenshotManager(ScreenLocator screenLocator = {},
                                     WindowSystem windowSystem = WindowSystem::offscreen(),
                                     QObject* parent = nullptr);
    ~PinnedScreenshotManager() override;

    // Opens one more panel showing `capture`'s image. Copy and Annotate call back with that
    // capture and leave the pin open.
    void pin(std::shared_ptr<const PresentedCapture> capture, Actions actions);

    int openCount() const { return int(panels_.size()); }
    // The open panels, in no particular order.
    std::vector<PinnedScreenshotPanel*> panels() const;

private:
    void unpin(const QUuid& id);

    ScreenLocator screenLocator_;
    WindowSystem windowSystem_;
    std::map<QUuid, QPointer<PinnedScreenshotPanel>> panels_;
};

} // namespace vantorell
