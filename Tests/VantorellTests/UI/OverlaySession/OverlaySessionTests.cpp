// Sessions one after another over the same screen: a panel taken down serves the next session
// there, showing that session's content only and running its handlers only, and no more than one
// panel is kept per screen.
#include "Vantorell/UI/OverlaySession/OverlaySession.h"

#include "Vantorell/UI/OverlaySession/KeyHandlingOverlayPanel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

// Runs what was left to run later, the deletions among it.
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

struct Opened {
    QPointer<KeyHandlingOverlayPanel> panel;
    QPointer<QWidget> content;
};

Opened open(OverlaySession& session, bool seeThrough, int& escapes) {
    auto* content = new QWidget;
    KeyHandlingOverlayPanel* panel =
        session.addPanel(QGuiApplication::primaryScreen(), content, true, seeThrough);
    OverlaySession::Handlers handlers;
    handlers.onEscape = [&escapes] { ++escapes; };
    session.start(Qt::CrossCursor, std::move(handlers));
    return {panel, content};
}

// Shown or kept.
int panelsOver(const QScreen* screen) {
    int panels = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<KeyHandlingOverlayPanel*>(widget);
            panel && panel->overlaidScreen() == screen)
            ++panels;
    return panels;
}

TEST(OverlaySessionTest, APanelTakenDownServesTheNextSessionOverItsScreenWithThatSessionsContentOnly) {
    const struct {
        const char* label;
        bool firstSeeThrough;
        bool secondSeeThrough;
        bool samePanel;
    } cases[] = {
        {"frozen after frozen", false, false, true},
        {"see-through after see-through", true, true, true},
        {"see-through after frozen", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        int firstEscapes = 0;
        int secondEscapes = 0;
        OverlaySession first;
        const Opened before = open(first, c.firstSeeThrough, firstEscapes);
        ASSERT_TRUE(before.panel);
        first.end();
        settle();
        EXPECT_FALSE(before.content) << "the content goes with its session";
        ASSERT_TRUE(!before.panel || !before.panel->isVisible());

        OverlaySession second;
        const Opened after = open(second, c.secondSeeThrough, secondEscapes);
        ASSERT_TRUE(after.panel);
        EXPECT_EQ(after.panel == before.panel, c.samePanel);
        EXPECT_EQ(after.panel->isSeeThrough(), c.secondSeeThrough);
        EXPECT_TRUE(after.panel->isVisible());
        EXPECT_EQ(after.panel->content(), after.content.data());
        const QList<QWidget*> shown = after.panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        EXPECT_EQ(shown.size(), 1) << "nothing of the earlier content is left in the panel";

        QTest::keyClick(after.panel, Qt::Key_Escape);
        EXPECT_EQ(firstEscapes, 0) << "the earlier session's handlers are gone";
        EXPECT_EQ(secondEscapes, 1);
        second.end();
        settle();
        EXPECT_EQ(panelsOver(QGuiApplication::primaryScreen()), 1)
            << "one panel kept for the screen, however many were shown";
    }
}

} // namespace
} // namespace vantorell
