#pragma once

#include "Vantorell/Commands/AppCommands.h"
#include "Vantorell/Services/Recording/ScreenRecorder.h"
#include "Vantorell/UI/Common/FloatingPanel.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;

namespace vantorell {

class CaptureHistoryStore;
class QuickCaptureBarView;

// The bar's window: floats above other windows on every workspace like the other panels, but,
// unlike them, becomes the active window when shown so that the application comes forward.
class QuickCaptureBarWindow : public FloatingPanel {
    Q_OBJECT
public:
    static constexpr int barWidth = 938;
    static constexpr int barHeight = 96;

    QuickCaptureBarWindow(const QRect& frame, QuickCaptureBarView* view, WindowSystem windowSystem);

    QuickCaptureBarView* view() const { return view_; }
    // Brings the bar to the front and makes it the active window.
    void activate();

private:
    QuickCaptureBarView* view_;
};

// Where the bar first appears: centred at the bottom of `visible` (a screen's available
// geometry), 34 above its lower edge; `width` is the bar's, wider than usual where its titles
// need the room.
QRect quickCaptureBarFrame(const QRect& visible, int width = QuickCaptureBarWindow::barWidth);

// Owns the floating quick-capture bar. The window is built by the first show() on the screen under
// the pointer and from then on only hidden and shown again, where it was left.
class QuickCaptureBarController : public QObject {
    Q_OBJECT
public:
    // `recorder` may be empty: the record tile then stays in its idle look. The bar gives
    // `commands`' commands, as the menus do; `reveal` shows a file in the file manager.
    QuickCaptureBarController(const CaptureHistoryStore& historyStore, ScreenRecorder* recorder,
                              AppCommands& commands, std::function<void(const QUrl&)> reveal,
                              WindowSystem windowSystem = WindowSystem::offscreen(),
                              QObject* parent = nullptr);
    ~QuickCaptureBarController() override;

    void show();
    // Shortcuts the bar's window takes while it is active (the main menu's).
    void setWindowActions(QList<QAction*> actions) { windowActions_ = std::move(actions); }
    // Takes the bar off the screen, keeping the window and its state for the next show().
    void hidePanel();

    // Empty until the first show().
    QuickCaptureBarWindow* panel() const { return panel_.get(); }
    bool isVisible() const;

private:
    const CaptureHistoryStore& historyStore_;
    QPointer<ScreenRecorder> recorder_;
    AppCommands& commands_;
    std::function<void(const QUrl&)> reveal_;
    WindowSystem windowSystem_;
    QList<QAction*> windowActions_;
    std::unique_ptr<QuickCaptureBarWindow> panel_;
};

} // namespace vantorell
