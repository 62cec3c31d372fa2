#include "Vantorell/UI/MainMenu/MainMenu.h"

#include "UI/TestAppCommands.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

QStringList describe(const QMenu* menu) {
    QStringList lines;
    for (const QAction* action : menu->actions())
        lines << (action->isSeparator() ? QStringLiteral("---")
                                        : menuTitle(action) + QStringLiteral(" | ") + menuKeyText(action));
    return lines;
}

class MainMenuTest : public ::testing::Test {
protected:
    testing::TestAppCommands commands;
    MainMenu mainMenu{&commands};
};

TEST_F(MainMenuTest, ThreeMenusWithStandardShortcuts) {
    EXPECT_EQ(describe(mainMenu.applicationMenu()),
              (QStringList{QStringLiteral("Show Quick-Capture Bar | Ctrl+B"),
                           QStringLiteral("Preferences\u2026 | Ctrl+,"), QStringLiteral("---"),
                           QStringLiteral("Quit Vantorell | Ctrl+Q")}));
    EXPECT_EQ(mainMenu.editMenu()->title(), QStringLiteral("Edit"));
    EXPECT_EQ(describe(mainMenu.editMenu()),
              (QStringList{QStringLiteral("Cut | Ctrl+X"), QStringLiteral("Copy | Ctrl+C"),
                           QStringLiteral("Paste | Ctrl+V"), QStringLiteral("Select All | Ctrl+A")}));
    EXPECT_EQ(mainMenu.helpMenu()->title(), QStringLiteral("Help"));
    ASSERT_EQ(mainMenu.helpMenu()->actions().size(), 1);
    EXPECT_EQ(menuTitle(mainMenu.helpMenu()->actions().front()),
              QStringLiteral("Vantorell Quick-Start & Features Guide"));

    QWidget window;
    QMenuBar* bar = mainMenu.makeMenuBar(&window);
    EXPECT_EQ(bar->actions().size(), 3);
}

TEST_F(MainMenuTest, ShortcutsReachTheApplicationFromAnyOfItsWindows) {
    QWidget window;
    mainMenu.addShortcutsTo(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* expected;
    };
    const Case cases[] = {
        {Qt::Key_B, Qt::ControlModifier, "showQuickCaptureBar"},
        {Qt::Key_Comma, Qt::ControlModifier, "showPreferences"},
        {Qt::Key_Q, Qt::ControlModifier, "requestQuit"},
        // "?" arrives with Shift held on layouts where it is a shifted key, and without it elsewhere.
        {Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier, "showQuickGuide"},
        {Qt::Key_Question, Qt::ControlModifier, "showQuickGuide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        commands.calls.clear();
        QTest::keyClick(&window, c.key, c.modifiers);
        EXPECT_EQ(commands.calls, QStringList{QString::fromLatin1(c.expected)});
    }
}

TEST_F(MainMenuTest, EditItemsActOnTheFocusedField) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(QStringLiteral("some text"));
    layout->addWidget(field);
    mainMenu.addShortcutsTo(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    field->deselect();

    const auto item = [&](const QString& title) {
        for (QAction* action : mainMenu.editMenu()->actions())
            if (menuTitle(action) == title)
                return action;
        return static_cast<QAction*>(nullptr);
    };
    item(QStringLiteral("Select All"))->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("some text"));
    item(QStringLiteral("Cut"))->trigger();
    EXPECT_TRUE(field->text().isEmpty());
    item(QStringLiteral("Paste"))->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("some text"));

    // A typed shortcut is the field's own, and is not taken twice.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(commands.calls.isEmpty());
}

} // namespace
} // namespace vantorell
