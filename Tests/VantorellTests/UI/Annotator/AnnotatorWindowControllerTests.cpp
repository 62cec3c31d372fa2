#include "AnnotatorTestSupport.h"
#include "Vantorell/UI/Annotator/AnnotatorWindowController.h"

#include <QMenuBar>
#include <QPointer>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

TEST(AnnotatorWindowControllerTest, ContentRectTakesAShareOfTheScreenWithinItsLimitsCentred) {
    struct Case {
        QRectF visible;
        QRectF expected;
    };
    // Heights leave room for the title bar above and the quick-capture bar's band below.
    const Case cases[] = {
        {{0, 0, 1440, 900}, {58, 32, 1325, 700}},
        {{0, 25, 2560, 1415}, {570, 225, 1420, 880}},
        {{0, 0, 1200, 700}, {20, 32, 1160, 500}},
        // Smaller than the usual least size: the window shrinks to the screen.
        {{100, 30, 1000, 600}, {112, 62, 976, 400}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.visible.width() << "x" << test.visible.height());
        const QRectF rect = annotatorContentRect(test.visible);
        EXPECT_NEAR(rect.x(), test.expected.x(), 1e-9);
        EXPECT_NEAR(rect.y(), test.expected.y(), 1e-9);
        EXPECT_NEAR(rect.width(), test.expected.width(), 1e-9);
        EXPECT_NEAR(rect.height(), test.expected.height(), 1e-9);
    }
}

TEST(AnnotatorWindowControllerTest, EachOpenIsAnIndependentWindowForgottenWhenClosed) {
    testing::AnnotatorRecord record;
    AnnotatorWindowController controller(Scheduler::shared(),
                                         [](QWidget* window) { return new QMenuBar(window); });
    const QImage image = testing::plainFixture();
    AnnotatorView* first = controller.openAnnotator(image, record.actions());
    AnnotatorView* second = controller.openAnnotator(image, record.actions());
    ASSERT_EQ(controller.windows(), (QList<AnnotatorView*>{first, second}));

    EXPECT_EQ(first->windowTitle(), QStringLiteral("Vantorell Annotator"));
    // The test screen is small: the window, and so its least size, is made to fit it.
    EXPECT_EQ(first->minimumSize(), QSize(1080, 580).boundedTo(first->size()));
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->engine().maxHistoryDepth(), 100);
    EXPECT_EQ(first->baseImage(), image);
    EXPECT_NE(&first->engine(), &second->engine());
    EXPECT_TRUE(first->engine().current() == AnnotationDocumentSnapshot());

    first->engine().addArrow(ImagePoint(10, 10), ImagePoint(90, 90));
    second->engine().addRuler(ImagePoint(10, 10), ImagePoint(90, 10));
    ASSERT_TRUE(first->engine().undo());
    EXPECT_TRUE(first->engine().annotations().isEmpty());
    EXPECT_EQ(second->engine().annotations().size(), 1);

    QPointer<AnnotatorView> closing(first);
    first->close();
    EXPECT_EQ(controller.windows(), QList<AnnotatorView*>{second});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
    EXPECT_TRUE(second->isVisible());

    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(controller.windows().isEmpty());
}

} // namespace
} // namespace vantorell
