#include "Vantorell/UI/MainMenu/MainMenu.h"

#include "Vantorell/Commands/AppCommands.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace vantorell {

namespace {

bool knows(const QWidget* widget, const char* slot) {
    return widget && widget->metaObject()->indexOfMethod(
                         QMetaObject::normalizedSignature((QByteArray(slot) + "()").constData())) >= 0;
}

// Edit commands go to the widget with the keyboard focus, when it knows them (line and text
// edits do; such widgets also take these keys themselves before any shortcut sees them), and
// otherwise to the active window when it knows them (the annotator copies its picture).
void sendToFocusWidget(const char* slot) {
    QWidget* target = QApplication::focusWidget();
    if (!knows(target, slot))
        target = QApplication::activeWindow();
    if (knows(target, slot))
        QMetaObject::invokeMethod(target, slot);
}

} // namespace

MainMenu::MainMenu(AppCommands* commands, QObject* parent)
    : QObject(parent), commands_(commands), applicationMenu_(new QMenu(QStringLiteral("Vantorell"))),
      editMenu_(new QMenu(QStringLiteral("Edit"))), helpMenu_(new QMenu(QStringLiteral("Help"))) {
    const auto command = [this](void (AppCommands::*method)()) {
        return [this, method] {
            if (commands_)
                (commands_.data()->*method)();
        };
    };
    QAction* showBar = applicationMenu_->addAction(QStringLiteral("Show Quick-Capture Bar"));
    showBar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    connect(showBar, &QAction::triggered, this, command(&AppCommands::showQuickCaptureBar));
    QAction* preferences = applicationMenu_->addAction(QStringLiteral("Preferences\u2026"));
    preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(preferences, &QAction::triggered, this, command(&AppCommands::showPreferences));
    applicationMenu_->addSeparator();
    QAction* quit = applicationMenu_->addAction(QStringLiteral("Quit Vantorell"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, command(&AppCommands::requestQuit));

    struct EditItem {
        const char* title;
        Qt::Key key;
        const char* slot;
    };
    static constexpr EditItem editItems[] = {
        {"Cut", Qt::Key_X, "cut"},
        {"Copy", Qt::Key_C, "copy"},
        {"Paste", Qt::Key_V, "paste"},
        {"Select All", Qt::Key_A, "selectAll"},
    };
    for (const EditItem& item : editItems) {
        QAction* action = editMenu_->addAction(QString::fromLatin1(item.title));
        action->setShortcut(QKeySequence(Qt::CTRL | item.key));
        connect(action, &QAction::triggered, this, [slot = item.slot] { sendToFocusWidget(slot); });
    }

    QAction* guide = helpMenu_->addAction(QStringLiteral("Vantorell Quick-Start && Features Guide"));
    // "?" is a shifted key on most layouts; the event may carry Shift or not.
    guide->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Question), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Question)});
    connect(guide, &QAction::triggered, this, command(&AppCommands::showQuickGuide));
}

MainMenu::~MainMenu() {
    delete applicationMenu_;
    delete editMenu_;
    delete helpMenu_;
}

QList<QAction*> MainMenu::shortcutActions() const {
    QList<QAction*> actions;
    for (QMenu* menu : {applicationMenu_, editMenu_, helpMenu_})
        for (QAction* action : menu->actions())
            if (!action->shortcut().isEmpty())
                actions.append(action);
    return actions;
}

void MainMenu::addShortcutsTo(QWidget* window) const {
    window->addActions(shortcutActions());
}

QMenuBar* MainMenu::makeMenuBar(QWidget* parent) const {
    auto* bar = new QMenuBar(parent);
    for (QMenu* menu : {applicationMenu_, editMenu_, helpMenu_})
        bar->addMenu(menu);
    return bar;
}

QString menuTitle(const QAction* action) {
    QString title = action->text().section(QLatin1Char('\t'), 0, 0);
    return title.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

QString menuKeyText(const QAction* action) {
    if (!action->shortcut().isEmpty())
        return action->shortcut().toString(QKeySequence::NativeText);
    return action->text().section(QLatin1Char('\t'), 1);
}

} // namespace vantorell
