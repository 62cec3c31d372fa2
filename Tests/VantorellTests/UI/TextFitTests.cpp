// Every fixed text of the panels is shown whole at scale 1 with the fonts the application ships
// (DejaVu Sans): each panel is built as the application builds it, shown offscreen, and every
// label, tile title, button title and toast line it carries is compared with what it shows.
#include "Vantorell/UI/Annotator/AnnotatorToolbarButtons.h"
#include "Vantorell/UI/Annotator/AnnotatorView.h"
#include "Vantorell/UI/Annotator/AnnotatorWindowController.h"
#include "Vantorell/UI/Annotator/SidebarSlot.h"
#include "Vantorell/UI/AreaSelection/AreaSelectionOverlayView.h"
#include "Vantorell/UI/AreaSelection/RecordOptionsBar.h"
#include "Vantorell/UI/Common/DaylightButton.h"
#include "Vantorell/UI/Common/ElidedLabel.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/Countdown/CountdownHUDView.h"
#include "Vantorell/UI/Countdown/CountdownState.h"
#include "Vantorell/UI/MainMenu/MainMenu.h"
#include "Vantorell/UI/OverlaySession/SelectionOverlayBar.h"
#include "Vantorell/UI/QuickCaptureBar/CaptureTile.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarController.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarPopovers.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayActionButton.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayTimerModel.h"
#include "Vantorell/UI/StatusMenu/StatusMenu.h"
#include "Vantorell/UI/Toast/ToastBannerView.h"
#include "Vantorell/UI/Toast/ToastController.h"
#include "Vantorell/UI/WindowPicker/WindowPickerOverlayView.h"
#include "Vantorell/UI/WindowPicker/WindowPickerState.h"
#include "VantorellCore/History/CaptureHistoryStore.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include "App/TestScreenRecorder.h"
#include "ManualScheduler.h"
#include "UI/TestAppCommands.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vantorell {
namespace {

struct ShownText {
    QString full;
    QString shown;
};

QString elided(const QFont& font, const QString& text, double width) {
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, int(width));
}

// A widget painted by hand whose size hint leaves room for its text: whole when it got that room.
template <typename Widget> QString wholeWhenSized(const Widget* widget, const QString& text) {
    return widget->width() >= widget->sizeHint().width() ? text : QStringLiteral("(cut)");
}

// What each text-carrying widget under `root` (itself included) shows, beside its full text.
std::vector<ShownText> shownTexts(const QWidget* root) {
    std::vector<ShownText> texts;
    QList<const QWidget*> widgets{root};
    for (const QWidget* child : root->findChildren<const QWidget*>())
        if (child->isVisibleTo(root))
            widgets.append(child);
    for (const QWidget* widget : widgets) {
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (label->text().isEmpty())
                continue;
            if (label->wordWrap())
                texts.push_back({label->text(), label->height() >= label->heightForWidth(label->width())
                                                    ? label->text()
                                                    : QStringLiteral("(cut)")});
            else
                texts.push_back(
                    {label->text(), elided(label->font(), label->text(), label->contentsRect().width())});
        } else if (const auto* line = qobject_cast<const ElidedLabel*>(widget)) {
            texts.push_back({line->text(), line->displayedText()});
        } else if (const auto* button = qobject_cast<const DaylightButton*>(widget)) {
            texts.push_back(
                {button->label(), elided(button->font(), button->label(), button->bodyRect().width())});
        } else if (const auto* tile = qobject_cast<const CaptureTile*>(widget)) {
            texts.push_back({tile->title(), tile->shownTitle()});
        } else if (const auto* action = qobject_cast<const QuickOverlayActionButton*>(widget)) {
            texts.push_back({action->title(), action->shownTitle()});
        } else if (const auto* chip = qobject_cast<const RecordToggleChip*>(widget)) {
            texts.push_back({chip->label(), wholeWhenSized(chip, chip->label())});
        } else if (const auto* format = qobject_cast<const RecordFormatButton*>(widget)) {
            texts.push_back({format->accessibleName(), wholeWhenSized(format, format->accessibleName())});
        } else if (const auto* feature = qobject_cast<const AnnotatorFeatureButton*>(widget)) {
            // Compact, the title is the tooltip and nothing is cut.
            if (!feature->isCompact())
                texts.push_back({feature->look().title, feature->width() >= feature->fullWidth()
                                                            ? feature->look().title
                                                            : QStringLiteral("(cut)")});
        } else if (const auto* tool = qobject_cast<const AnnotatorToolButton*>(widget)) {
            if (!tool->isCompact())
                texts.push_back({tool->accessibleName(), tool->width() >= tool->fullWidth()
                                                             ? tool->accessibleName()
                                                             : QStringLiteral("(cut)")});
        }
    }
    return texts;
}

// A menu never cuts an item; each item's row must still be as wide as its text.
std::vector<ShownText> menuTexts(QMenu* menu) {
    std::vector<ShownText> texts;
    menu->adjustSize();
    const QFontMetrics metrics(menu->font());
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        QString text = action->text().split(QLatin1Char('\t')).front();
        text.replace(QStringLiteral("&&"), QStringLiteral("&"));
        const bool fits = menu->actionGeometry(action).width() >= metrics.horizontalAdvance(text);
        texts.push_back({text, fits ? text : QStringLiteral("(cut)")});
    }
    return texts;
}

class TextFitTest : public ::testing::Test {
protected:
    void TearDown() override {
        toasts.hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Shows `widget` as a window of its own, at `size` when given, and lets it lay out.
    template <typename Widget> Widget* shown(std::unique_ptr<Widget> widget, QSize size = {}) {
        Widget* raw = widget.get();
        if (size.isValid())
            raw->resize(size);
        raw->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(raw));
        QCoreApplication::processEvents();
        owned.push_back(std::move(widget));
        return raw;
    }

    void expectWhole(const QString& panel, const std::vector<ShownText>& texts) {
        EXPECT_FALSE(texts.empty()) << panel.toStdString();
        for (const ShownText& text : texts)
            EXPECT_EQ(text.shown, text.full) << panel.toStdString();
    }

    void addScreenshots(int count) {
        for (int index = 0; index < count; ++index) {
            QImage image(40, 30, QImage::Format_ARGB32);
            image.fill(Qt::gray);
            store.addScreenshot(image, QStringLiteral("Area Capture"), QDateTime::currentDateTime());
        }
    }

    QRect visible() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    CaptureHistoryStore store{15};
    testing::TestScreenRecorder recorder;
    testing::ManualScheduler scheduler;
    AppPreferences preferences{std::make_shared<InMemorySettingsStore>()};
    ToastController toasts{scheduler};
    std::vector<std::unique_ptr<QObject>> owned;
};

TEST_F(TextFitTest, TheQuickCaptureBarItsPopoversAndTheMenusShowEveryTitleWhole) {
    testing::TestAppCommands commands;
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "full history, recording" : "idle");
        QuickCaptureBarController bar(store, &recorder, commands, {});
        if (busy) {
            addScreenshots(15);
            recorder.set(true, RecordingOutputFormat::gif);
        }
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.panel()));
        QuickCaptureBarView* view = bar.panel()->view();
        expectWhole(QStringLiteral("quick-capture bar"), shownTexts(bar.panel()));
        // The bar keeps its place: centred at the bottom of the screen, and wholly on it.
        EXPECT_EQ(bar.panel()->geometry(), quickCaptureBarFrame(visible(), bar.panel()->width()));
        EXPECT_LE(view->cardRect().width(), bar.panel()->width());

        QTest::mouseClick(view->tile(QStringLiteral("3s / 5s Timer")), Qt::LeftButton);
        ASSERT_NE(view->timerPopover(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->timerPopover()));
        expectWhole(QStringLiteral("timer popover"), shownTexts(view->timerPopover()));
        view->timerPopover()->hide();

        QTest::mouseClick(view->tile(QStringLiteral("History")), Qt::LeftButton);
        ASSERT_NE(view->historyPopover(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->historyPopover()));
        expectWhole(QStringLiteral("history popover"), shownTexts(view->historyPopover()));
        view->historyPopover()->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    StatusMenu status(store, preferences, &recorder, &commands, [](const QUrl&) {});
    MainMenu main(&commands);
    for (QMenu* menu :
         {status.menu(), status.timedSubmenu(), main.applicationMenu(), main.editMenu(), main.helpMenu()})
        expectWhole(menu->title().isEmpty() ? QStringLiteral("status menu") : menu->title(), menuTexts(menu));
}

TEST_F(TextFitTest, TheCardShowsEveryButtonTitleWhole) {
    QuickOverlayTimerModel model{scheduler};
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QuickOverlayPayload payloads[] = {
        QuickOverlayScreenshot{image},
        QuickOverlayRecording{QUrl::fromLocalFile(QStringLiteral("/tmp/Vantorell-Recording.mp4")),
                              RecordingOutputFormat::mp4, 75.0, std::nullopt},
        QuickOverlayRecording{QUrl::fromLocalFile(QStringLiteral("/tmp/Vantorell-Recording.gif")),
                              RecordingOutputFormat::gif, 12.0, std::nullopt},
    };
    QuickOverlayActions actions;
    actions.onCopy = [] {};
    actions.onSave = [] { return true; };
    for (const QuickOverlayPayload& payload : payloads) {
        const QRect frame = PanelPlacement::quickOverlayCard(visible());
        auto* card =
            shown(std::make_unique<QuickOverlayCardView>(payload, std::nullopt, model, actions, scheduler),
                  frame.size());
        expectWhole(QStringLiteral("card"), shownTexts(card));
        // The feedback titles too.
        for (QuickOverlayActionButton* button : card->actionButtons())
            if (button->title().startsWith(QStringLiteral("Copy")) ||
                button->title() == QStringLiteral("Save"))
                QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(card->copiedFeedback());
        expectWhole(QStringLiteral("card feedback"), shownTexts(card));
    }
}

TEST_F(TextFitTest, EveryToastTheFlowsShowIsWhole) {
    struct Toast {
        QString title;
        std::optional<QString> subtitle;
        std::optional<QString> action;
    };
    const Toast cases[] = {
        {QStringLiteral("No Capturable Windows"), QStringLiteral("Open a window and try again."), {}},
        {QStringLiteral("Screen Recording Permission Required"),
         QStringLiteral("Enable Vantorell in Privacy & Security \u2192 Screen Recording."),
         QStringLiteral("Settings")},
        {QStringLiteral("Capture Failed"),
         QStringLiteral("Vantorell needs Linux Screen Recording permission to capture your screen."),
         {}},
        {QStringLiteral("Capture Failed"),
         QStringLiteral("Could not find an active display to capture."),
         {}},
        {QStringLiteral("Save Failed"), QStringLiteral("An unknown error occurred."), {}},
        {QStringLiteral("Saved PNG"), QStringLiteral("Vantorell 2026-12-16 at 14.45.56.png"),
         QStringLiteral("Reveal")},
        {QStringLiteral("Copied to Clipboard"), QStringLiteral("2560 \u00d7 1440 px"), {}},
        {QStringLiteral("Copied Recording File"), QStringLiteral("Vantorell-Recording.mp4"), {}},
        {QStringLiteral("Copied Annotated Image"), QStringLiteral("2560 \u00d7 1440 px"), {}},
        {QStringLiteral("Copied #FFFFFF"), QStringLiteral("rgb(255, 255, 255)"), {}},
        {QStringLiteral("Copied AI Response"), QStringLiteral("Markdown copied to clipboard"), {}},
        {QStringLiteral("Copied Extracted JSON"), QStringLiteral("Structured JSON copied to clipboard"), {}},
        {QStringLiteral("Copied Pinned Image"), QStringLiteral("2560 \u00d7 1440 px"), {}},
    };
    for (const Toast& toast : cases) {
        SCOPED_TRACE(toast.title.toStdString());
        toasts.show(toast.title, toast.subtitle, QStringLiteral("checkmark.circle.fill"), false, 3.0,
                    toast.action, [] {});
        ASSERT_NE(toasts.panel(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(toasts.panel()));
        expectWhole(QStringLiteral("toast"), shownTexts(toasts.bannerView()));
        // Still centred below the top of the screen, as wide as it needs.
        const QRect frame = toasts.panel()->geometry();
        EXPECT_EQ(frame, PanelPlacement::toastOfWidth(visible(), frame.width()));
    }
}

TEST_F(TextFitTest, TheCountdownAndTheSelectionPillsShowEveryTextWhole) {
    for (const QString& label : {QStringLiteral("Area Capture in 3s"), QStringLiteral("Full Screen in 5s")}) {
        auto state = std::make_unique<CountdownState>();
        state->setLabel(label);
        auto* hud = shown(std::make_unique<CountdownHUDView>(*state, [] {}),
                          PanelPlacement::countdown(visible()).size());
        expectWhole(QStringLiteral("countdown"), shownTexts(hud));
        owned.push_back(std::move(state));
    }

    const QSizeF screen = visible().size();
    for (const AreaSelectionMode mode :
         {AreaSelectionMode::captureArea, AreaSelectionMode::captureOCR, AreaSelectionMode::scrollingCapture,
          AreaSelectionMode::recordArea}) {
        SCOPED_TRACE(instructionText(mode).toStdString());
        for (const RecordingOutputFormat format : {RecordingOutputFormat::mp4, RecordingOutputFormat::gif}) {
            preferences.setRecordingFormat(format);
            auto* view = shown(std::make_unique<AreaSelectionOverlayView>(
                mode, QImage(), screen, 1.0, true, AreaSelectionOverlayView::Callbacks{}, preferences));
            expectWhole(QStringLiteral("selection pill"), shownTexts(view->instructionBar()));
        }
    }

    WindowPickerState state;
    auto* picker = shown(std::make_unique<WindowPickerOverlayView>(
        QGuiApplication::primaryScreen(), state, true, [] {}, [] {}));
    expectWhole(QStringLiteral("window picker pill"), shownTexts(picker->instructionBar()));
}

TEST_F(TextFitTest, TheAnnotatorKeepsEveryControlInTheWindowAndEveryTitleWholeFromItsSmallestWidth) {
    QImage image(1600, 900, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkCyan);
    testing::TestAppCommands commands;
    MainMenu menu(&commands);
    AnnotatorWindowController controller(Scheduler::shared(),
                                         [&](QWidget* window) { return menu.makeMenuBar(window); });
    AnnotatorView* view = controller.openAnnotator(image, AnnotatorActions{});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    const QSize smallest = AnnotatorWindowController::minimumWindowSize;
    for (const bool sidebar : {false, true}) {
        if (sidebar) {
            view->toggleBeautifierPanel();
            auto* slot = qobject_cast<SidebarSlot*>(view->beautifierSidebar()->parentWidget());
            ASSERT_NE(slot, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return slot->width() == slot->sizeHint().width(); }));
        }
        for (const int width : {smallest.width(), 1150, 1240, 1920}) {
            SCOPED_TRACE(std::to_string(width) + (sidebar ? " px with the sidebar" : " px"));
            view->resize(width, smallest.height());
            // Relabelled buttons ask for their new room in posted layout requests.
            for (int round = 0; round < 10; ++round)
                QCoreApplication::processEvents();
            ASSERT_EQ(view->width(), width);
            for (QAbstractButton* button : view->toolbar()->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(view))
                    continue;
                const QRect frame(button->mapTo(view, QPoint(0, 0)), button->size());
                EXPECT_TRUE(view->rect().contains(frame)) << button->accessibleName().toStdString();
                EXPECT_FALSE(button->accessibleName().isEmpty());
                EXPECT_TRUE(!button->toolTip().isEmpty() || button->width() >= button->sizeHint().width())
                    << button->accessibleName().toStdString();
            }
            expectWhole(QStringLiteral("annotator"), shownTexts(view));
            if (!sidebar)
                continue;
            // The value texts keep clear of the scroll bar when there is one, and of the edge.
            auto* scroll = qobject_cast<QScrollArea*>(view->beautifierSidebar());
            ASSERT_NE(scroll, nullptr);
            const int limit = scroll->verticalScrollBar()->isVisible()
                                  ? scroll->verticalScrollBar()->mapTo(scroll, QPoint(0, 0)).x()
                                  : scroll->width();
            int values = 0;
            for (QLabel* label : scroll->widget()->findChildren<QLabel*>()) {
                if (!label->text().endsWith(QStringLiteral(" px")))
                    continue;
                ++values;
                const int textRight = label->mapTo(scroll, QPoint(0, 0)).x() + label->width();
                EXPECT_LE(textRight + 6, limit) << label->text().toStdString();
            }
            EXPECT_EQ(values, 3);
        }
    }
}

TEST(CardButtonWidthsTest, EqualUnlessATitleNeedsMore) {
    struct Case {
        std::vector<int> needs;
        int available;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{40, 50, 30, 45, 40}, 296, {60, 59, 59, 59, 59}},
        {{40, 70, 30, 45, 40}, 296, {57, 70, 57, 56, 56}},
        {{40, 70, 30, 66, 40}, 296, {54, 70, 53, 66, 53}},
        {{90, 120}, 200, {90, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        EXPECT_EQ(QuickOverlayCardView::actionButtonWidths(c.needs, c.available), c.expected);
    }
}

} // namespace
} // namespace vantorell
