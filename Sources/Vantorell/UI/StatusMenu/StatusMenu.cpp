#include "Vantorell/UI/StatusMenu/StatusMenu.h"

#include "Vantorell/Commands/AppCommands.h"
#include "Vantorell/Services/Input/VantorellHotkey.h"
#include "Vantorell/Services/Recording/ScreenRecorder.h"
#include "Vantorell/UI/StatusMenu/HistoryMenuRowView.h"
#include "VantorellCore/History/CaptureHistoryStore.h"
#include "VantorellCore/Preferences/AppPreferences.h"

#include <QAction>
#include <QMenu>
#include <QWidgetAction>

namespace vantorell {

namespace {

const QString idleRecordTitle = QStringLiteral("Record Area / Screen (MP4 / GIF)");

// The global hotkey is shown beside the title only: it works system-wide already, and a second
// shortcut on the action would compete with it.
QString withHotkeyText(const QString& title, VantorellHotkey hotkey) {
    return title + QLatin1Char('\t') + displayShortcut(hotkey);
}

} // namespace

StatusMenu::StatusMenu(const CaptureHistoryStore& historyStore, AppPreferences& settings,
                       ScreenRecorder* recorder, AppCommands* commands, RevealFile reveal, QObject* parent)
    : QObject(parent), historyStore_(historyStore), preferences_(settings), recorder_(recorder),
      commands_(commands), reveal_(std::move(reveal)), menu_(new QMenu) {
    const auto add = [this](QMenu* menu, const QString& text, auto run) {
        QAction* action = menu->addAction(text);
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    const auto command = [this](void (AppCommands::*method)()) {
        return [this, method] {
            if (commands_)
                (commands_.data()->*method)();
        };
    };
    const auto timed = [this](int seconds, bool fullScreen) {
        return [this, seconds, fullScreen] {
            if (commands_)
                commands_->startTimedCapture(seconds, fullScreen);
        };
    };

    add(menu_, QStringLiteral("Show Quick-Capture Bar"), command(&AppCommands::showQuickCaptureBar));
    menu_->addSeparator();
    add(menu_, withHotkeyText(QStringLiteral("Capture Area"), VantorellHotkey::captureArea),
        command(&AppCommands::captureArea));
    add(menu_, withHotkeyText(QStringLiteral("Capture Window"), VantorellHotkey::captureWindow),
        command(&AppCommands::captureWindow));
    add(menu_, withHotkeyText(QStringLiteral("Capture Full Screen"), VantorellHotkey::captureFullScreen),
        command(&AppCommands::captureFullScreen));
    add(menu_, QStringLiteral("Scrolling Capture (Auto-Scroll && Stitch)"),
        command(&AppCommands::startScrollingCapture));

    timedSubmenu_ = new QMenu(QStringLiteral("Timed Capture"), menu_);
    add(timedSubmenu_, QStringLiteral("Capture Area in 3s"), timed(3, false));
    add(timedSubmenu_, QStringLiteral("Capture Area in 5s"), timed(5, false));
    timedSubmenu_->addSeparator();
    add(timedSubmenu_, QStringLiteral("Capture Full Screen in 3s"), timed(3, true));
    add(timedSubmenu_, QStringLiteral("Capture Full Screen in 5s"), timed(5, true));
    menu_->addMenu(timedSubmenu_);
    menu_->addSeparator();

    add(menu_,
        withHotkeyText(QStringLiteral("Capture Text / QR / Barcode (OCR)"), VantorellHotkey::captureOCR),
        command(&AppCommands::captureOCR));
    recordAction_ = add(menu_, QString(), command(&AppCommands::toggleRecording));
    setRecordTitle(idleRecordTitle);
    systemAudioAction_ = add(menu_, QStringLiteral("Include System Audio"),
                             [this] { preferences_.flip(AppPreferences::Setting::recordSystemAudio); });
    systemAudioAction_->setCheckable(true);
    microphoneAction_ = add(menu_, QStringLiteral("Include Microphone"),
                            [this] { preferences_.flip(AppPreferences::Setting::recordMicrophone); });
    microphoneAction_->setCheckable(true);
    menu_->addSeparator();

    historySubmenu_ = new QMenu(QStringLiteral("Recent Captures"), menu_);
    historyParentAction_ = menu_->addMenu(historySubmenu_);
    openLastAction_ =
        add(menu_, QStringLiteral("Open Last Capture in Annotator"), command(&AppCommands::openLastCapture));
    openLastAction_->setEnabled(false);
    add(menu_, QStringLiteral("Quick-Start && Features Guide\u2026"), command(&AppCommands::showQuickGuide));
    QAction* preferences =
        add(menu_, QStringLiteral("Preferences\u2026"), command(&AppCommands::showPreferences));
    preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    menu_->addSeparator();
    QAction* quit = add(menu_, QStringLiteral("Quit Vantorell"), command(&AppCommands::requestQuit));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    connect(menu_, &QMenu::aboutToShow, this, &StatusMenu::refresh);
}

StatusMenu::~StatusMenu() {
    delete menu_;
}

void StatusMenu::setRecordTitle(const QString& title) {
    recordAction_->setText(withHotkeyText(title, VantorellHotkey::toggleRecord));
}

void StatusMenu::refresh() {
    openLastAction_->setEnabled(historyStore_.latestScreenshot().has_value());
    if (recorder_ && recorder_->isRecording()) {
        setRecordTitle(QStringLiteral("Stop Recording (") + displayName(recorder_->activeFormat()) +
                       QLatin1Char(')'));
    } else {
        setRecordTitle(idleRecordTitle);
    }
    systemAudioAction_->setChecked(preferences_.recordSystemAudio());
    microphoneAction_->setChecked(preferences_.recordMicrophone());
    rebuildHistorySubmenu();
}

void StatusMenu::rebuildHistorySubmenu() {
    // clear() deletes the rows at once; none of them is running a callback now, as a row's
    // callback closes the menu and the menu is rebuilt only when it opens again.
    historySubmenu_->clear();
    const QList<CaptureHistoryItem>& items = historyStore_.items();
    historyParentAction_->setText(items.isEmpty() ? QStringLiteral("Recent Captures")
                                                  : QStringLiteral("Recent Captures (%1)").arg(items.size()));
    if (items.isEmpty()) {
        historySubmenu_->addAction(QStringLiteral("No captures yet"))->setEnabled(false);
        return;
    }
    const QPointer<StatusMenu> self(this);
    // A menu without commands stays open: a row's button does nothing there.
    const auto closeMenu = [self] {
        if (self && self->commands_)
            self->close();
    };
    for (const CaptureHistoryItem& item : items) {
        auto* row = HistoryMenuRowView::withCommands(item, commands_, reveal_, closeMenu);
        auto* action = new QWidgetAction(historySubmenu_);
        action->setDefaultWidget(row);
        historySubmenu_->addAction(action);
    }
    historySubmenu_->addSeparator();
    QAction* clear = historySubmenu_->addAction(QStringLiteral("Clear Capture History"));
    connect(clear, &QAction::triggered, this, [this] {
        if (commands_)
            commands_->clearHistory();
    });
}

void StatusMenu::close() {
    historySubmenu_->hide();
    timedSubmenu_->hide();
    menu_->hide();
}

} // namespace vantorell
