#pragma once

#include "Vantorell/Services/Capture/DisplaySnapshot.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionMode.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionOutcome.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionOverlayView.h"
#include "Vantorell/UI/Common/WindowSystem.h"
#include "Vantorell/UI/OverlaySession/OverlaySession.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vantorell {

namespace platform {
class DisplayServer;
} // namespace platform

class AppPreferences;
class KeyHandlingOverlayPanel;

// Runs the full-screen area selection: one panel per display, over frozen snapshots or the live
// screen, ending in exactly one outcome for the caller. A new selection replaces a running one
// without a word to the replaced one's caller.
class AreaSelectionController : public QObject {
    Q_OBJECT
public:
    // `preferences` is what the record options read and write. With `displayServer` (not owned),
    // the pictures behind a live selection are taken off the GUI thread where it can; without one,
    // on the GUI thread.
    explicit AreaSelectionController(AppPreferences& preferences,
                                     WindowSystem windowSystem = WindowSystem::offscreen(),
                                     const platform::DisplayServer* displayServer = nullptr,
                                     QObject* parent = nullptr);
    ~AreaSelectionController() override;

    // Shows the overlay and returns at once. With snapshots, one panel per snapshot on its screen
    // (a display without one gets no panel); without, or with none, one live panel per screen. The
    // completion runs at most once, after every panel has gone.
    void beginSelection(AreaSelectionMode mode, const std::optional<std::vector<DisplaySnapshot>>& snapshots,
                        std::function<void(const AreaSelectionOutcome&)> completion);
    // The same selection, awaited: its outcome once every panel has gone. A selection replaced by
    // a new one or ended by cancelSilently() ends as cancelled.
    QCoro::Task<AreaSelectionOutcome> select(AreaSelectionMode mode,
                                             std::optional<std::vector<DisplaySnapshot>> snapshots);
    // Ends a running selection without calling its completion.
    void cancelSilently();

    bool isSelecting() const { return session_.isRunning(); }
    const std::vector<QPointer<KeyHandlingOverlayPanel>>& panels() const { return session_.panels(); }
    AreaSelectionOverlayView* viewOn(const QScreen* screen) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Awaiter;
    // One panel to be: its screen, and the snapshot it shows when the selection is over snapshots.
    struct Entry {
        QPointer<QScreen> screen;
        std::optional<DisplaySnapshot> snapshot;
    };
    using Backdrops = std::vector<AreaSelectionOverlayView::Backdrop>;

    static std::vector<Entry> entriesFor(const std::optional<std::vector<DisplaySnapshot>>& snapshots);
    bool needsBackdrops(const std::vector<Entry>& entries) const;
    // The pictures of the live screens, prepared, taken on this thread.
    Backdrops takeBackdrops(const std::vector<Entry>& entries) const;
    // The same taken on the pool while this thread goes on, where the display server can; the
    // rest here once they are in.
    static QCoro::Task<Backdrops> takeBackdropsApart(std::vector<Entry> entries,
                                                     const platform::CompositorWatch* compositor,
                                                     const platform::DisplayServer* server);
    void open(AreaSelectionMode mode, const std::vector<Entry>& entries, const Backdrops& backdrops,
              std::function<void(const AreaSelectionOutcome&)> completion);
    void deliver(AreaSelectionOutcome outcome);

    AppPreferences& preferences_;
    WindowSystem windowSystem_;
    const platform::DisplayServer* displayServer_;
    OverlaySession session_;
    std::function<void(const AreaSelectionOutcome&)> completion_;
    // Resumes the awaiting select() of a selection that ends without an outcome.
    std::function<void()> abandon_;
    // The display server's time of the latest key press or button release while selecting: the
    // one that ends the selection, as it is handled.
    std::optional<unsigned long> lastInputTimestamp_;
    // Counts the selections ended, so that one whose backdrops come in after it was replaced or
    // ended silently does not open.
    std::uint64_t ended_ = 0;
};

} // namespace vantorell
