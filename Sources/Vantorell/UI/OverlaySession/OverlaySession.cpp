#include "Vantorell/UI/OverlaySession/OverlaySession.h"

#include "Vantorell/UI/OverlaySession/KeyHandlingOverlayPanel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

namespace vantorell {

namespace {

// Runs a copy: the handler may end the session, which drops the one it holds.
void run(const std::function<void()>& handler) {
    if (const auto copy = handler)
        copy();
}

// The panel last taken down over each screen, kept for the next overlay there: a new window
// meets its pixel memory for the first time when it is first painted, a page fault for every
// page of a whole screen, which over many large monitors costs more than all the rest of the
// opening. One per screen, so that what is kept stays one screen's pixels per screen.
class RetiredPanels {
public:
    static RetiredPanels& instance() {
        static RetiredPanels retired;
        return retired;
    }

    // A kept panel over `screen` of the kind asked for, taken out of the keeping.
    KeyHandlingOverlayPanel* take(const QScreen* screen, bool seeThrough) {
        sweep();
        for (auto it = panels_.begin(); it != panels_.end(); ++it) {
            if ((*it)->overlaidScreen() == screen && (*it)->isSeeThrough() == seeThrough) {
                KeyHandlingOverlayPanel* panel = *it;
                panels_.erase(it);
                return panel;
            }
        }
        return nullptr;
    }

    // Keeps `panel`, taken down already, in place of any kept over its screen.
    void keep(KeyHandlingOverlayPanel* panel) {
        sweep();
        std::erase_if(panels_, [panel](const QPointer<KeyHandlingOverlayPanel>& kept) {
            if (kept->overlaidScreen() != panel->overlaidScreen())
                return false;
            kept->deleteLater();
            return true;
        });
        if (!panel->overlaidScreen()) {
            panel->deleteLater();
            return;
        }
        if (panels_.empty() && !quitWatched_) {
            quitWatched_ = true;
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { instance().clear(); });
        }
        panels_.emplace_back(panel);
    }

    void clear() {
        for (const QPointer<KeyHandlingOverlayPanel>& panel : std::exchange(panels_, {}))
            delete panel.data();
    }

private:
    // Panels whose screen has gone are of no use any more.
    void sweep() {
        std::erase_if(panels_, [](const QPointer<KeyHandlingOverlayPanel>& panel) {
            if (panel && panel->overlaidScreen())
                return false;
            if (panel)
                panel->deleteLater();
            return true;
        });
    }

    std::vector<QPointer<KeyHandlingOverlayPanel>> panels_;
    bool quitWatched_ = false;
};

} // namespace

// Sees every key press and pointer move of the application before any window does, so the keys
// work whichever panel has the focus and the pointer is followed across screens.
class OverlaySession::InputMonitor : public QObject {
public:
    explicit InputMonitor(OverlaySession* owner) : owner_(owner) { qApp->installEventFilter(this); }
    ~InputMonitor() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!owner_)
            return false;
        const Handlers& handlers = owner_->handlers_;
        // Each move reaches the window first and then its widgets; one look is enough.
        if (event->type() == QEvent::MouseMove && watched->isWidgetType() && handlers.onPointerMove) {
            const auto onPointerMove = handlers.onPointerMove;
            onPointerMove(static_cast<QMouseEvent*>(event)->globalPosition());
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        // A handler may end the session and so delete this monitor: nothing of it is touched after.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            run(handlers.onEscape);
            return true;
        }
        if (key == Qt::Key_Space && handlers.onSpace) {
            run(handlers.onSpace);
            return true;
        }
        return false;
    }

private:
    QPointer<OverlaySession> owner_;
};

OverlaySession::OverlaySession(QObject* parent) : QObject(parent) {
    connect(qApp, &QGuiApplication::screenRemoved, this, &OverlaySession::screenRemoved);
}

OverlaySession::~OverlaySession() {
    end();
}

KeyHandlingOverlayPanel* OverlaySession::addPanel(QScreen* screen, QWidget* content, bool takesKeyboard,
                                                  bool seeThrough) {
    KeyHandlingOverlayPanel* panel = RetiredPanels::instance().take(screen, seeThrough);
    if (!panel)
        panel = new KeyHandlingOverlayPanel(screen, seeThrough);
    const QPointer<OverlaySession> self(this);
    panel->onEscape = [self] {
        if (self)
            run(self->handlers_.onEscape);
    };
    panel->onSpace = [self] {
        if (self)
            run(self->handlers_.onSpace);
    };
    panel->setContent(content);
    if (takesKeyboard || !keyboardPanel_)
        keyboardPanel_ = panel;
    panels_.emplace_back(panel);
    return panel;
}

void OverlaySession::start(Qt::CursorShape cursor, Handlers handlers) {
    handlers_ = std::move(handlers);
    for (const QPointer<KeyHandlingOverlayPanel>& panel : panels_) {
        if (handlers_.onPointerMove)
            panel->setMouseTracking(true);
        if (panel != keyboardPanel_)
            panel->present(false);
    }
    // The panel under the pointer goes last so that it ends up active, with the keyboard.
    if (keyboardPanel_)
        keyboardPanel_->present(true);
    // Pushed only with panels to pop it again.
    if (!panels_.empty()) {
        QGuiApplication::setOverrideCursor(cursor);
        cursorSet_ = true;
    }
    inputMonitor_ = std::make_unique<InputMonitor>(this);
}

void OverlaySession::end() {
    inputMonitor_.reset();
    if (std::exchange(cursorSet_, false))
        QGuiApplication::restoreOverrideCursor();
    const auto panels = std::move(panels_);
    panels_.clear();
    keyboardPanel_ = nullptr;
    handlers_ = {};
    for (const QPointer<KeyHandlingOverlayPanel>& panel : panels) {
        if (panel) {
            panel->retire();
            RetiredPanels::instance().keep(panel);
        }
    }
}

QWidget* OverlaySession::contentOn(const QScreen* screen) const {
    for (const QPointer<KeyHandlingOverlayPanel>& panel : panels_)
        if (panel && panel->overlaidScreen() == screen)
            return panel->content();
    return nullptr;
}

void OverlaySession::screenRemoved(QScreen* screen) {
    for (const QPointer<KeyHandlingOverlayPanel>& panel : panels_) {
        if (panel && panel->overlaidScreen() == screen) {
            run(handlers_.onScreenRemoved);
            return;
        }
    }
}

} // namespace vantorell
