// The annotator as the user reaches it: a capture's card opens it, the mouse draws an arrow and
// Ctrl+S saves the composite into the save folder.
#include "EndToEndFixture.h"
#include "Vantorell/UI/Annotator/AnnotatorWindowController.h"
#include "Vantorell/UI/Annotator/CanvasView.h"
#include "Vantorell/UI/MainMenu/MainMenu.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QStyleFactory>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::annotator_session::cardButtonCentre;
using testing::annotator_session::displaySize;
using testing::annotator_session::waitUntil;

class AnnotatorEndToEndTest : public testing::annotator_session::EndToEndTest {
protected:
    // The on-screen frame of the first visible window titled `title`.
    std::optional<QRect> windowFrame(const QString& title) {
        const auto window = visibleWindow(title);
        if (!window)
            return std::nullopt;
        windowId = window->second;
        return window->first;
    }

    QString windowId;
};

TEST_F(AnnotatorEndToEndTest, TheCardsAnnotateOpensTheAnnotatorWhereADrawnArrowIsSaved) {
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(VANTORELL_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    const QStringList before = dragImages();
    ASSERT_TRUE(pressHotkeyForOverlay("6"));
    xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("150"),
             QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
             QStringLiteral("350"), QStringLiteral("250"), QStringLiteral("mousemove"), QStringLiteral("500"),
             QStringLiteral("350"), QStringLiteral("mouseup"), QStringLiteral("1")});
    const QImage capture = cardImageAfter(before).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(capture.size(), QSize(300, 200));

    const QPoint annotate = cardButtonCentre(displaySize, QStringLiteral("Annotate"));
    ASSERT_FALSE(annotate.isNull());
    xdotool({QStringLiteral("mousemove"), QString::number(annotate.x()), QString::number(annotate.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    std::optional<QRect> frame;
    ASSERT_TRUE(
        waitUntil([&] { return (frame = windowFrame(QStringLiteral("Vantorell Annotator"))).has_value(); }));
    EXPECT_EQ(frame->size(), annotatorContentRect(QRectF(QPointF(0, 0), displaySize)).size().toSize());

    // Where the canvas shows the capture in a window of that size: the same window, laid out here.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    MainMenu menu(nullptr);
    AnnotatorWindowController controller([&](QWidget* window) { return menu.makeMenuBar(window); });
    AnnotatorView* model = controller.openAnnotator(QImage(capture.size(), QImage::Format_RGB32), {});
    model->resize(frame->size());
    QCoreApplication::processEvents();
    const auto onScreen = [&](ImagePoint point) {
        const QPointF inCanvas = model->canvas()->layout().imageToView(point);
        return frame->topLeft() + model->canvas()->mapTo(model, inCanvas.toPoint());
    };
    const QPoint from = onScreen(ImagePoint(50, 100));
    const QPoint to = onScreen(ImagePoint(250, 100));

    // An arrow across the middle, drawn with the default tool.
    QStringList drag{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                     QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 8; ++step)
        drag << QStringLiteral("mousemove") << QString::number(from.x() + (to.x() - from.x()) * step / 8)
             << QString::number(from.y());
    drag << QStringLiteral("mouseup") << QStringLiteral("1");
    xdotool(drag);

    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
    ASSERT_TRUE(waitUntil([&] { return !files(saveFolder(), QStringLiteral("*.png")).isEmpty(); }));
    const QStringList saved = files(saveFolder(), QStringLiteral("*.png"));
    ASSERT_EQ(saved.size(), 1);
    QImage result;
    ASSERT_TRUE(
        waitUntil([&] { return !(result = QImage(QDir(saveFolder()).filePath(saved.front()))).isNull(); }));
    result = result.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(result.size(), capture.size());

    // Changed along the arrow, untouched far from it. The window laid out here may differ from the
    // application's by a pixel or two of font metrics, so the arrow's row is allowed some play.
    int changedColumns = 0;
    for (int x = 60; x < 230; ++x) {
        bool changed = false;
        for (int y = 92; y <= 108; ++y)
            changed = changed || result.pixel(x, y) != capture.pixel(x, y);
        changedColumns += changed;
    }
    EXPECT_EQ(changedColumns, 170);
    int changedFar = 0;
    for (int y = 0; y < capture.height(); ++y)
        for (int x = 0; x < capture.width(); ++x)
            if (std::abs(y - 100) > 30 || x < 30 || x > 270)
                changedFar += result.pixel(x, y) != capture.pixel(x, y);
    EXPECT_EQ(changedFar, 0);
    EXPECT_EQ(app.state(), QProcess::Running);
}

} // namespace
} // namespace vantorell
