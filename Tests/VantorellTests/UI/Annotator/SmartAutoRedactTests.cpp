#include "AnnotatorTestSupport.h"
#include "EventLoopWait.h"

#include "Vantorell/UI/Annotator/AnnotatorToolbar.h"
#include "Vantorell/UI/Annotator/AutoRedactBanner.h"
#include "Vantorell/UI/Annotator/ToolOptionsControls.h"
#include "Vantorell/UI/Annotator/ToolOptionsRow.h"
#include "VantorellCore/Recognition/RecognitionError.h"

#include <QCoroFuture>
#include <QFontMetricsF>
#include <QFuture>
#include <QPainter>
#include <QPromise>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantorell {
namespace {

using testing::AnnotatorHarness;
using testing::waitUntil;
using Regions = QList<DetectedSensitiveRegion>;

// A detector whose scans wait until the test ends them, one promise per scan.
struct ScanControl {
    std::vector<std::shared_ptr<QPromise<Regions>>> scans;
    QImage lastImage;
    double lastPadding = -1;

    int calls() const { return int(scans.size()); }
    void finish(const Regions& regions) {
        scans.back()->addResult(regions);
        scans.back()->finish();
    }
    void fail() {
        scans.back()->setException(std::make_exception_ptr(RecognitionError::recognitionFailed()));
        scans.back()->finish();
    }
};

QCoro::Task<Regions> controlledScan(std::shared_ptr<ScanControl> control, QImage image, double padding) {
    auto promise = std::make_shared<QPromise<Regions>>();
    promise->start();
    control->scans.push_back(promise);
    control->lastImage = std::move(image);
    control->lastPadding = padding;
    QFuture<Regions> future = promise->future();
    co_return co_await future;
}

SensitiveRegionDetector detectorFor(const std::shared_ptr<ScanControl>& control) {
    return [control](QImage image, double padding) {
        return controlledScan(control, std::move(image), padding);
    };
}

DetectedSensitiveRegion region(SensitiveCategory category, ImageRect rect) {
    return {category, QStringLiteral("x"), rect};
}

struct AutoRedactHarness : AnnotatorHarness {
    std::shared_ptr<ScanControl> control = std::make_shared<ScanControl>();
    AutoRedactHarness() { view->setSensitiveRegionDetector(detectorFor(control)); }
    bool waitForScanEnd() {
        return waitUntil([this] { return !state().isAutoRedacting; });
    }
};

TEST(AutoRedactBannerTextTest, CountsEachCategoryInDeclaredOrderWithPlurals) {
    using C = SensitiveCategory;
    struct Case {
        std::vector<C> categories;
        qsizetype added;
        const char* expected;
    };
    const Case cases[] = {
        {{C::email, C::phone, C::email}, 3, "Redacted 3: 2 Emails, 1 Phone"},
        {{C::currency, C::email, C::email, C::email}, 4, "Redacted 4: 3 Emails, 1 Dollar Figure"},
        {{C::apiKey}, 1, "Redacted 1: 1 API Key"},
        {{C::apiKey, C::apiKey}, 2, "Redacted 2: 2 API Keys"},
        {{C::currency, C::currency, C::currency, C::currency}, 4, "Redacted 4: 4 Dollar Figures"},
        {{C::currency, C::apiKey, C::phone, C::phone, C::phone, C::email},
         6,
         "Redacted 6: 1 Email, 3 Phones, 1 API Key, 1 Dollar Figure"},
        // The number is what was added; the parts count what was found.
        {{C::email, C::email}, 1, "Redacted 1: 2 Emails"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.expected);
        Regions regions;
        for (const C category : test.categories)
            regions.append(region(category, ImageRect(0, 0, 10, 10)));
        EXPECT_EQ(autoRedactBannerText(regions, test.added), QString::fromUtf8(test.expected));
    }
}

TEST(SmartAutoRedactTest, FoundTextBecomesOnePixelateEditWithABannerThatClearsAfterFiveSeconds) {
    AutoRedactHarness harness;
    harness.engine().addArrow(ImagePoint(5, 5), ImagePoint(300, 250));
    harness.view->runSmartAutoRedact();
    harness.view->runSmartAutoRedact();
    EXPECT_TRUE(harness.state().isAutoRedacting);
    EXPECT_FALSE(harness.state().autoRedactBanner);
    ASSERT_TRUE(waitUntil([&] { return harness.control->calls() > 0; }));
    // The unedited screenshot is scanned, not the composite with its arrow.
    EXPECT_EQ(harness.control->lastImage, harness.view->baseImage());
    EXPECT_EQ(harness.control->lastPadding, 4);
    const int undoDepth = int(harness.engine().undoStack().size());

    const Regions found{region(SensitiveCategory::email, ImageRect(10, 10, 120, 20)),
                        region(SensitiveCategory::phone, ImageRect(10, 40, 100, 20)),
                        region(SensitiveCategory::email, ImageRect(10, 70, 140, 20))};
    harness.control->finish(found);
    ASSERT_TRUE(harness.waitForScanEnd());
    EXPECT_EQ(harness.control->calls(), 1);

    const QList<AnnotationItem>& items = harness.engine().annotations();
    ASSERT_EQ(items.size(), 4);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto* redaction = std::get_if<AnnotationItem::Redaction>(&items[i + 1].kind);
        ASSERT_NE(redaction, nullptr);
        EXPECT_EQ(redaction->rect, found[i].rect);
        EXPECT_EQ(redaction->style, RedactionStyle::pixelate);
        EXPECT_EQ(redaction->intensity, 14);
        EXPECT_EQ(items[i + 1].color, ColorRGBA::charcoal());
    }
    EXPECT_EQ(harness.engine().selectedAnnotationID(), items.back().id);
    EXPECT_EQ(int(harness.engine().undoStack().size()), undoDepth + 1);
    EXPECT_EQ(harness.state().autoRedactBanner, QStringLiteral("Redacted 3: 2 Emails, 1 Phone"));

    harness.scheduler.advance(Millis(4999));
    EXPECT_TRUE(harness.state().autoRedactBanner);
    harness.scheduler.advance(Millis(1));
    EXPECT_FALSE(harness.state().autoRedactBanner);

    // One Ctrl+Z takes all three away, and only them.
    QTest::keyClick(harness.view.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(harness.engine().annotations().size(), 1);
    EXPECT_TRUE(std::holds_alternative<AnnotationItem::Arrow>(harness.engine().annotations()[0].kind));
}

TEST(SmartAutoRedactTest, NothingFoundSaysSoAndAddsNoUndoStep) {
    AutoRedactHarness harness;
    harness.view->runSmartAutoRedact();
    harness.control->finish({});
    ASSERT_TRUE(harness.waitForScanEnd());
    EXPECT_EQ(harness.state().autoRedactBanner, AutoRedactBanner::noneFoundText);
    EXPECT_FALSE(harness.engine().canUndo());
    harness.scheduler.advance(AnnotatorView::autoRedactBannerDuration);
    EXPECT_FALSE(harness.state().autoRedactBanner);
}

TEST(SmartAutoRedactTest, AFailedScanKeepsItsBannerUntilTheNextClickClearsIt) {
    AutoRedactHarness harness;
    harness.view->runSmartAutoRedact();
    harness.control->fail();
    ASSERT_TRUE(harness.waitForScanEnd());
    EXPECT_EQ(harness.state().autoRedactBanner, AutoRedactBanner::failedText);
    EXPECT_FALSE(harness.engine().canUndo());
    harness.scheduler.advance(Millis(60000));
    EXPECT_EQ(harness.state().autoRedactBanner, AutoRedactBanner::failedText);

    harness.view->runSmartAutoRedact();
    EXPECT_FALSE(harness.state().autoRedactBanner);
    EXPECT_TRUE(harness.state().isAutoRedacting);
    ASSERT_TRUE(waitUntil([&] { return harness.control->calls() == 2; }));
    harness.control->finish({});
    ASSERT_TRUE(harness.waitForScanEnd());
}

TEST(SmartAutoRedactTest, ANewerResultKeepsItsBannerForItsOwnFiveSeconds) {
    AutoRedactHarness harness;
    harness.view->runSmartAutoRedact();
    harness.control->finish({region(SensitiveCategory::currency, ImageRect(10, 10, 40, 20))});
    ASSERT_TRUE(harness.waitForScanEnd());
    harness.scheduler.advance(Millis(3000));

    harness.view->runSmartAutoRedact();
    ASSERT_TRUE(waitUntil([&] { return harness.control->calls() == 2; }));
    harness.control->finish({});
    ASSERT_TRUE(harness.waitForScanEnd());
    // The first result's clearing would have fallen due here.
    harness.scheduler.advance(Millis(2500));
    EXPECT_EQ(harness.state().autoRedactBanner, AutoRedactBanner::noneFoundText);
    harness.scheduler.advance(Millis(2500));
    EXPECT_FALSE(harness.state().autoRedactBanner);
}

TEST(SmartAutoRedactTest, AWindowClosedDuringTheScanDropsTheResult) {
    auto control = std::make_shared<ScanControl>();
    {
        AnnotatorHarness harness;
        harness.view->setSensitiveRegionDetector(detectorFor(control));
        harness.view->runSmartAutoRedact();
        ASSERT_TRUE(waitUntil([&] { return control->calls() == 1; }));
        harness.view.reset();
        harness.scheduler.advance(Millis(10000));
    }
    control->finish({region(SensitiveCategory::email, ImageRect(10, 10, 120, 20))});
    // The scan ends when its future's result reaches the event loop; nothing is left to change.
    QFuture<Regions> future = control->scans.back()->future();
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

TEST(SmartAutoRedactTest, TheBannerShowsTheLineOnlyWhileThereIsOne) {
    AutoRedactHarness harness;
    auto* toolbar = qobject_cast<AnnotatorToolbar*>(harness.view->toolbar());
    ASSERT_NE(toolbar, nullptr);
    CapsuleLabel* banner = toolbar->optionsRow()->banner();
    EXPECT_FALSE(banner->isVisibleTo(toolbar));
    harness.view->runSmartAutoRedact();
    harness.control->finish({region(SensitiveCategory::apiKey, ImageRect(10, 10, 200, 20))});
    ASSERT_TRUE(harness.waitForScanEnd());
    EXPECT_TRUE(banner->isVisibleTo(toolbar));
    EXPECT_EQ(banner->text(), QStringLiteral("Redacted 1: 1 API Key"));
    // The whole line fits: nothing of it is cut.
    EXPECT_GE(banner->width(), banner->sizeHint().width());
    harness.scheduler.advance(AnnotatorView::autoRedactBannerDuration);
    EXPECT_FALSE(banner->isVisibleTo(toolbar));
}

// The real recogniser on a screenshot with an e-mail address and a phone number at 32 pixels.
TEST(SmartAutoRedactTest, RealRecognitionCoversTheAddressAndThePhoneNumber) {
    QImage screenshot(900, 220, QImage::Format_ARGB32_Premultiplied);
    screenshot.fill(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(32);
    const QString email = QStringLiteral("alice@example.com");
    const QString phone = QStringLiteral("555-123-4567");
    const QPointF emailOrigin(40, 70), phoneOrigin(40, 160);
    {
        QPainter painter(&screenshot);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(emailOrigin, QStringLiteral("Contact: ") + email);
        painter.drawText(phoneOrigin, QStringLiteral("Call ") + phone);
    }
    const QFontMetricsF metrics(font);
    const auto inkBox = [&](const QPointF& origin, const QString& prefix, const QString& text) {
        const double x = origin.x() + metrics.horizontalAdvance(prefix);
        return QRectF(x, origin.y() - metrics.ascent(), metrics.horizontalAdvance(text), metrics.ascent())
            .adjusted(2, 4, -2, 0);
    };
    const QRectF emailInk = inkBox(emailOrigin, QStringLiteral("Contact: "), email);
    const QRectF phoneInk = inkBox(phoneOrigin, QStringLiteral("Call "), phone);

    AnnotatorHarness harness(screenshot);
    harness.view->runSmartAutoRedact();
    ASSERT_TRUE(waitUntil([&] { return !harness.state().isAutoRedacting; }, std::chrono::seconds(60)));

    const auto covered = [&](const QRectF& ink) {
        for (const AnnotationItem& item : harness.engine().annotations())
            if (const auto* redaction = std::get_if<AnnotationItem::Redaction>(&item.kind))
                if (redaction->rect.rectF().contains(ink))
                    return true;
        return false;
    };
    EXPECT_TRUE(covered(emailInk)) << harness.state().autoRedactBanner.value_or(QString()).toStdString();
    EXPECT_TRUE(covered(phoneInk)) << harness.state().autoRedactBanner.value_or(QString()).toStdString();

    // The composite keeps none of the text's black strokes there.
    const std::optional<QImage> composite = harness.view->renderComposite();
    ASSERT_TRUE(composite);
    const auto darkPixels = [](const QImage& image, const QRectF& area) {
        int count = 0;
        const QRect pixels = area.toAlignedRect() & image.rect();
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                count += qGray(image.pixel(x, y)) < 40;
        return count;
    };
    for (const QRectF& ink : {emailInk, phoneInk}) {
        EXPECT_GT(darkPixels(screenshot, ink), 50);
        EXPECT_EQ(darkPixels(*composite, ink), 0);
    }
}

} // namespace
} // namespace vantorell
