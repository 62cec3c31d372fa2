#pragma once

#include "Vantorell/UI/Common/PanelPlacement.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <map>

namespace vantorell {

class PinnedScreenshotPanel;

// Screenshots floating above other windows, each in a panel of its own, for as long as the user
// keeps them: any number at once, nothing stored. Each panel opens on the screen under the pointer,
// a little further right and down than the last while others are open.
class PinnedScreenshotManager : public QObject {
    Q_OBJECT
public:
    using ImageAction = std::function<void(const QImage&)>;

    explicit PinnedScreenshotManager(ScreenLocator screenLocator = {}, QObject* parent = nullptr);
    ~PinnedScreenshotManager() override;

    // Opens one more panel showing `image`. Copy and Annotate call back with that image and leave
    // the pin open.
    void pin(const QImage& image, ImageAction onAnnotate, ImageAction onCopy);

    int openCount() const { return int(panels_.size()); }
    // The open panels, in no particular order.
    std::vector<PinnedScreenshotPanel*> panels() const;

private:
    void unpin(const QUuid& id);

    ScreenLocator screenLocator_;
    std::map<QUuid, QPointer<PinnedScreenshotPanel>> panels_;
};

} // namespace vantorell
