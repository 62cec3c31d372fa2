// The annotator as the user reaches it: a capture's card opens it, the mouse draws an arrow and
// Ctrl+S saves the composite into the save folder.
#include "EndToEnd/EndToEndSupport.h"
#include "Vantorell/UI/Annotator/AnnotatorWindowController.h"
#include "Vantorell/UI/Annotator/CanvasView.h"
#include "Vantorell/UI/MainMenu/MainMenu.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QStyleFactory>

#include <algorithm>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::end_to_end::cardButtonCentre;
using testing::end_to_end::displaySize;
using testing::end_to_end::waitUntil;

class AnnotatorEndToEndTest : public testing::end_to_end::EndToEndTest {
protected:
    explicit AnnotatorEndToEndTest(QSize screen = displaySize, testing::end_to_end::Desktop desktop = {})
        : EndToEndTest(screen, testing::end_to_end::StartSettings::forCaptures, desktop), screen(screen),
          managed(desktop.windowManager) {}

    // The on-screen frame of the first visible window titled `title`. Under a window manager the
    // window is reparented into its decoration, and only xwininfo gives its absolute origin.
    std::optional<QRect> windowFrame(const QString& title) {
        const auto window = visibleWindow(title);
        if (!window)
            return std::nullopt;
        windowId = window->second;
        if (!managed)
            return window->first;
        const QString info =
            QString::fromLatin1(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId}));
        const auto x = QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")).match(info);
        const auto y = QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")).match(info);
        if (!x.hasMatch() || !y.hasMatch())
            return std::nullopt;
        return QRect(QPoint(x.captured(1).toInt(), y.captured(1).toInt()), window->first.size());
    }

    // Captures a 300 x 200 area, opens it in the annotator through the card's Annotate button and
    // lays out the same window here, so that points of the screenshot and controls can be found
    // on screen.
    void openAnnotatorOnCapture() {
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(VANTORELL_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted(10000));

        const QStringList before = dragImages();
        ASSERT_TRUE(pressHotkeyForOverlay("6"));
        xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("150"),
                 QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                 QStringLiteral("350"), QStringLiteral("250"), QStringLiteral("mousemove"),
                 QStringLiteral("500"), QStringLiteral("350"), QStringLiteral("mouseup"),
                 QStringLiteral("1")});
        capture = cardImageAfter(before).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(capture.size(), QSize(300, 200));

        const QPoint annotate = cardButtonCentre(screen, QStringLiteral("Annotate"));
        ASSERT_FALSE(annotate.isNull());
        xdotool({QStringLiteral("mousemove"), QString::number(annotate.x()), QString::number(annotate.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(waitUntil(
            [&] { return (frame = windowFrame(QStringLiteral("Vantorell Annotator"))).has_value(); }));
        if (!managed) {
            EXPECT_EQ(frame->size(), annotatorContentRect(QRectF(QPointF(0, 0), screen)).size().toSize());
        }

        // Where the canvas shows the capture in a window of that size: the same window, laid out here.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        menu = std::make_unique<MainMenu>(nullptr);
        controller = std::make_unique<AnnotatorWindowController>(
            Scheduler::shared(), [this](QWidget* window) { return menu->makeMenuBar(window); });
        model = controller->openAnnotator(QImage(capture.size(), QImage::Format_RGB32), {});
        model->resize(frame->size());
        // The toolbar settles in a few passes as titles give way to icons in a narrower window.
        for (int pass = 0; pass < 10; ++pass)
            QCoreApplication::processEvents();
    }

    QPoint onScreen(ImagePoint point) const {
        const QPointF inCanvas = model->canvas()->layout().imageToView(point);
        return frame->topLeft() + model->canvas()->mapTo(model, inCanvas.toPoint());
    }

    // The centre of the control that assistive technology knows by `name`.
    std::optional<QPoint> controlOnScreen(const QString& name) const {
        for (QWidget* control : model->findChildren<QWidget*>())
            if (control->accessibleName() == name && control->isVisible())
                return frame->topLeft() + control->mapTo(model, control->rect().center());
        return std::nullopt;
    }

    void clickAt(QPoint point) {
        xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    void dragAcross(QPoint from, QPoint to) {
        QStringList drag{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                         QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int step = 1; step <= 8; ++step)
            drag << QStringLiteral("mousemove") << QString::number(from.x() + (to.x() - from.x()) * step / 8)
                 << QString::number(from.y() + (to.y() - from.y()) * step / 8);
        drag << QStringLiteral("mouseup") << QStringLiteral("1");
        xdotool(drag);
    }

    // The one PNG the save folder gets, read back.
    QImage savedPNG() {
        if (!waitUntil([&] { return !files(saveFolder(), QStringLiteral("*.png")).isEmpty(); }))
            return {};
        const QStringList saved = files(saveFolder(), QStringLiteral("*.png"));
        if (saved.size() != 1)
            return {};
        QImage result;
        waitUntil([&] { return !(result = QImage(QDir(saveFolder()).filePath(saved.front()))).isNull(); });
        return result.convertToFormat(QImage::Format_RGB32);
    }

    const QSize screen;
    const bool managed;
    QString windowId;
    QImage capture;
    std::optional<QRect> frame;
    std::unique_ptr<MainMenu> menu;
    std::unique_ptr<AnnotatorWindowController> controller;
    AnnotatorView* model = nullptr;
};

TEST_F(AnnotatorEndToEndTest, TheCardsAnnotateOpensTheAnnotatorWhereADrawnArrowIsSaved) {
    ASSERT_NO_FATAL_FAILURE(openAnnotatorOnCapture());
    const QPoint from = onScreen(ImagePoint(50, 100));
    const QPoint to = onScreen(ImagePoint(250, 100));

    // An arrow across the middle, drawn with the default tool.
    dragAcross(from, to);

    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
    const QImage result = savedPNG();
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

TEST_F(AnnotatorEndToEndTest, TheToolbarsRectangleAndRedSwatchDrawWhatSavePNGWrites) {
    ASSERT_NO_FATAL_FAILURE(openAnnotatorOnCapture());
    const std::optional<QPoint> rectangle = controlOnScreen(QStringLiteral("Rectangle"));
    const std::optional<QPoint> red = controlOnScreen(QStringLiteral("Crimson"));
    const std::optional<QPoint> save = controlOnScreen(QStringLiteral("Save PNG"));
    ASSERT_TRUE(rectangle && red && save);
    ASSERT_TRUE(QRect(frame->topLeft(), frame->size()).contains(*save));
    clickAt(*rectangle);
    clickAt(*red);
    dragAcross(onScreen(ImagePoint(60, 50)), onScreen(ImagePoint(240, 150)));
    clickAt(*save);
    const QImage result = savedPNG();
    ASSERT_EQ(result.size(), capture.size());

    // Each edge is red somewhere within a few pixels of where it was dragged (the window laid out
    // here may differ from the application's by a pixel or two); inside and far outside nothing
    // changed.
    const QColor crimson(217, 56, 41);
    const auto isRed = [&](int x, int y) {
        const QColor colour = result.pixelColor(x, y);
        return std::abs(colour.red() - crimson.red()) <= 24 &&
               std::abs(colour.green() - crimson.green()) <= 24 &&
               std::abs(colour.blue() - crimson.blue()) <= 24;
    };
    const auto redNear = [&](int x, int y, bool alongX) {
        for (int offset = -4; offset <= 4; ++offset)
            if (alongX ? isRed(x, y + offset) : isRed(x + offset, y))
                return true;
        return false;
    };
    int redTop = 0, redBottom = 0, redLeft = 0, redRight = 0;
    for (int x = 70; x < 230; ++x) {
        redTop += redNear(x, 50, true);
        redBottom += redNear(x, 150, true);
    }
    for (int y = 60; y < 140; ++y) {
        redLeft += redNear(60, y, false);
        redRight += redNear(240, y, false);
    }
    EXPECT_EQ(redTop, 160);
    EXPECT_EQ(redBottom, 160);
    EXPECT_EQ(redLeft, 80);
    EXPECT_EQ(redRight, 80);
    int changedElsewhere = 0;
    for (int y = 0; y < capture.height(); ++y)
        for (int x = 0; x < capture.width(); ++x) {
            const bool inside = x > 70 && x < 230 && y > 60 && y < 140;
            const bool outside = x < 50 || x > 250 || y < 40 || y > 160;
            if (inside || outside)
                changedElsewhere += result.pixel(x, y) != capture.pixel(x, y);
        }
    EXPECT_EQ(changedElsewhere, 0);
    EXPECT_EQ(app.state(), QProcess::Running);
}

// A new user's small desktop: a window manager and a 1366 x 768 screen, the annotator taken down
// to its smallest size.
class SmallDesktopAnnotatorEndToEndTest : public AnnotatorEndToEndTest {
protected:
    SmallDesktopAnnotatorEndToEndTest()
        : AnnotatorEndToEndTest(QSize(1366, 768), testing::end_to_end::Desktop{.windowManager = true}) {}

    // Lays out the window here as the application does, after a change of the real one.
    void settle() {
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
    }
};

TEST_F(SmallDesktopAnnotatorEndToEndTest,
       AtItsSmallestSizeTheJPGOfATransparentBackdropIsWhiteAroundAndHelpOpensTheGuide) {
    ASSERT_NO_FATAL_FAILURE(openAnnotatorOnCapture());
    const QSize smallest = AnnotatorWindowController::minimumWindowSize;
    xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), windowId,
             QString::number(smallest.width()), QString::number(smallest.height())});
    ASSERT_TRUE(waitUntil([&] {
        frame = windowFrame(QStringLiteral("Vantorell Annotator"));
        return frame && frame->size() == smallest;
    }));
    model->resize(smallest);
    settle();

    // Beautify, the Transparent backdrop, Save JPG: every control is within the window.
    const std::optional<QPoint> beautify = controlOnScreen(QStringLiteral("Beautify"));
    ASSERT_TRUE(beautify);
    ASSERT_TRUE(frame->contains(*beautify));
    const QImage closed = screenshot();
    clickAt(*beautify);
    model->toggleBeautifierPanel();
    QWidget* slot = model->beautifierSidebar()->parentWidget();
    ASSERT_TRUE(waitUntil([&] { return slot->width() == slot->sizeHint().width(); }));
    settle();
    const std::optional<QPoint> transparent = controlOnScreen(QStringLiteral("Transparent"));
    ASSERT_TRUE(transparent);
    // The application's sidebar slides in: its control is clicked once the sidebar's place shows
    // something new and holds still.
    const QRect sidebar(frame->topLeft() + slot->mapTo(model, QPoint(0, 0)), slot->size());
    const auto opened = [&](const QImage& shot) { return shot.copy(sidebar) != closed.copy(sidebar); };
    ASSERT_FALSE(stillScreenshot(sidebar, opened).isNull()) << "the sidebar never came to rest";
    clickAt(*transparent);
    const std::optional<QPoint> saveJPG = controlOnScreen(QStringLiteral("Save JPG"));
    ASSERT_TRUE(saveJPG);
    ASSERT_TRUE(frame->contains(*saveJPG));
    clickAt(*saveJPG);
    ASSERT_TRUE(waitUntil([&] { return files(saveFolder(), QStringLiteral("*.jpg")).size() == 1; }));
    QImage saved;
    ASSERT_TRUE(waitUntil([&] {
        saved = QImage(QDir(saveFolder()).filePath(files(saveFolder(), QStringLiteral("*.jpg")).front()));
        return !saved.isNull();
    }));
    // The capture on 48 pixels of clear padding, which a JPG shows as white.
    ASSERT_EQ(saved.size(), capture.size() + QSize(96, 96));
    int dark = 0;
    for (int y = 0; y < saved.height(); ++y)
        for (int x = 0; x < saved.width(); ++x) {
            const bool padding = x < 10 || y < 10 || x >= saved.width() - 10 || y >= saved.height() - 10;
            const QRgb pixel = saved.pixel(x, y);
            if (padding && std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) < 230)
                ++dark;
        }
    EXPECT_EQ(dark, 0);

    // Help, at the row's trailing end, opens the guide.
    const std::optional<QPoint> help =
        controlOnScreen(QStringLiteral("Vantorell Quick-Start & Features Guide"));
    ASSERT_TRUE(help);
    ASSERT_TRUE(frame->contains(*help));
    clickAt(*help);
    EXPECT_TRUE(waitForWindow(QStringLiteral("Features Guide")).has_value());
    EXPECT_EQ(app.state(), QProcess::Running);
}

} // namespace
} // namespace vantorell
