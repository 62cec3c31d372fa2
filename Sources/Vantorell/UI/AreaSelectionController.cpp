#include "Vantorell/UI/AreaSelectionController.h"

#include "Vantorell/Services/ScreenCoordinateHelper.h"
#include "Vantorell/UI/AreaSelectionOverlayView.h"
#include "Vantorell/UI/KeyHandlingOverlayPanel.h"
#include "VantorellCore/Preferences/AppPreferences.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace vantorell {

// Sees every key press of the application before any window does, so Esc and Space work whichever
// panel has the focus.
class AreaSelectionController::KeyMonitor : public QObject {
public:
    KeyMonitor(AreaSelectionController* owner, AreaSelectionMode mode) : owner_(owner), mode_(mode) {
        qApp->installEventFilter(this);
    }
    ~KeyMonitor() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        // Delivering an outcome deletes this monitor: nothing of it is touched afterwards.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            if (owner_)
                owner_->deliver({AreaSelectionOutcome::Cancelled{}});
            return true;
        }
        if (key == Qt::Key_Space && mode_ == AreaSelectionMode::recordArea) {
            if (owner_)
                owner_->deliver(
                    {AreaSelectionOutcome::FullScreen{ScreenCoordinateHelper::screenContainingMouse()}});
            return true;
        }
        return false;
    }

private:
    QPointer<AreaSelectionController> owner_;
    AreaSelectionMode mode_;
};

AreaSelectionController::AreaSelectionController(AppPreferences* preferences, QObject* parent)
    : QObject(parent), preferences_(preferences) {
    connect(qApp, &QGuiApplication::screenRemoved, this, &AreaSelectionController::screenRemoved);
}

AreaSelectionController::~AreaSelectionController() {
    cancelSilently();
}

void AreaSelectionController::beginSelection(AreaSelectionMode mode,
                                             const std::optional<std::vector<DisplaySnapshot>>& snapshots,
                                             std::function<void(const AreaSelectionOutcome&)> completion) {
    cancelSilently();
    completion_ = std::move(completion);

    struct Entry {
        QScreen* screen;
        std::optional<DisplaySnapshot> snapshot;
    };
    std::vector<Entry> entries;
    if (snapshots && !snapshots->empty()) {
        for (const DisplaySnapshot& snapshot : *snapshots)
            if (snapshot.screen)
                entries.push_back({snapshot.screen.data(), snapshot});
    } else {
        for (QScreen* screen : QGuiApplication::screens())
            entries.push_back({screen, std::nullopt});
    }

    QScreen* pointerScreen = ScreenCoordinateHelper::screenContainingMouse();
    AppPreferences& preferences = preferences_ ? *preferences_ : AppPreferences::shared();
    QPointer<AreaSelectionController> self(this);
    KeyHandlingOverlayPanel* keyboardPanel = nullptr;
    for (const Entry& entry : entries) {
        QScreen* screen = entry.screen;
        auto* panel = new KeyHandlingOverlayPanel(screen, !entry.snapshot);
        panel->onEscape = [self] {
            if (self)
                self->deliver({AreaSelectionOutcome::Cancelled{}});
        };
        if (mode == AreaSelectionMode::recordArea)
            panel->onSpace = [self] {
                if (self)
                    self->deliver(
                        {AreaSelectionOutcome::FullScreen{ScreenCoordinateHelper::screenContainingMouse()}});
            };

        const QPointer<QScreen> weakScreen(screen);
        AreaSelectionOverlayView::Callbacks callbacks;
        callbacks.onSelectRect = [self, weakScreen, snapshot = entry.snapshot](const QRectF& rect) {
            if (self)
                self->deliver({AreaSelectionOutcome::Area{weakScreen, snapshot, rect}});
        };
        callbacks.onFullScreenRecord = [self, weakScreen] {
            if (self)
                self->deliver({AreaSelectionOutcome::FullScreen{weakScreen}});
        };
        callbacks.onCancel = [self] {
            if (self)
                self->deliver({AreaSelectionOutcome::Cancelled{}});
        };
        const bool showInstructions = screen == pointerScreen;
        panel->setContent(new AreaSelectionOverlayView(
            mode, entry.snapshot ? entry.snapshot->image : QImage(), screen->geometry().size(),
            screen->devicePixelRatio(), showInstructions, std::move(callbacks), preferences));
        if (showInstructions || !keyboardPanel)
            keyboardPanel = panel;
        panels_.emplace_back(panel);
    }
    for (const QPointer<KeyHandlingOverlayPanel>& panel : panels_)
        if (panel != keyboardPanel)
            panel->present(false);
    // The panel under the pointer goes last so that it ends up active, with the keyboard.
    if (keyboardPanel)
        keyboardPanel->present(true);

    if (!panels_.empty())
        QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    keyMonitor_ = std::make_unique<KeyMonitor>(this, mode);
}

void AreaSelectionController::cancelSilently() {
    keyMonitor_.reset();
    if (!panels_.empty())
        QGuiApplication::restoreOverrideCursor();
    for (const QPointer<KeyHandlingOverlayPanel>& panel : panels_)
        if (panel)
            panel->dismiss();
    panels_.clear();
    completion_ = nullptr;
}

AreaSelectionOverlayView* AreaSelectionController::viewOn(const QScreen* screen) const {
    for (const QPointer<KeyHandlingOverlayPanel>& panel : panels_)
        if (panel && panel->overlaidScreen() == screen)
            return static_cast<AreaSelectionOverlayView*>(panel->content());
    return nullptr;
}

void AreaSelectionController::deliver(AreaSelectionOutcome outcome) {
    const auto completion = std::move(completion_);
    cancelSilently();
    // An outcome whose screen has been unplugged cannot be acted on.
    const bool screenGone = std::visit(
        [](const auto& kind) {
            if constexpr (requires { kind.screen; })
                return kind.screen.isNull();
            else
                return false;
        },
        outcome.kind);
    if (screenGone)
        outcome = {AreaSelectionOutcome::Cancelled{}};
    if (completion)
        completion(outcome);
}

void AreaSelectionController::screenRemoved(QScreen* screen) {
    for (const QPointer<KeyHandlingOverlayPanel>& panel : panels_) {
        if (panel && panel->overlaidScreen() == screen) {
            deliver({AreaSelectionOutcome::Cancelled{}});
            return;
        }
    }
}

} // namespace vantorell
