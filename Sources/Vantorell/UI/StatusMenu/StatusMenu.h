#pragma once

#include "Vantorell/Commands/AppCommands.h"
#include "Vantorell/Services/Recording/ScreenRecorder.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class QAction;
class QMenu;

namespace vantorell {

class AppPreferences;
class CaptureHistoryStore;

// The tray icon's menu: every command of the application, the recording options and the recent
// captures. It reads the state it shows each time it opens (refresh()), not while it is closed.
class StatusMenu : public QObject {
    Q_OBJECT
public:
    using RevealFile = std::function<void(const QUrl&)>;

    // `recorder` may be empty (nothing ever records). `reveal` shows a file in the file manager.
    StatusMenu(const CaptureHistoryStore& historyStore, AppPreferences& preferences, ScreenRecorder* recorder,
               AppCommands* commands, RevealFile reveal, QObject* parent = nullptr);
    ~StatusMenu() override;

    QMenu* menu() const { return menu_; }
    QMenu* timedSubmenu() const { return timedSubmenu_; }
    QMenu* historySubmenu() const { return historySubmenu_; }
    QAction* recordAction() const { return recordAction_; }
    QAction* systemAudioAction() const { return systemAudioAction_; }
    QAction* microphoneAction() const { return microphoneAction_; }
    QAction* historyParentAction() const { return historyParentAction_; }
    QAction* openLastAction() const { return openLastAction_; }

    // Brings the menu up to date with the history, the recorder and the settings; runs each time
    // the menu is about to open.
    void refresh();
    void rebuildHistorySubmenu();
    // Closes the menu and its submenus.
    void close();

private:
    void setRecordTitle(const QString& title);

    const CaptureHistoryStore& historyStore_;
    AppPreferences& preferences_;
    QPointer<ScreenRecorder> recorder_;
    QPointer<AppCommands> commands_;
    RevealFile reveal_;
    QMenu* menu_;
    QMenu* timedSubmenu_ = nullptr;
    QMenu* historySubmenu_ = nullptr;
    QAction* recordAction_ = nullptr;
    QAction* systemAudioAction_ = nullptr;
    QAction* microphoneAction_ = nullptr;
    QAction* historyParentAction_ = nullptr;
    QAction* openLastAction_ = nullptr;
};

} // namespace vantorell
