#include "Vantorell/UI/AreaSelection/AreaSelectionController.h"

#include "Platform/DisplayServer.h"
#include "Platform/FrameStream.h"
#include "Platform/Input/InputMoment.h"

#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionOverlayView.h"
#include "Vantorell/UI/OverlaySession/KeyHandlingOverlayPanel.h"
#include "Vantorell/UI/OverlaySession/ScreenBackdrop.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Support/PoolThread.h"

#include <QGuiApplication>
#include <QInputEvent>
#include <QScreen>

#include <algorithm>
#include <cstdint>

namespace vantorell {

namespace {

// When an input event happened, on the capture clock; not known off X (another platform, a
// made-up event without a stamp).
std::optional<platform::MediaTime> inputMoment(std::optional<unsigned long> timestamp) {
    if (!timestamp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    return platform::inputMoment(std::uint32_t(*timestamp), platform::steadyClockMicroseconds());
}

} // namespace

AreaSelectionController::AreaSelectionController(AppPreferences& preferences, WindowSystem windowSystem,
                                                 const platform::DisplayServer* displayServer,
                                                 QObject* parent)
    : QObject(parent), preferences_(preferences), windowSystem_(windowSystem), displayServer_(displayServer) {
}

AreaSelectionController::~AreaSelectionController() {
    cancelSilently();
}

void AreaSelectionController::beginSelection(AreaSelectionMode mode,
                                             const std::optional<std::vector<DisplaySnapshot>>& snapshots,
                                             std::function<void(const AreaSelectionOutcome&)> completion) {
    cancelSilently();
    const std::vector<Entry> entries = entriesFor(snapshots);
    // Every picture of the live screen is taken before the first panel covers it.
    open(mode, entries, takeBackdrops(entries), std::move(completion));
}

std::vector<AreaSelectionController::Entry>
AreaSelectionController::entriesFor(const std::optional<std::vector<DisplaySnapshot>>& snapshots) {
    std::vector<Entry> entries;
    if (snapshots && !snapshots->empty()) {
        for (const DisplaySnapshot& snapshot : *snapshots)
            if (snapshot.screen)
                entries.push_back({snapshot.screen, snapshot});
    } else {
        for (QScreen* screen : QGuiApplication::screens())
            entries.push_back({screen, std::nullopt});
    }
    return entries;
}

bool AreaSelectionController::needsBackdrops(const std::vector<Entry>& entries) const {
    return ScreenBackdrop::isNeeded(*windowSystem_.compositor) &&
           std::ranges::any_of(entries, [](const Entry& entry) { return !entry.snapshot; });
}

AreaSelectionController::Backdrops
AreaSelectionController::takeBackdrops(const std::vector<Entry>& entries) const {
    Backdrops backdrops;
    for (const Entry& entry : entries)
        backdrops.push_back(entry.snapshot ? AreaSelectionOverlayView::Backdrop{}
                                           : AreaSelectionOverlayView::Backdrop::of(ScreenBackdrop::take(
                                                 entry.screen, *windowSystem_.compositor)));
    return backdrops;
}

QCoro::Task<AreaSelectionController::Backdrops>
AreaSelectionController::takeBackdropsApart(std::vector<Entry> entries,
                                            const platform::CompositorWatch* compositor,
                                            const platform::DisplayServer* server) {
    std::vector<std::optional<QRect>> areas;
    for (const Entry& entry : entries)
        areas.push_back(entry.snapshot || !entry.screen || !server
                            ? std::nullopt
                            : std::optional(ScreenBackdrop::pixelRect(entry.screen)));
    // The card and the bar hidden for this capture must be gone from the server before another
    // connection looks at the screen.
    QGuiApplication::sync();
    QCoro::Task<std::vector<std::optional<AreaSelectionOverlayView::Backdrop>>> taking =
        PoolThread::task([server, areas] {
            std::vector<std::optional<AreaSelectionOverlayView::Backdrop>> taken;
            for (const std::optional<QRect>& area : areas) {
                std::optional<QImage> picture;
                if (area) {
                    try {
                        picture = ScreenBackdrop::takeApart(*server, *area);
                    } catch (const platform::DisplayServerError&) {
                        // Taken the ordinary way, on the GUI thread, below.
                    }
                }
                taken.push_back(picture ? std::optional(AreaSelectionOverlayView::Backdrop::of(*picture))
                                        : std::nullopt);
            }
            return taken;
        });
    std::vector<std::optional<AreaSelectionOverlayView::Backdrop>> taken = co_await std::move(taking);
    Backdrops backdrops;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const Entry& entry = entries[index];
        if (taken[index])
            backdrops.push_back(std::move(*taken[index]));
        else if (entry.snapshot || !entry.screen)
            backdrops.emplace_back();
        else
            backdrops.push_back(
                AreaSelectionOverlayView::Backdrop::of(ScreenBackdrop::take(entry.screen, *compositor)));
    }
    co_return backdrops;
}

void AreaSelectionController::open(AreaSelectionMode mode, const std::vector<Entry>& entries,
                                   const Backdrops& backdrops,
                                   std::function<void(const AreaSelectionOutcome&)> completion) {
    cancelSilently();
    completion_ = std::move(completion);
    lastInputTimestamp_.reset();

    QScreen* pointerScreen = ScreenCoordinateHelper::screenContainingMouse();
    const QPointer<AreaSelectionController> self(this);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const Entry& entry = entries[index];
        if (!entry.screen)
            continue;
        const AreaSelectionOverlayView::Backdrop& backdrop = backdrops[index];
        QScreen* screen = entry.screen;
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
        auto* view = new AreaSelectionOverlayView(mode, entry.snapshot ? entry.snapshot->image : QImage(),
                                                  screen->geometry().size(), screen->devicePixelRatio(),
                                                  showInstructions, std::move(callbacks), preferences_);
        const bool seeThrough = !entry.snapshot && backdrop.plain.isNull();
        view->setBackdrop(backdrop);
        session_.addPanel(screen, view, showInstructions, seeThrough);
    }

    const auto cancel = [self] {
        if (self)
            self->deliver({AreaSelectionOutcome::Cancelled{}});
    };
    OverlaySession::Handlers handlers;
    handlers.onEscape = cancel;
    handlers.onScreenRemoved = cancel;
    if (mode == AreaSelectionMode::recordArea)
        handlers.onSpace = [self] {
            if (self)
                self->deliver(
                    {AreaSelectionOutcome::FullScreen{ScreenCoordinateHelper::screenContainingMouse()}});
        };
    session_.start(Qt::CrossCursor, std::move(handlers));
    // Ahead of the session's own key handling, which takes the keys it acts on.
    qApp->installEventFilter(this);
}

// Suspends its coroutine until the selection ends: resumed with the outcome, or as cancelled
// when the selection is replaced or ended silently.
struct AreaSelectionController::Awaiter {
    AreaSelectionController& controller;
    AreaSelectionMode mode;
    std::vector<Entry> entries;
    // Taken already, or none to be taken here.
    std::optional<Backdrops> backdrops;
    AreaSelectionOutcome outcome{AreaSelectionOutcome::Cancelled{}};

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        controller.cancelSilently();
        const Backdrops taken = backdrops ? std::move(*backdrops) : controller.takeBackdrops(entries);
        controller.open(mode, entries, taken, [this, waiting](const AreaSelectionOutcome& ended) {
            outcome = ended;
            waiting.resume();
        });
        controller.abandon_ = [waiting] { waiting.resume(); };
    }
    AreaSelectionOutcome await_resume() { return std::move(outcome); }
};

QCoro::Task<AreaSelectionOutcome>
AreaSelectionController::select(AreaSelectionMode mode,
                                std::optional<std::vector<DisplaySnapshot>> snapshots) {
    std::vector<Entry> entries = entriesFor(snapshots);
    std::optional<Backdrops> backdrops;
    if (needsBackdrops(entries)) {
        // The running selection goes now, as it would for beginSelection(); this one opens once its
        // pictures are in, unless it has been replaced or ended by then.
        cancelSilently();
        const std::uint64_t ended = ended_;
        const QPointer<AreaSelectionController> self(this);
        QCoro::Task<Backdrops> taking = takeBackdropsApart(entries, windowSystem_.compositor, displayServer_);
        Backdrops taken = co_await std::move(taking);
        if (!self || ended_ != ended)
            co_return AreaSelectionOutcome{AreaSelectionOutcome::Cancelled{}};
        backdrops = std::move(taken);
    }
    // Named: a temporary awaiter's members are destroyed twice by some compilers.
    Awaiter selection{*this, mode, std::move(entries), std::move(backdrops)};
    co_return co_await selection;
}

void AreaSelectionController::cancelSilently() {
    ++ended_;
    qApp->removeEventFilter(this);
    session_.end();
    completion_ = nullptr;
    if (const auto abandon = std::exchange(abandon_, nullptr))
        abandon();
}

AreaSelectionOverlayView* AreaSelectionController::viewOn(const QScreen* screen) const {
    return static_cast<AreaSelectionOverlayView*>(session_.contentOn(screen));
}
bool AreaSelectionController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonRelease)
        lastInputTimestamp_ = static_cast<const QInputEvent*>(event)->timestamp();
    return QObject::eventFilter(watched, event);
}

void AreaSelectionController::deliver(AreaSelectionOutcome outcome) {
    outcome.endedAt = inputMoment(lastInputTimestamp_);
    const auto completion = std::move(completion_);
    abandon_ = nullptr;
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

} // namespace vantorell
