#pragma once

#include "Vantorell/Commands/AppCommands.h"
#include "Vantorell/Services/Recording/ScreenRecorder.h"
#include "Vantorell/UI/Common/WindowSystem.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarPopovers.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace vantorell {

class CaptureHistoryStore;
class CaptureTile;

// The content of the quick-capture bar: a light card with the brand, nine tiles and the gear and
// hide buttons. It follows the history (the History tile's count) and the recorder (the record
// tile) by itself; every tile gives one of the application's commands, the same as the menus.
class QuickCaptureBarView : public QWidget {
    Q_OBJECT
public:
    // The tiles give `commands`' commands while it exists; `reveal` shows a recording of the
    // history in the file manager and needs nothing of the application.
    QuickCaptureBarView(const CaptureHistoryStore& historyStore, ScreenRecorder* recorder,
                        AppCommands& commands, std::function<void(const QUrl&)> reveal,
                        std::function<void()> onClose, WindowSystem windowSystem = WindowSystem::offscreen(),
                        QWidget* parent = nullptr);

    // The tile with this title as first built ("Capture Area", "Window", ..., "MP4 / GIF",
    // "History", "Guide").
    CaptureTile* tile(const QString& initialTitle) const;
    QList<CaptureTile*> tiles() const;
    QAbstractButton* preferencesButton() const { return preferencesButton_; }
    QAbstractButton* hideButton() const { return hideButton_; }
    bool showsTimerPopover() const { return timerPopover_ != nullptr; }
    bool showsHistoryPopover() const { return historyPopover_ != nullptr; }
    BarPopover* timerPopover() const { return timerPopover_; }
    BarPopover* historyPopover() const { return historyPopover_; }
    // The card inside the view's transparent margin.
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggleTimerPopover();
    void toggleHistoryPopover();
    void updateHistoryTile();
    void updateRecordTile();
    void closePopover(QPointer<BarPopover>& popover);

    const CaptureHistoryStore& historyStore_;
    QPointer<ScreenRecorder> recorder_;
    QPointer<AppCommands> commands_;
    std::function<void(const QUrl&)> reveal_;
    std::function<void()> onClose_;
    WindowSystem windowSystem_;
    QWidget* card_ = nullptr;
    CaptureTile* timerTile_ = nullptr;
    CaptureTile* recordTile_ = nullptr;
    CaptureTile* historyTile_ = nullptr;
    QAbstractButton* preferencesButton_ = nullptr;
    QAbstractButton* hideButton_ = nullptr;
    QPointer<BarPopover> timerPopover_;
    QPointer<BarPopover> historyPopover_;
};

} // namespace vantorell
