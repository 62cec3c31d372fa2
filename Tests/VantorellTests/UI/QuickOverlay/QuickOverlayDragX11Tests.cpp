// Dragging the card's preview into another application on a real X display. Qt picks its
// platform at start-up, so the card runs in a child copy of this test program on a private
// server, and the other application is a small helper program that accepts dropped files.
#include "ManualScheduler.h"
#include "UI/UiTestSupport.h"
#include "Vantorell/UI/Common/FloatingPanel.h"
#include "Vantorell/UI/QuickOverlay/DraggableThumbnailView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayController.h"
#include "XvfbServer.h"

#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace vantorell {
namespace {

const QRect dropWindow(700, 100, 400, 300);
const QSize captureSize(640, 360);
constexpr const char* dropPointVariable = "VANTORELL_TEST_DROP_POINT";
constexpr const char* dragFolderVariable = "VANTORELL_TEST_DRAG_FOLDER";
constexpr const char* receivedVariable = "VANTORELL_TEST_DROP_RECEIVED";

// The mouse of the X server, moved and pressed with XTest as if by a real device.
class FakeMouse {
public:
    explicit FakeMouse(const QString& displayName) {
        connection_ = xcb_connect(displayName.toLocal8Bit().constData(), nullptr);
        if (!xcb_connection_has_error(connection_))
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~FakeMouse() { xcb_disconnect(connection_); }
    FakeMouse(const FakeMouse&) = delete;
    FakeMouse& operator=(const FakeMouse&) = delete;

    bool isConnected() const { return root_ != 0; }
    void moveTo(QPoint position) {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                            std::int16_t(position.x()), std::int16_t(position.y()), 0);
        sync();
    }
    void press() { button(XCB_BUTTON_PRESS); }
    void release() { button(XCB_BUTTON_RELEASE); }

private:
    void button(std::uint8_t type) {
        xcb_test_fake_input(connection_, type, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
    void sync() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

TEST(QuickOverlayDragX11Test, DropsTheCapturesPngIntoAnotherApplication) {
    testing::XvfbServer server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    QTemporaryDir scratch;
    const QString received = scratch.filePath(QStringLiteral("received.txt"));
    const QString dragFolder = scratch.filePath(QStringLiteral("Vantorell-Drag"));

    QProcess target;
    QProcessEnvironment targetEnvironment = QProcessEnvironment::systemEnvironment();
    targetEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    targetEnvironment.insert(QStringLiteral("DISPLAY"), server.displayName());
    target.setProcessEnvironment(targetEnvironment);
    target.start(QStringLiteral(VANTORELL_DROP_TARGET_PATH),
                 {received, QString::number(dropWindow.x()), QString::number(dropWindow.y()),
                  QString::number(dropWindow.width()), QString::number(dropWindow.height())});
    ASSERT_TRUE(target.waitForStarted(10000));
    bool ready = false;
    ASSERT_TRUE(testing::processEventsUntil([&] {
        if (!ready && (target.canReadLine() || target.waitForReadyRead(50)) && target.canReadLine())
            ready = target.readLine().trimmed() == "ready";
        return ready;
    })) << "the drop target did not come up";

    QProcessEnvironment environment = testing::x11ChildEnvironment(server.displayName());
    environment.insert(QString::fromLatin1(dropPointVariable),
                       QStringLiteral("%1,%2").arg(dropWindow.center().x()).arg(dropWindow.center().y()));
    environment.insert(QString::fromLatin1(dragFolderVariable), dragFolder);
    environment.insert(QString::fromLatin1(receivedVariable), received);
    EXPECT_TRUE(testing::passesInChild(QStringLiteral("QuickOverlayDragX11Child.*"), environment));

    ASSERT_TRUE(target.waitForFinished(10000)) << "the drop target got no drop";
    QFile list(received);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = list.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1);
    const QUrl url(QString::fromUtf8(lines.front().trimmed()));
    ASSERT_TRUE(url.isLocalFile()) << lines.front().toStdString();
    EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), dragFolder);
    QImageReader png(url.toLocalFile());
    EXPECT_EQ(png.format(), "png");
    EXPECT_EQ(png.size(), captureSize);
}

TEST(QuickOverlayDragX11Child, DragsThePreviewOntoTheDropTarget) {
    if (!testing::isChildRun())
        GTEST_SKIP() << "runs inside QuickOverlayDragX11Test";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QStringList point = qEnvironmentVariable(dropPointVariable).split(QLatin1Char(','));
    ASSERT_EQ(point.size(), 2);
    const QPoint dropPoint(point[0].toInt(), point[1].toInt());
    FakeMouse mouse(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(mouse.isConnected());

    testing::ManualScheduler scheduler;
    QuickOverlayDragFile::Folder folder;
    folder.path = qEnvironmentVariable(dragFolderVariable);
    QuickOverlayController controller(scheduler, {}, folder, testing::loadedWindowSystem());
    QImage capture(captureSize, QImage::Format_RGB32);
    capture.fill(QColor(200, 60, 40));
    controller.show(QuickOverlayScreenshot{capture}, false, 10, {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.panel()));

    DraggableThumbnailView* thumbnail = controller.card()->thumbnail();
    bool released = false;
    std::optional<Qt::DropAction> result;
    thumbnail->setDragRunner([&](QDrag& drag, Qt::DropActions actions) {
        // Let go only once the other application has said it takes the file.
        QObject::connect(&drag, &QDrag::actionChanged, [&](Qt::DropAction action) {
            if (action == Qt::CopyAction && !released) {
                released = true;
                mouse.release();
            }
        });
        QTimer::singleShot(0, [&] {
            mouse.moveTo(dropPoint - QPoint(20, 0));
            mouse.moveTo(dropPoint);
        });
        // A target that never answers would leave the drag hanging: let go after a generous bound.
        QTimer::singleShot(20000, [&] {
            if (!released) {
                released = true;
                mouse.release();
            }
        });
        result = drag.exec(actions);
        return *result;
    });

    const QPoint start = thumbnail->mapToGlobal(thumbnail->rect().center());
    mouse.moveTo(start);
    mouse.press();
    ASSERT_TRUE(testing::processEventsUntil([&] { return thumbnail->mouseDownLocation().has_value(); }));
    mouse.moveTo(start + QPoint(12, 0));
    ASSERT_TRUE(testing::processEventsUntil([&] { return result.has_value(); }, 30000));
    EXPECT_EQ(*result, Qt::CopyAction);
    EXPECT_FALSE(controller.timerModel().isDragging());
    EXPECT_FALSE(controller.timerModel().isHovered()) << "the pointer ended outside the card";
    EXPECT_NE(controller.panel(), nullptr) << "the card stays after a drop";
    // The other application reads the file's address from us after the drop: stay until it has.
    EXPECT_TRUE(testing::processEventsUntil(
        [&] { return QFileInfo::exists(qEnvironmentVariable(receivedVariable)); }, 30000));
}

} // namespace
} // namespace vantorell
