#pragma once

#include "Vantorell/UI/Preferences/PreferencesEnvironment.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>

namespace vantorell {

class ClosingWindow;
class MainMenu;
class PreferencesView;

// Where the preferences window goes: centred on `visible`, a screen's available geometry.
QPointF preferencesWindowOrigin(const QRectF& visible);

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
