#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QScreen;
class QWidget;

namespace vantorell {

class KeyHandlingOverlayPanel;

// One full-screen overlay over every display it is given a panel for: the panels themselves, the
// key and pointer monitors that see input whichever panel has it, the cursor, the end of the
// session when an overlaid screen goes away, and the teardown. Area selection and the window
// picker each run one; so does any later selection drawn over the screens. Panels taken down are
// kept, one per screen, for the next session over that screen: a panel's pixels then land in
// memory already met instead of a whole screen's worth of fresh pages.
class OverlaySession : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        // Esc, from any panel or wherever the keyboard is.
        std::function<void()> onEscape;
        // Space; left empty, Space is swallowed by the panels and otherwise left alone.
        std::function<void()> onSpace;
        // Every pointer move in the application, in global points; left empty, moves are not watched.
        std::function<void(const QPointF&)> onPointerMove;
        // A screen with a panel has gone away.
        std::function<void()> onScreenRemoved;
    };

    explicit OverlaySession(QObject* parent = nullptr);
    ~OverlaySession() override;

    // Adds a panel over `screen` holding `content` (the panel takes ownership). The panel that
    // `takesKeyboard`, or else the first one, is shown last so that it ends up active.
    KeyHandlingOverlayPanel* addPanel(QScreen* screen, QWidget* content, bool takesKeyboard,
                                      bool seeThrough = true);
    // Shows the added panels, sets `cursor` over them and starts watching input.
    void start(Qt::CursorShape cursor, Handlers handlers);
    // Takes every panel down (their contents go) and stops watching; a session not running is left
    // as it is. Safe to call from inside any of the handlers.
    void end();

    bool isRunning() const { return !panels_.empty(); }
    const std::vector<QPointer<KeyHandlingOverlayPanel>>& panels() const { return panels_; }
    // The content of the panel over `screen`, if there is one.
    QWidget* contentOn(const QScreen* screen) const;

private:
    class InputMonitor;

    void screenRemoved(QScreen* screen);

    std::vector<QPointer<KeyHandlingOverlayPanel>> panels_;
    KeyHandlingOverlayPanel* keyboardPanel_ = nullptr;
    Handlers handlers_;
    std::unique_ptr<InputMonitor> inputMonitor_;
    bool cursorSet_ = false;
};

} // namespace vantorell
