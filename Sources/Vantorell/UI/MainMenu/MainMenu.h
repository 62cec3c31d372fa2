#pragma once

#include "Vantorell/Commands/AppCommands.h"

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace vantorell {

// The application's menus: an application menu, "Edit" and "Help". There is no global menu bar on
// this desktop, so each ordinary window shows them as its own menu bar, and every window of the
// application takes their shortcuts (Ctrl+B, Ctrl+, and Ctrl+Q reach the application from any of
// its windows).
class MainMenu : public QObject {
    Q_OBJECT
public:
    explicit MainMenu(AppCommands* commands, QObject* parent = nullptr);
    ~MainMenu() override;

    QMenu* applicationMenu() const { return applicationMenu_; }
    QMenu* editMenu() const { return editMenu_; }
    QMenu* helpMenu() const { return helpMenu_; }

    // Makes the menus' shortcuts work while `window` is active.
    void addShortcutsTo(QWidget* window) const;
    // A menu bar with the three menus, for a window that shows one.
    QMenuBar* makeMenuBar(QWidget* parent) const;
    // Every action with a shortcut, as windows take them.
    QList<QAction*> shortcutActions() const;

private:
    QPointer<AppCommands> commands_;
    QMenu* applicationMenu_;
    QMenu* editMenu_;
    QMenu* helpMenu_;
};

// The title of a menu action as the user reads it: without the "\t" and the key after it, and
// with "&&" read as "&".
QString menuTitle(const QAction* action);
// The key shown after the title ("Ctrl+Shift+6"), whether it is a shortcut or only text.
QString menuKeyText(const QAction* action);

} // namespace vantorell
