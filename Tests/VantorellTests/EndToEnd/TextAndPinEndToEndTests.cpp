// Text recognition and pinned screenshots as the user meets them: the real binary on a private X
// server reads the text and a QR code of other programs' windows into the clipboard, and pins a
// capture from its card.
#include "EndToEnd/EndToEndSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace vantorell {
namespace {

using testing::end_to_end::displaySize;
using testing::end_to_end::waitUntil;

class TextAndPinEndToEndTest : public testing::end_to_end::EndToEndTest {
protected:
    void TearDown() override {
        if (qrWindow.state() != QProcess::NotRunning) {
            qrWindow.kill();
            qrWindow.waitForFinished(10000);
        }
        EndToEndTest::TearDown();
    }

    void startApp(const QString& program = QStringLiteral(VANTORELL_APP_PATH)) {
        app.setProcessEnvironment(environment);
        app.start(program, {});
        ASSERT_TRUE(app.waitForStarted(10000));
    }

    // The frame of the viewable window named `name`, border included; empty until it is viewable.
    QRect windowFrame(const QString& name) {
        const QString info =
            QString::fromLatin1(run(QStringLiteral("xwininfo"), {QStringLiteral("-name"), name}));
        const auto number = [&](const char* label) {
            const auto match =
                QRegularExpression(QStringLiteral("%1: *(-?\\d+)").arg(QLatin1String(label))).match(info);
            return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
        };
        const auto x = number("Absolute upper-left X"), y = number("Absolute upper-left Y"),
                   width = number("Width"), height = number("Height"), border = number("Border width");
        if (!info.contains(QStringLiteral("IsViewable")) || !x || !y || !width || !height || !border)
            return {};
        return QRect(*x - *border, *y - *border, *width + 2 * *border, *height + 2 * *border);
    }

    QRect waitForWindow(const QString& name) {
        QRect frame;
        waitUntil([&] { return !(frame = windowFrame(name)).isEmpty(); });
        return frame;
    }

    void dragOver(const QRect& area) {
        xdotool({QStringLiteral("mousemove"), QString::number(area.left()), QString::number(area.top()),
                 QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                 QString::number(area.center().x()), QString::number(area.center().y()),
                 QStringLiteral("mousemove"), QString::number(area.right()), QString::number(area.bottom()),
                 QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    QString clipboard(const QString& target = QStringLiteral("UTF8_STRING")) {
        return QString::fromUtf8(
            run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), target, QStringLiteral("-o")}));
    }

    QString focusedWindow() {
        return QString::fromLatin1(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}))
            .trimmed();
    }

    QProcess qrWindow;
};

TEST_F(TextAndPinEndToEndTest, CtrlShift9CopiesTheTextAndTheQrCodeOfOtherProgramsWindows) {
    const QStringList lines{QStringLiteral("Please send the report today"),
                            QStringLiteral("The meeting starts at noon"),
                            QStringLiteral("Bring your laptop and charger")};
    otherApp.setProcessEnvironment(environment);
    otherApp.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("+120+100"),
                                                QStringLiteral("-buttons"), QString(), QStringLiteral("-fn"),
                                                QStringLiteral("10x20"), lines.join(QLatin1Char('\n'))});
    ASSERT_TRUE(otherApp.waitForStarted(10000));
    const QRect message = waitForWindow(QStringLiteral("xmessage"));
    ASSERT_FALSE(message.isEmpty());
    startApp();

    ASSERT_TRUE(pressHotkeyForOverlay("9"));
    dragOver(message.adjusted(2, 2, -2, -2));
    QString copied;
    EXPECT_TRUE(waitUntil([&] { return !(copied = clipboard()).isEmpty(); })) << "nothing was copied";
    // The lines with their breaks; the recogniser may read the frame's edges as lines of white space.
    QStringList read;
    for (const QString& line : copied.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            read << line;
    EXPECT_EQ(read.join(QLatin1Char('\n')).toStdString(), lines.join(QLatin1Char('\n')).toStdString());
    // Plain text only: no markup, no image of the area.
    const QString targets = clipboard(QStringLiteral("TARGETS"));
    EXPECT_FALSE(targets.contains(QStringLiteral("text/html"))) << targets.toStdString();
    EXPECT_FALSE(targets.contains(QStringLiteral("image/"))) << targets.toStdString();

    // A QR code beside a line of text: its payload alone.
    const QString payload = QStringLiteral("https://example.org/tickets/4711?seat=12B");
    qrWindow.setProcessEnvironment(environment);
    qrWindow.start(QStringLiteral(VANTORELL_QR_WINDOW_PATH),
                   {payload, QStringLiteral("600"), QStringLiteral("300")});
    ASSERT_TRUE(qrWindow.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return qrWindow.canReadLine() || qrWindow.waitForReadyRead(100); }));
    const QRect code = waitForWindow(QStringLiteral("vantorell-qr-window"));
    ASSERT_FALSE(code.isEmpty());

    ASSERT_TRUE(pressHotkeyForOverlay("9"));
    dragOver(code);
    EXPECT_TRUE(waitUntil([&] { return clipboard() == payload; })) << clipboard().toStdString();
    EXPECT_FALSE(fullScreenOverlayShown());
    EXPECT_EQ(app.state(), QProcess::Running);
}

// A copy of the program without the recognition module beside it starts and captures; reading an
// area then fails with the recognition error that names the module (see RecognitionModuleTest),
// and the program keeps running, with nothing put on the clipboard.
TEST_F(TextAndPinEndToEndTest, WithoutItsRecognitionModuleCtrlShift9FailsAndTheProgramRuns) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString alone = folder.filePath(QStringLiteral("vantorell"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTORELL_APP_PATH), alone));
    ASSERT_TRUE(QFile::setPermissions(alone, QFile::permissions(alone) | QFileDevice::ExeOwner));
    otherApp.setProcessEnvironment(environment);
    otherApp.start(QStringLiteral("xmessage"),
                   {QStringLiteral("-geometry"), QStringLiteral("+120+100"), QStringLiteral("-buttons"),
                    QString(), QStringLiteral("-fn"), QStringLiteral("10x20"),
                    QStringLiteral("Nothing to read here")});
    ASSERT_TRUE(otherApp.waitForStarted(10000));
    const QRect message = waitForWindow(QStringLiteral("xmessage"));
    ASSERT_FALSE(message.isEmpty());
    startApp(alone);

    ASSERT_TRUE(pressHotkeyForOverlay("9"));
    dragOver(message.adjusted(2, 2, -2, -2));
    QElapsedTimer clock;
    clock.start();
    waitUntil([&] { return clock.elapsed() > 3000 || app.state() != QProcess::Running; });
    EXPECT_EQ(app.state(), QProcess::Running) << "the program ended";
    EXPECT_TRUE(clipboard().isEmpty());
    const QString errors = QString::fromUtf8(app.readAllStandardError());
    EXPECT_FALSE(errors.contains(QStringLiteral("AddressSanitizer"))) << errors.toStdString();
}

TEST_F(TextAndPinEndToEndTest, PinFromTheCardOpensAWindowOfTheImagesSizeThatTakesNoFocus) {
    otherApp.setProcessEnvironment(environment);
    otherApp.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("+900+600"),
                                                QStringLiteral("Keep typing here")});
    ASSERT_TRUE(otherApp.waitForStarted(10000));
    ASSERT_FALSE(waitForWindow(QStringLiteral("xmessage")).isEmpty());
    startApp();

    const QStringList before = dragImages();
    ASSERT_TRUE(pressHotkeyForOverlay("6"));
    dragOver(QRect(QPoint(200, 150), QSize(301, 201)));
    ASSERT_EQ(cardImageAfter(before).size(), QSize(300, 200));
    ASSERT_FALSE(visibleWindowSizes().contains(QSize(300, 200)));

    xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("xmessage"),
             QStringLiteral("windowfocus"), QStringLiteral("--sync")});
    const QString focus = focusedWindow();
    ASSERT_FALSE(focus.isEmpty());

    const QPoint pin = testing::end_to_end::cardButtonCentre(displaySize, QStringLiteral("Pin"));
    ASSERT_FALSE(pin.isNull());
    xdotool({QStringLiteral("mousemove"), QString::number(pin.x()), QString::number(pin.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitUntil([&] { return visibleWindowSizes().contains(QSize(300, 200)); }))
        << "no pinned window of the capture's size";
    EXPECT_EQ(focusedWindow(), focus) << "the pin took the focus";
    EXPECT_EQ(app.state(), QProcess::Running);
}

} // namespace
} // namespace vantorell
