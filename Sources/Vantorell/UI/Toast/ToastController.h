#pragma once

#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/Common/WindowSystem.h"
#include "VantorellCore/Support/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace vantorell {

class FloatingPanel;
class ToastBannerView;

// The transient feedback banner. One at a time: a new toast replaces the one on screen at once,
// fades in, and hides itself after its duration. The banner never takes keyboard focus.
class ToastController : public QObject {
    Q_OBJECT
public:
    static constexpr int fadeInMilliseconds = 160;

    explicit ToastController(Scheduler& scheduler, ScreenLocator screenLocator = {},
                             WindowSystem windowSystem = WindowSystem::offscreen(),
                             QObject* parent = nullptr);
    ~ToastController() override;

    // `duration` in seconds. The action button, shown when `actionTitle` is given, hides the banner
    // and then runs `onAction`.
    void show(const QString& title, const std::optional<QString>& subtitle, const QString& symbol,
              bool isError, double duration, const std::optional<QString>& actionTitle = std::nullopt,
              std::function<void()> onAction = {});
    void hide();

    // The panel on screen, for inspection; nullptr while hidden.
    FloatingPanel* panel() const;
    ToastBannerView* bannerView() const;

private:
    Scheduler& scheduler_;
    ScreenLocator screenLocator_;
    WindowSystem windowSystem_;
    QPointer<FloatingPanel> panel_;
    QPointer<ToastBannerView> banner_;
    ScheduledWork dismissal_;
};

} // namespace vantorell
