#include "Vantorell/Flows/CapturePresenter.h"

#include "App/CaptureTestSupport.h"
#include "EventLoopWait.h"
#include "TestImages.h"
#include "Vantorell/UI/AIAssistant/LocalVisionAIViewModel.h"
#include "Vantorell/UI/Annotator/AnnotatorView.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayActionButton.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"
#include "VantorellCore/History/CaptureHistoryStore.h"
#include "VantorellCore/Preferences/AppPreferences.h"
#include "VantorellCore/Preferences/InMemorySettingsStore.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <atomic>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using namespace std::chrono_literals;
using testing::SeenToast;

const QString checkmark = QStringLiteral("checkmark.circle.fill");

using testing::patterned;

QImage clipboardPng() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? QImage::fromData(data->data(QStringLiteral("image/png")), "PNG") : QImage();
}

bool samePixels(const QImage& a, const QImage& b) {
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

class CapturePresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        AppPreferences::overrideShared(&preferences);
        preferences.setSaveFolderPath(home.filePath(QStringLiteral("Captures")));
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier text"));
    }
    void TearDown() override {
        card.hide();
        toasts.hide();
        AppPreferences::overrideShared(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QuickOverlayActionButton* cardButton(const QString& title) const {
        if (!card.card())
            return nullptr;
        for (QuickOverlayActionButton* button : card.card()->actionButtons())
            if (button->title() == title)
                return button;
        return nullptr;
    }
    QStringList savedFiles() const {
        return QDir(home.filePath(QStringLiteral("Captures"))).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir home;
    AppPreferences preferences{std::make_shared<InMemorySettingsStore>()};
    testing::ManualScheduler scheduler;
    const QDateTime now{QDate(2026, 3, 4), QTime(9, 8, 7)};
    CaptureHistoryStore history{15};
    QuickOverlayController card{scheduler};
    ToastController toasts{scheduler};
    testing::RecordingRevealer revealer;
    CapturePresenter presenter{history, card, toasts, revealer, preferences, [this] { return now; }};
};

TEST_F(CapturePresenterTest, PresentingRecordsTheCaptureCopiesWhenAskedAndShowsTheCard) {
    for (const bool autoCopy : {false, true}) {
        SCOPED_TRACE(autoCopy ? "automatic copy on" : "automatic copy off");
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier text"));
        preferences.setAutoCopyOnCapture(autoCopy);
        history.clear();
        card.hide();
        int announcements = 0;
        const auto connection = QObject::connect(&presenter, &CapturePresenter::screenshotPresented, [&] {
            ++announcements;
            EXPECT_EQ(history.items().size(), 1) << "the entry is there before the announcement";
            EXPECT_EQ(card.panel(), nullptr) << "the card comes last";
        });
        const QImage image = patterned(300, 200);

        presenter.presentCapturedScreenshot(image, QStringLiteral("Window \u2022 Editor"));
        QObject::disconnect(connection);

        EXPECT_EQ(announcements, 1);
        ASSERT_EQ(history.items().size(), 1);
        EXPECT_EQ(history.items().front().title(), QStringLiteral("Window \u2022 Editor"));
        EXPECT_EQ(history.items().front().subtitle(), QStringLiteral("300 \u00d7 200"));
        EXPECT_EQ(history.items().front().capturedAt(), now);
        ASSERT_NE(card.card(), nullptr);
        const auto* shown = std::get_if<QuickOverlayScreenshot>(&card.card()->payload());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->image, image);
        if (autoCopy)
            EXPECT_TRUE(samePixels(clipboardPng(), image));
        else
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("earlier text"));
        EXPECT_FALSE(testing::shownToast(toasts)) << "presenting says nothing";
        EXPECT_TRUE(savedFiles().isEmpty());
    }
}

TEST_F(CapturePresenterTest, TheCardClosesItselfAsTheSettingsSay) {
    preferences.setAutoDismissOverlay(true);
    preferences.setAutoDismissSeconds(4.0);
    presenter.presentCapturedScreenshot(patterned(40, 30), QStringLiteral("Area"));
    scheduler.advance(3900ms);
    EXPECT_NE(card.panel(), nullptr);
    scheduler.advance(200ms);
    EXPECT_EQ(card.panel(), nullptr);

    preferences.setAutoDismissOverlay(false);
    presenter.presentCapturedScreenshot(patterned(40, 30), QStringLiteral("Area"));
    scheduler.advance(60s);
    EXPECT_NE(card.panel(), nullptr);
}

TEST_F(CapturePresenterTest, CardCopyPutsTheImageOnTheClipboardAndSaysSo) {
    const QImage image = patterned(300, 200);
    presenter.presentCapturedScreenshot(image, QStringLiteral("Area"));
    ASSERT_NE(cardButton(QStringLiteral("Copy")), nullptr);
    cardButton(QStringLiteral("Copy"))->click();

    EXPECT_TRUE(samePixels(clipboardPng(), image));
    EXPECT_EQ(testing::shownToast(toasts),
              (SeenToast{QStringLiteral("Copied to Clipboard"), QStringLiteral("300 \u00d7 200 px"),
                         checkmark, false, std::nullopt}));
    EXPECT_NE(card.panel(), nullptr) << "copying leaves the card open";
    EXPECT_TRUE(testing::staysFor(toasts, scheduler, 2.8));
}

TEST_F(CapturePresenterTest, SavingTwiceInOneSecondGivesTwoFilesAndRevealsTheRightOne) {
    const QImage image = patterned(300, 200);
    presenter.presentCapturedScreenshot(image, QStringLiteral("Area"));
    ASSERT_NE(cardButton(QStringLiteral("Save")), nullptr);

    cardButton(QStringLiteral("Save"))->click();
    EXPECT_TRUE(card.card()->savedFeedback());
    const auto first = testing::shownToast(toasts);
    scheduler.advance(QuickOverlayCardView::feedbackDuration); // the button reads "Save" again
    ASSERT_NE(cardButton(QStringLiteral("Save")), nullptr);
    cardButton(QStringLiteral("Save"))->click();
    const auto second = testing::shownToast(toasts);

    EXPECT_EQ(savedFiles(),
              (QStringList{"Vantorell-2026-03-04-090807-1.png", "Vantorell-2026-03-04-090807.png"}));
    EXPECT_EQ(first,
              (SeenToast{QStringLiteral("Saved PNG"), QStringLiteral("Vantorell-2026-03-04-090807.png"),
                         checkmark, false, QStringLiteral("Reveal")}));
    EXPECT_EQ(second,
              (SeenToast{QStringLiteral("Saved PNG"), QStringLiteral("Vantorell-2026-03-04-090807-1.png"),
                         checkmark, false, QStringLiteral("Reveal")}));
    const QString secondPath = home.filePath(QStringLiteral("Captures/Vantorell-2026-03-04-090807-1.png"));
    EXPECT_TRUE(samePixels(QImage(secondPath), image));

    toasts.bannerView()->actionButton()->click();
    EXPECT_EQ(revealer.revealed, std::vector{QUrl::fromLocalFile(secondPath)});
    EXPECT_EQ(toasts.panel(), nullptr);

    presenter.saveImageToDisk(image, ExportFormat::png);
    EXPECT_TRUE(testing::staysFor(toasts, scheduler, 3.0));
}

TEST_F(CapturePresenterTest, ASaveFolderBelowAFileFailsWithTheReasonAndWritesNothing) {
    QFile blocker(home.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const QString& folder : {home.filePath(QStringLiteral("not-a-folder/Captures")),
                                  home.filePath(QStringLiteral("not-a-folder"))}) {
        SCOPED_TRACE(folder.toStdString());
        preferences.setSaveFolderPath(folder);
        presenter.presentCapturedScreenshot(patterned(30, 20), QStringLiteral("Area"));

        cardButton(QStringLiteral("Save"))->click();

        const auto seen = testing::shownToast(toasts);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->title, QStringLiteral("Save Failed"));
        EXPECT_EQ(seen->symbol, QStringLiteral("exclamationmark.triangle.fill"));
        EXPECT_TRUE(seen->isError);
        EXPECT_FALSE(seen->action);
        ASSERT_TRUE(seen->subtitle);
        EXPECT_FALSE(seen->subtitle->isEmpty());
        EXPECT_FALSE(card.card()->savedFeedback()) << "the card says Saved only for a written file";
        EXPECT_TRUE(testing::staysFor(toasts, scheduler, 2.8));
        EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{"not-a-folder"});
    }
}

TEST_F(CapturePresenterTest, CopiesFromTheOtherWindowsWriteTheClipboardAndSaySo) {
    AnnotatorActions annotator;
    LocalVisionAICallbacks ai;
    PinnedScreenshotManager::Actions pinned;
    presenter.windows.openAnnotator = [&](const QImage&, const auto& callbacks) { annotator = callbacks; };
    presenter.windows.openLocalVisionAI = [&](const QImage&, const auto& callbacks) { ai = callbacks; };
    presenter.windows.pin = [&](const auto&, const auto& callbacks) { pinned = callbacks; };
    presenter.openInAnnotator(patterned(10, 10));
    presenter.openLocalVisionAI(patterned(10, 10));
    presenter.pinImage(patterned(10, 10));

    const QImage edited = patterned(640, 480, 7);
    const struct {
        const char* label;
        std::function<void()> act;
        SeenToast toast;
        double seconds;
        std::function<bool()> clipboardHolds;
    } cases[] = {
        {"annotated image",
         [&] { annotator.onCopyImage(edited); },
         {"Copied Annotated Image", QStringLiteral("640 \u00d7 480 px"), checkmark, false, {}},
         2.8,
         [&] { return samePixels(clipboardPng(), edited); }},
        {"pinned image",
         [&] { pinned.onCopy(PresentedCapture(edited)); },
         {"Copied Pinned Image", QStringLiteral("640 \u00d7 480 px"), checkmark, false, {}},
         2.8,
         [&] { return samePixels(clipboardPng(), edited); }},
        {"sampled colour",
         [&] { annotator.onCopyColorHex(SampledPixelColor(18, 171, 52, 0, 0)); },
         {"Copied #12AB34", QStringLiteral("RGB(18, 171, 52)"), "eyedropper", false, {}},
         2.2,
         [] { return QGuiApplication::clipboard()->text() == "#12AB34"; }},
        {"AI answer",
         [&] { ai.onCopyMarkdown("# Alt text\nA cat."); },
         {"Copied AI Response", QStringLiteral("Markdown copied to clipboard"), "cpu", false, {}},
         2.8,
         [] { return QGuiApplication::clipboard()->text() == "# Alt text\nA cat."; }},
        {"extracted JSON",
         [&] { ai.onCopyJSON("{\"total\": 3}"); },
         {"Copied Extracted JSON",
          QStringLiteral("Structured JSON copied to clipboard"),
          "curlybraces",
          false,
          {}},
         2.8,
         [] { return QGuiApplication::clipboard()->text() == "{\"total\": 3}"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier text"));
        c.act();
        EXPECT_TRUE(c.clipboardHolds());
        EXPECT_EQ(testing::shownToast(toasts), c.toast);
        EXPECT_TRUE(testing::staysFor(toasts, scheduler, c.seconds));
    }
}

TEST_F(CapturePresenterTest, WindowCallbacksReachTheirOwnImageAndSaveInTheChosenFormat) {
    std::vector<QImage> annotated;
    std::vector<std::pair<std::shared_ptr<const PresentedCapture>, PinnedScreenshotManager::Actions>> pins;
    std::vector<QImage> askedAI;
    presenter.windows.openAnnotator = [&](const QImage& image, const auto&) { annotated.push_back(image); };
    presenter.windows.openLocalVisionAI = [&](const QImage& image, const auto&) { askedAI.push_back(image); };
    presenter.windows.pin = [&](const auto& capture, const auto& callbacks) {
        pins.emplace_back(capture, callbacks);
    };

    const QImage first = patterned(20, 10, 1);
    const QImage second = patterned(30, 10, 2);
    presenter.pinImage(first);
    presenter.pinImage(second);
    ASSERT_EQ(pins.size(), 2u);
    pins[1].second.onAnnotate(*pins[1].first);
    pins[0].second.onCopy(*pins[0].first);
    EXPECT_TRUE(samePixels(clipboardPng(), first));
    EXPECT_EQ(annotated, std::vector{second});

    // The annotator's own save picks the format; its Ask AI opens the edited image.
    AnnotatorActions callbacks = presenter.annotatorActions();
    EXPECT_TRUE(callbacks.onSaveImage(first, ExportFormat::jpg));
    EXPECT_EQ(testing::shownToast(toasts)->title, QStringLiteral("Saved JPG"));
    EXPECT_EQ(savedFiles(), QStringList{"Vantorell-2026-03-04-090807.jpg"});
    callbacks.onAskAI(second);
    EXPECT_EQ(askedAI, std::vector{second});

    int guides = 0;
    int preferencesShown = 0;
    presenter.windows.showQuickGuide = [&] { ++guides; };
    presenter.windows.showPreferences = [&] { ++preferencesShown; };
    presenter.annotatorActions().onOpenHelp();
    presenter.aiActions().onOpenPreferences();
    EXPECT_EQ(guides, 1);
    EXPECT_EQ(preferencesShown, 1);
}

TEST_F(CapturePresenterTest, TheCardsOtherButtonsCloseItAndOpenTheirWindowOnTheCapture) {
    const QImage image = patterned(50, 40);
    QStringList opened;
    presenter.windows.openAnnotator = [&](const QImage& got, const auto&) {
        opened << (got == image ? "annotator" : "annotator with another image");
    };
    presenter.windows.openLocalVisionAI = [&](const QImage& got, const auto&) {
        opened << (got == image ? "ai" : "ai with another image");
    };
    presenter.windows.pin = [&](const auto& got, const auto&) {
        opened << (got->image() == image ? "pin" : "pin with another image");
    };
    for (const QString button : {"Annotate", "Pin", "JSON / AI"}) {
        SCOPED_TRACE(button.toStdString());
        presenter.presentCapturedScreenshot(image, QStringLiteral("Area"));
        ASSERT_NE(cardButton(button), nullptr);
        cardButton(button)->click();
        EXPECT_EQ(card.panel(), nullptr);
    }
    EXPECT_EQ(opened, (QStringList{"annotator", "pin", "ai"}));
}

TEST_F(CapturePresenterTest, HistoryCopiesTheScreenshotOrTheRecordingFile) {
    history.addScreenshot(patterned(300, 200), QStringLiteral("Area"), now);
    const QUrl recordingURL = QUrl::fromLocalFile(home.filePath(QStringLiteral("Vantorell-Recording-1.mp4")));
    history.addRecording(recordingURL, 12.0, std::nullopt, QStringLiteral("MP4"), now);

    presenter.copyHistoryItem(history.items()[0]);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->urls(), QList<QUrl>{recordingURL});
    EXPECT_FALSE(data->hasImage());
    EXPECT_EQ(testing::shownToast(toasts),
              (SeenToast{QStringLiteral("Copied Recording File"), QStringLiteral("Vantorell-Recording-1.mp4"),
                         checkmark, false, std::nullopt}));
    EXPECT_TRUE(testing::staysFor(toasts, scheduler, 2.8));

    presenter.copyHistoryItem(history.items()[1]);
    EXPECT_TRUE(samePixels(clipboardPng(), patterned(300, 200)));
    EXPECT_EQ(testing::shownToast(toasts),
              (SeenToast{QStringLiteral("Copied from History"), QStringLiteral("300 \u00d7 200"), checkmark,
                         false, std::nullopt}));
    EXPECT_TRUE(testing::staysFor(toasts, scheduler, 2.8));
}

TEST_F(CapturePresenterTest, AScreenshotIsEncodedToPngOnceWhateverTheUserDoesWithIt) {
    std::atomic<int> encodings = 0;
    presenter.encodePng = [&encodings](const QImage& image) {
        ++encodings;
        return PresentedCapture::standardPngEncoder()(image);
    };
    preferences.setAutoCopyOnCapture(true);
    const QImage image = patterned(300, 200);

    presenter.presentCapturedScreenshot(image, QStringLiteral("Area"));
    EXPECT_TRUE(samePixels(clipboardPng(), image)) << "the automatic copy";
    ASSERT_NE(card.card(), nullptr);
    ASSERT_TRUE(testing::waitUntil([&] { return card.card()->dragFileURL().has_value(); }))
        << "the drag file reaches the card once written";
    EXPECT_TRUE(samePixels(QImage(card.card()->dragFileURL()->toLocalFile()), image));
    cardButton(QStringLiteral("Copy"))->click();
    EXPECT_TRUE(samePixels(clipboardPng(), image));
    cardButton(QStringLiteral("Save"))->click();
    ASSERT_EQ(savedFiles().size(), 1);
    EXPECT_TRUE(samePixels(QImage(home.filePath(QStringLiteral("Captures/")) + savedFiles().front()), image));

    EXPECT_EQ(encodings.load(), 1);
}

// Copies made later from the history or from a pin, of the card's capture or of the history's
// screenshot, are served the capture's own encoding: the screenshot is not encoded again.
TEST_F(CapturePresenterTest, HistoryAndPinCopiesAreServedFromTheCapturesOwnEncoding) {
    std::atomic<int> encodings = 0;
    // Its encodings carry a mark after the image's end, so that a PNG encoded anywhere else shows.
    presenter.encodePng = [&encodings](const QImage& image) {
        ++encodings;
        return PresentedCapture::standardPngEncoder()(image) + QByteArray("marked");
    };
    std::shared_ptr<const PresentedCapture> pinned;
    PinnedScreenshotManager::Actions pinActions;
    presenter.windows.pin = [&](const auto& capture, const auto& actions) {
        pinned = capture;
        pinActions = actions;
    };
    const auto clipboardBytes = [] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? data->data(QStringLiteral("image/png")) : QByteArray();
    };
    presenter.presentCapturedScreenshot(patterned(300, 200), QStringLiteral("Area"));
    ASSERT_NE(card.card(), nullptr);
    const QByteArray encoding = std::get<QuickOverlayScreenshot>(card.card()->payload()).capture->png();
    ASSERT_TRUE(encoding.endsWith("marked"));

    const struct {
        const char* label;
        std::function<void()> copy;
    } cases[] = {
        {"the history's Copy", [&] { presenter.copyHistoryItem(history.items().front()); }},
        {"a pin made from the history",
         [&] {
             presenter.pinImage(*history.items().front().screenshotImage());
             ASSERT_TRUE(pinned && pinActions.onCopy);
             pinActions.onCopy(*pinned);
         }},
        {"a pin made from the card",
         [&] {
             pinned = nullptr;
             cardButton(QStringLiteral("Pin"))->click();
             ASSERT_TRUE(pinned && pinActions.onCopy);
             pinActions.onCopy(*pinned);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier text"));
        c.copy();
        EXPECT_EQ(clipboardBytes(), encoding);
    }
    EXPECT_EQ(encodings.load(), 1);
}

TEST_F(CapturePresenterTest, CallbacksThatOutliveThePresenterStillCopyButSayNothing) {
    auto shortLived = std::make_unique<CapturePresenter>(history, card, toasts, revealer, preferences);
    const QImage image = patterned(64, 48);
    const QuickOverlayActions actions =
        shortLived->cardActions(std::make_shared<const PresentedCapture>(image));
    const AnnotatorActions annotator = shortLived->annotatorActions();
    const LocalVisionAICallbacks ai = shortLived->aiActions();
    const PinnedScreenshotManager::Actions pinned = shortLived->pinActions();
    shortLived.reset();

    actions.onCopy();
    EXPECT_TRUE(samePixels(clipboardPng(), image));
    pinned.onCopy(PresentedCapture(patterned(8, 8)));
    EXPECT_TRUE(samePixels(clipboardPng(), patterned(8, 8)));
    annotator.onCopyColorHex(SampledPixelColor(0, 0, 0, 0, 0));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("#000000"));
    ai.onCopyJSON("{}");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("{}"));
    EXPECT_FALSE(actions.onSave());
    actions.onAnnotate();
    annotator.onOpenHelp();
    EXPECT_FALSE(testing::shownToast(toasts));
    EXPECT_TRUE(savedFiles().isEmpty());
}

} // namespace
} // namespace vantorell
