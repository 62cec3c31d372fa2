// Auto-Redact as the user reaches it: another program shows an e-mail address, a capture of it opens
// in the annotator from the card, one click on Auto-Redact pixelates it and Ctrl+S saves the
// redacted composite.
#include "EndToEnd/EndToEndSupport.h"
#include "Vantorell/UI/Annotator/AnnotatorWindowController.h"
#include "Vantorell/UI/MainMenu/MainMenu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QStyleFactory>

#include <gtest/gtest.h>

namespace vantorell {
namespace {

using testing::end_to_end::cardButtonCentre;
using testing::end_to_end::displaySize;
using testing::end_to_end::waitUntil;

// Pixels dark enough to be the message's text, right of the window's stippled left edge.
int darkPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 16; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) < 60;
    return count;
}

class AutoRedactEndToEndTest : public testing::end_to_end::EndToEndTest {
protected:
    void click(QPoint at) {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    }
};

TEST_F(AutoRedactEndToEndTest, OneClickPixelatesTheAddressInTheCapture) {
    otherApp.setProcessEnvironment(environment);
    otherApp.start(QStringLiteral("xmessage"),
                   {QStringLiteral("-geometry"), QStringLiteral("+120+100"), QStringLiteral("-buttons"),
                    QString(), QStringLiteral("-fn"), QStringLiteral("10x20"),
                    QStringLiteral(" \n   alice@example.com   \n ")});
    ASSERT_TRUE(otherApp.waitForStarted(10000));
    std::optional<std::pair<QRect, QString>> message;
    ASSERT_TRUE(waitUntil([&] { return (message = visibleWindow(QStringLiteral("xmessage"))).has_value(); }));
    // Inside the window's border, whose stipple is no text.
    const QRect area = message->first.adjusted(8, 8, -8, -8);

    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(VANTORELL_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    const QStringList before = dragImages();
    ASSERT_TRUE(pressHotkeyForOverlay("6"));
    xdotool({QStringLiteral("mousemove"), QString::number(area.left()), QString::number(area.top()),
             QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
             QString::number(area.center().x()), QString::number(area.center().y()),
             QStringLiteral("mousemove"), QString::number(area.right()), QString::number(area.bottom()),
             QStringLiteral("mouseup"), QStringLiteral("1")});
    const QImage capture = cardImageAfter(before).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(capture.isNull());
    const int textPixels = darkPixels(capture);
    ASSERT_GT(textPixels, 100);

    click(cardButtonCentre(displaySize, QStringLiteral("Annotate")));
    std::optional<std::pair<QRect, QString>> window;
    ASSERT_TRUE(waitUntil(
        [&] { return (window = visibleWindow(QStringLiteral("Vantorell Annotator"))).has_value(); }));
    const QRect frame = window->first;

    // Where Auto-Redact sits in a window of that size: the same window, laid out here.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    MainMenu menu(nullptr);
    AnnotatorWindowController controller(Scheduler::shared(),
                                         [&](QWidget* parent) { return menu.makeMenuBar(parent); });
    AnnotatorView* model = controller.openAnnotator(QImage(capture.size(), QImage::Format_RGB32), {});
    model->resize(frame.size());
    // The toolbar settles in a few passes as titles give way to icons in a narrower window.
    for (int pass = 0; pass < 10; ++pass)
        QCoreApplication::processEvents();
    QAbstractButton* autoRedact = nullptr;
    for (QAbstractButton* button : model->toolbar()->findChildren<QAbstractButton*>())
        if (button->accessibleName() == QStringLiteral("Auto-Redact"))
            autoRedact = button;
    ASSERT_NE(autoRedact, nullptr);
    click(frame.topLeft() + autoRedact->mapTo(model, autoRedact->rect().center()));

    // Saved until a composite comes back redacted: the scan ends when recognition has read it.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window->second});
    QImage redacted;
    const bool covered = waitUntil(
        [&] {
            const int savedBefore = int(files(saveFolder(), QStringLiteral("*.png")).size());
            xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
            if (!waitUntil([&] { return files(saveFolder(), QStringLiteral("*.png")).size() > savedBefore; }))
                return false;
            const QString newest = files(saveFolder(), QStringLiteral("*.png")).constLast();
            waitUntil([&] { return !(redacted = QImage(QDir(saveFolder()).filePath(newest))).isNull(); });
            return !redacted.isNull() &&
                   darkPixels(redacted.convertToFormat(QImage::Format_RGB32)) < textPixels / 4;
        },
        60000);
    EXPECT_TRUE(covered) << "dark pixels left: " << darkPixels(redacted.convertToFormat(QImage::Format_RGB32))
                         << " of " << textPixels;
    EXPECT_EQ(redacted.size(), capture.size());
    EXPECT_EQ(app.state(), QProcess::Running);
}

} // namespace
} // namespace vantorell
