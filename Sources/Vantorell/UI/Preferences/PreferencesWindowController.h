#pragma once

#include "Vantorell/UI/Preferences/PreferencesEnvironment.h"

#include <QObject>
#include <QPointer>
#include <QRect>

namespace vantorell {

class ClosingWindow;
class MainMenu;
class PreferencesView;

// The preferences window's content rectangle on `visible`, a screen's available geometry, with a
// menu bar of `menuBarHeight` above the view: centred, shortened (its settings scroll) where the
// screen is too low for it.
QRect preferencesWindowContent(const QRect& visible, int menuBarHeight);

// Owns the one preferences window: show() brings the open window forward or builds a new one on
// the screen under the pointer. Closing the window drops it with its view; nothing of the view's
// own state (the launch-at-login note) outlives it.
class PreferencesWindowController : public QObject {
    Q_OBJECT
public:
    explicit PreferencesWindowController(PreferencesEnvironment environment, QObject* parent = nullptr);
    ~PreferencesWindowController() override;

    // The menus that windows of the application show; none in tests.
    void setMainMenu(const MainMenu* menu) { mainMenu_ = menu; }

    void show();
    void windowWillClose();

    // Null while no window is open.
    ClosingWindow* window() const;
    PreferencesView* view() const;

private:
    PreferencesEnvironment environment_;
    const MainMenu* mainMenu_ = nullptr;
    QPointer<ClosingWindow> window_;
    QPointer<PreferencesView> view_;
};

} // namespace vantorell
