#include "Vantorell/UI/RecordingHUD/RecordingHUDCoordinator.h"

#include "Vantorell/Services/Capture/ScreenCoordinateHelper.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/RecordingHUD/ClickRippleRingView.h"
#include "Vantorell/UI/RecordingHUD/KeystrokeHUDView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace vantorell {

namespace {

// The keys that type nothing readable, shown by glyph or name.
QString namedKey(std::uint32_t keysym) {
    switch (keysym) {
    case 0xff0d: // Return
    case 0xff8d: // KP_Enter
        return QStringLiteral("\u21a9");
    case 0xff09: // Tab
    case 0xfe20: // ISO_Left_Tab
        return QStringLiteral("\u21e5");
    case 0x20: // space
        return QStringLiteral("Space");
    case 0xff08: // BackSpace
        return QStringLiteral("\u232b");
    case 0xff1b: // Escape
        return QStringLiteral("Esc");
    case 0xff51: // Left
        return QStringLiteral("\u2190");
    case 0xff53: // Right
        return QStringLiteral("\u2192");
    case 0xff54: // Down
        return QStringLiteral("\u2193");
    case 0xff52: // Up
        return QStringLiteral("\u2191");
    default:
        return {};
    }
}

} // namespace

RecordingHUDCoordinator::RecordingHUDCoordinator(platform::GlobalInputMonitor* inputMonitor,
                                                 Scheduler& scheduler, WindowSystem windowSystem,
                                                 QObject* parent)
    : QObject(parent), inputMonitor_(inputMonitor), scheduler_(scheduler), windowSystem_(windowSystem) {}

RecordingHUDCoordinator::~RecordingHUDCoordinator() {
    stop();
}

QString RecordingHUDCoordinator::formatKeyEvent(const platform::GlobalKeyPress& press) {
    QString key = namedKey(press.keysym);
    if (key.isEmpty())
        key = press.text.toUpper().trimmed();
    if (key.isEmpty())
        return {};
    QStringList parts;
    if (press.modifiers.testFlag(Qt::ControlModifier))
        parts << QStringLiteral("Ctrl");
    if (press.modifiers.testFlag(Qt::AltModifier))
        parts << QStringLiteral("Alt");
    if (press.modifiers.testFlag(Qt::ShiftModifier))
        parts << QStringLiteral("Shift");
    if (press.modifiers.testFlag(Qt::MetaModifier))
        parts << QStringLiteral("Super");
    parts << key;
    return parts.join(QLatin1Char('+'));
}

QRect RecordingHUDCoordinator::capsuleFrame(const QRect& recordedArea) {
    QRect frame = PanelPlacement::keystrokeCapsule(recordedArea);
    if (frame.top() < recordedArea.top())
        frame.moveCenter(QPoint(frame.center().x(), recordedArea.center().y()));
    return frame;
}

void RecordingHUDCoordinator::start(bool showClicks, bool showKeystrokes, QScreen* targetScreen,
                                    std::optional<QRect> recordedArea) {
    stop();
    if (!inputMonitor_)
        return;
    const QPointer<RecordingHUDCoordinator> self(this);
    if (showClicks) {
        clickMonitor_ = inputMonitor_->monitorButtonPresses([self](const platform::GlobalButtonPress& press) {
            if (!self || (press.button != Qt::LeftButton && press.button != Qt::RightButton))
                return;
            // The monitor reads the pointer as it handles the press, in the window system's pixels.
            const QPoint at =
                ScreenCoordinateHelper::pointsFromDevicePixels(QRect(press.position, QSize(1, 1)))
                    .topLeft()
                    .toPoint();
            self->spawnClickRipple(at, press.button == Qt::RightButton);
        });
    }
    if (!showKeystrokes)
        return;
    QScreen* screen = targetScreen ? targetScreen : QGuiApplication::primaryScreen();
    QRect recorded = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    if (recordedArea && screen) {
        const QRect area =
            recordedArea->normalized().translated(screen->geometry().topLeft()) & screen->geometry();
        if (!area.isEmpty())
            recorded = area;
    }
    const QRect frame = capsuleFrame(recorded);
    auto* panel = new FloatingPanel(frame, windowSystem_, FloatingPanel::Input::PassesThrough);
    auto* view = new KeystrokeHUDView(keystrokeState_);
    panel->setContent(view);
    panel->present();
    keystrokePanel_ = panel;
    keystrokeView_ = view;
    keyMonitor_ = inputMonitor_->monitorKeyPresses([self](const platform::GlobalKeyPress& press) {
        const QString text = formatKeyEvent(press);
        if (self && !text.isEmpty())
            self->showKeystroke(text);
    });
}

void RecordingHUDCoordinator::stop() {
    clickMonitor_.reset();
    keyMonitor_.reset();
    keyHideWork_.cancel();
    keyHideWork_ = {};
    if (keystrokePanel_)
        keystrokePanel_->dismiss();
    keystrokePanel_ = nullptr;
    keystrokeView_ = nullptr;
    keystrokeState_.setDisplayText(QString());
    keystrokeState_.setVisible(false, false);
    for (const QPointer<FloatingPanel>& panel : std::as_const(activeRipplePanels_))
        if (panel)
            panel->dismiss();
    activeRipplePanels_.clear();
}

FloatingPanel* RecordingHUDCoordinator::keystrokePanel() const {
    return keystrokePanel_;
}

KeystrokeHUDView* RecordingHUDCoordinator::keystrokeView() const {
    return keystrokeView_;
}

QList<FloatingPanel*> RecordingHUDCoordinator::ripplePanels() const {
    QList<FloatingPanel*> panels;
    for (const QPointer<FloatingPanel>& panel : activeRipplePanels_)
        if (panel)
            panels << panel.data();
    return panels;
}

// Ripples are not pooled or capped: fast clicking keeps several on screen, each for its own 0.45 s.
void RecordingHUDCoordinator::spawnClickRipple(QPoint at, bool isRightClick) {
    const QUuid id = QUuid::createUuid();
    auto* panel = new FloatingPanel(PanelPlacement::clickRipple(at), windowSystem_,
                                    FloatingPanel::Input::PassesThrough);
    panel->setContent(new ClickRippleRingView(isRightClick));
    panel->present();
    activeRipplePanels_.insert(id, panel);
    scheduler_.after(rippleLifetime, [self = QPointer(this), id] {
        if (!self)
            return;
        // stop() may have emptied the table already; then there is nothing left to remove.
        const QPointer<FloatingPanel> panel = self->activeRipplePanels_.take(id);
        if (panel)
            panel->dismiss();
    });
}

void RecordingHUDCoordinator::showKeystroke(const QString& text) {
    keyHideWork_.cancel();
    keystrokeState_.setDisplayText(text);
    keystrokeState_.setVisible(true);
    keyHideWork_ = scheduler_.after(keystrokeHoldTime, [self = QPointer(this)] {
        if (self)
            self->keystrokeState_.setVisible(false);
    });
}

} // namespace vantorell
