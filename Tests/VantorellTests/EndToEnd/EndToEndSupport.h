#pragma once

// What every end-to-end test needs: the real binary on a private X server with a fresh home,
// driven by XTest through xdotool, with its files and clipboard read from outside; and the card's
// layout, to find its buttons on screen.
#include "CardLayout.h"
#include "EndToEnd/EndToEndWaits.h"
#include "MonitorLayout.h"
#include "PrivateSession.h"
#include "UI/TestAppCommands.h"
#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/QuickCaptureBar/CaptureTile.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarController.h"
#include "Vantorell/UI/QuickCaptureBar/QuickCaptureBarView.h"
#include "VantorellCore/History/CaptureHistoryStore.h"
#include "X11Ping.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <poll.h>
#include <utility>
#include <vector>

namespace vantorell::testing::end_to_end {

// The private server's screen, unless a test asks for another.
inline const QSize displaySize(1280, 800);

using testing::cardButtonCentre;

// Where the tile titled `title` sits in a bar shown at `frame` on screen: the bar's own layout at
// that size (wide fonts widen it).
inline QPoint barTileCentre(const QRect& frame, const QString& title) {
    const CaptureHistoryStore history(15);
    TestAppCommands commands;
    QuickCaptureBarView view(history, nullptr, commands, {}, {});
    view.setFixedSize(frame.size());
    view.show();
    const CaptureTile* tile = view.tile(title);
    return tile ? frame.topLeft() + tile->mapTo(&view, tile->rect().center()) : QPoint();
}

// Where the quick-capture bar's tile titled `title` sits once the bar is up at start-up on a
// screen of `screenSize`: the bar's own layout, placed as the bar is on a screen with nothing
// reserved at its edges. Null when the bar has no such tile.
inline QPoint barTileCentre(const QSize& screenSize, const QString& title) {
    return barTileCentre(quickCaptureBarFrame(QRect(QPoint(0, 0), screenSize)), title);
}

// The share of `area`'s pixels in `shot` that show `desktop` under a black dim of `dim` (0 to 1).
inline double shareDimmed(const QImage& shot, const QImage& desktop, const QRect& area, double dim) {
    int matching = 0;
    const auto near = [&](int seen, int under) { return std::abs(seen - under * (1.0 - dim)) <= 8.0; };
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb seen = shot.pixel(x, y);
            const QRgb under = desktop.pixel(x, y);
            matching += near(qRed(seen), qRed(under)) && near(qGreen(seen), qGreen(under)) &&
                        near(qBlue(seen), qBlue(under));
        }
    return double(matching) / (double(area.width()) * area.height());
}

// A window on the private server: its id and its frame in root coordinates.
struct ScreenWindow {
    QString id;
    QRect frame;
};

// What the application finds at its first start: nothing, as a new user's does, or the settings
// the capture tests start from (no guide, every capture copied, the card kept open, a save folder
// of the test's own).
enum class StartSettings { none, forCaptures };

// The desktop around the application: what users run beside it. A bare X server is the default;
// a test may ask for a window manager (openbox), a compositing manager (xcompmgr, which needs no
// window manager) and the screen split into several monitors of equal size, side by side in
// `monitorRows` rows.
struct Desktop {
    bool windowManager = false;
    bool compositor = false;
    int monitors = 1;
    int monitorRows = 1;
};

class EndToEndTest : public ::testing::Test {
protected:
    // A black desktop, so that anything left on screen shows in a capture.
    explicit EndToEndTest(const QSize& screenSize = displaySize,
                          StartSettings startSettings = StartSettings::forCaptures, Desktop desktop = {})
        : server(QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height()),
                 {QStringLiteral("-br")}),
          screenSize_(screenSize), startSettings_(startSettings), desktop_(desktop) {}

    void SetUp() override {
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        ASSERT_TRUE(home.isValid() && runtime.isValid());
        environment = testing::privateSessionEnvironment(environment, server.displayName(), home.path(),
                                                         runtime.path());
        ASSERT_NO_FATAL_FAILURE(startDesktop());
        if (startSettings_ == StartSettings::forCaptures)
            writeSettings({{QStringLiteral("vantorell.showQuickGuideOnStartup"), false},
                           {QStringLiteral("vantorell.autoCopyOnCapture"), true},
                           {QStringLiteral("vantorell.autoDismissOverlay"), false},
                           {QStringLiteral("vantorell.saveFolderPath"), saveFolder()}});
    }

    void TearDown() override {
        for (QProcess* process : {&app, &otherApp})
            stop(*process);
        for (QProcess* process : programs)
            stop(*process);
        qDeleteAll(programs);
        programs.clear();
        for (QProcess* process : {&compositor, &windowManager})
            stop(*process);
    }

    // Starts a program from the system (xterm, display, xmessage, ...) on the private server and
    // returns it; it is ended with the test. Wait for its window with `waitForWindow`.
    QProcess* startProgram(const QString& program, const QStringList& arguments) {
        auto* process = new QProcess;
        programs << process;
        process->setProcessEnvironment(environment);
        // What it prints goes to the test's output, where a program that never shows its window
        // says why, and a pipe nobody reads never fills and stalls it.
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(program, arguments);
        process->waitForStarted(-1);
        return process;
    }

    // The first visible window titled `title` (a regular expression), once it is mapped. A program
    // starting on a busy machine may take a minute to show its window.
    std::optional<ScreenWindow> waitForWindow(const QString& title, qint64 milliseconds = 60000) {
        std::optional<ScreenWindow> found;
        pollUntil(
            [&] {
                if (const auto window = visibleWindow(title))
                    found = ScreenWindow{window->second, window->first};
                return found.has_value();
            },
            milliseconds);
        return found;
    }

    // The whole private screen as the user sees it, read back by ImageMagick's import.
    QImage screenshot() {
        return QImage::fromData(
                   run(QStringLiteral("import"),
                       {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}),
                   "PNG")
            .convertToFormat(QImage::Format_RGB32);
    }

    // Whether a compositing manager runs on the private server: it owns _NET_WM_CM_S0.
    bool compositorRunning() const { return selectionOwned("_NET_WM_CM_S0"); }

    // Ends `process` as the desktop does at log-out, and waits for it.
    static void stop(QProcess& process) {
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(10000);
    }

    // The application's settings file under the private home.
    QString settingsPath() const { return home.filePath(QStringLiteral(".config/Vantorell/Vantorell.ini")); }

    // Writes settings for the application to find at its next start.
    void writeSettings(const QVariantMap& values) {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }

    QString saveFolder() const { return home.filePath(QStringLiteral("Shots")); }
    QString dragFolder() const { return runtime.filePath(QStringLiteral("Vantorell-Drag")); }

    void startApp() {
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(VANTORELL_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted(-1));
    }

    // Starts one of the test's helper programs as the other application and waits until it prints
    // "ready".
    void startOtherApp(const QString& program, const QStringList& arguments) {
        otherApp.setProcessEnvironment(environment);
        otherApp.start(program, arguments);
        ASSERT_TRUE(otherApp.waitForStarted(-1));
        QByteArray said;
        ASSERT_TRUE(waitWhileRunning(otherApp,
                                     [&] {
                                         otherApp.waitForReadyRead(100);
                                         said += otherApp.readAllStandardOutput();
                                         return said.contains("ready");
                                     }))
            << program.toStdString() << " ended without showing its window";
    }

    // Runs a helper program on the private server to its end, however long a loaded machine makes
    // it take (one ended half-way could leave a key held), and returns what it printed.
    QByteArray run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        process.waitForFinished(-1);
        return process.readAllStandardOutput();
    }
    void xdotool(const QStringList& arguments) { run(QStringLiteral("xdotool"), arguments); }
    void clickAt(const QPoint& point) {
        xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    // Drags out an area of the frozen screen with the area hotkey; `from` and `to` are corners.
    void dragArea(const QPoint& from, const QPoint& to) {
        const QPoint middle = (from + to) / 2;
        xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                 QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                 QString::number(middle.x()), QString::number(middle.y()), QStringLiteral("mousemove"),
                 QString::number(to.x()), QString::number(to.y()), QStringLiteral("mouseup"),
                 QStringLiteral("1")});
    }

    // The frame of an X window as xdotool reports it.
    std::optional<QRect> windowGeometry(const QByteArray& id) {
        const QString shell = QString::fromLatin1(
            run(QStringLiteral("xdotool"),
                {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(id)}));
        int values[4] = {};
        const char* names[4] = {"X", "Y", "WIDTH", "HEIGHT"};
        for (int i = 0; i < 4; ++i) {
            const auto match =
                QRegularExpression(QStringLiteral("(^|\\n)%1=(-?\\d+)").arg(QLatin1String(names[i])))
                    .match(shell);
            if (!match.hasMatch())
                return std::nullopt;
            values[i] = match.captured(2).toInt();
        }
        return QRect(values[0], values[1], values[2], values[3]);
    }

    // Where a window's contents sit on screen. Under a window manager the window is reparented into
    // its decoration, where xdotool counts the decoration's offset twice; xwininfo gives the absolute
    // origin either way.
    std::optional<QRect> screenFrame(const QString& id) {
        const QString info =
            QString::fromLatin1(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}));
        int values[4] = {};
        const char* names[4] = {"Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"};
        for (int i = 0; i < 4; ++i) {
            const auto match =
                QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(names[i])))
                    .match(info);
            if (!match.hasMatch())
                return std::nullopt;
            values[i] = match.captured(1).toInt();
        }
        return QRect(values[0], values[1], values[2], values[3]);
    }

    // The application's windows on screen; with `name`, only those whose title matches it (a
    // regular expression).
    QList<ScreenWindow> visibleWindows(const QString& name = {}) {
        QStringList search{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                           QString::number(app.processId())};
        if (!name.isEmpty())
            search << QStringLiteral("--all") << QStringLiteral("--name") << name;
        QList<ScreenWindow> windows;
        for (const QByteArray& id : run(QStringLiteral("xdotool"), search).split('\n')) {
            if (id.trimmed().isEmpty())
                continue;
            if (const std::optional<QRect> frame = windowGeometry(id.trimmed()))
                windows << ScreenWindow{QString::fromLatin1(id.trimmed()), *frame};
        }
        return windows;
    }
    QList<QSize> visibleWindowSizes() {
        QList<QSize> sizes;
        for (const ScreenWindow& window : visibleWindows())
            sizes << window.frame.size();
        return sizes;
    }
    bool fullScreenOverlayShown() { return visibleWindowSizes().contains(screenSize_); }
    // The recording pill: a window of the application's of the pill's height and about its width.
    // Its frame, when it shows.
    std::optional<QRect> recordingPill() {
        const QRect pill = PanelPlacement::recordingPill(QRect(QPoint(0, 0), screenSize_));
        for (const ScreenWindow& window : visibleWindows()) {
            const QSize size = window.frame.size();
            if (size.height() >= pill.height() && size.height() <= pill.height() + 8 &&
                size.width() >= pill.width() / 2 && size.width() <= 2 * pill.width())
                return window.frame;
        }
        return std::nullopt;
    }
    bool recordingPillShown() { return recordingPill().has_value(); }

    // The card of a capture or a recording: a window of the application's of the card's size.
    bool cardShown() {
        return visibleWindowSizes().contains(
            PanelPlacement::quickOverlayCard(QRect(QPoint(0, 0), screenSize_)).size());
    }

    // The on-screen frame and the id of the first visible window of any program titled `title`.
    std::optional<std::pair<QRect, QString>> visibleWindow(const QString& title) {
        const QByteArray ids =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
        const QByteArray id = ids.split('\n').value(0).trimmed();
        if (id.isEmpty())
            return std::nullopt;
        const std::optional<QRect> frame = windowGeometry(id);
        if (!frame)
            return std::nullopt;
        return std::pair(*frame, QString::fromLatin1(id));
    }

    QStringList files(const QString& folder, const QString& pattern) const {
        return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
    }

    QStringList dragImages() const { return files(dragFolder(), QStringLiteral("*.png")); }

    // Waits for the card of a capture and returns the image it offers for dragging: the first
    // drag file not among `before`, which the caller lists before it triggers the capture. A
    // capture that takes many pictures (a scrolling one) passes a longer bound.
    QImage cardImageAfter(const QStringList& before, qint64 milliseconds = 30000) {
        QString added;
        const bool appeared = pollUntil(
            [&] {
                for (const QString& name : dragImages())
                    if (!before.contains(name) && !QImage(QDir(dragFolder()).filePath(name)).isNull()) {
                        added = name;
                        return true;
                    }
                return false;
            },
            milliseconds);
        return appeared ? QImage(QDir(dragFolder()).filePath(added)) : QImage();
    }

    void pressHotkey(const char* digit) {
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+%1").arg(QLatin1String(digit))});
    }

    // Waits until the running application has taken its hotkeys: it takes them before it shows its
    // first window (the quick-capture bar), and a key pressed before then goes to nobody. How long it
    // takes to start is not what is tested: it is waited for as long as it runs.
    bool waitForHotkeys() {
        const qint64 process = app.processId();
        if (process != 0 && process == hotkeysTakenBy_)
            return true;
        if (!waitWhileRunning(app, [&] { return !visibleWindows().isEmpty(); }))
            return false;
        hotkeysTakenBy_ = process;
        return true;
    }

    // Presses the hotkey once, when the application can take it, and waits for its overlay to
    // cover the screen.
    bool pressHotkeyForOverlay(const char* digit) {
        if (!waitForHotkeys())
            return false;
        pressHotkey(digit);
        // Keys reach the overlay once it holds the keyboard, which a busy machine may take a while
        // to do after the overlay shows; a key sent before would go to another window.
        return pollWhileAppWorks([&] { return fullScreenOverlayShown() && keyboardHeldElsewhere(); });
    }

    // Polls `condition` for as long as the application may still be working towards it: it is given
    // up on only once the application, free to answer, has answered many pings in a row with
    // `condition` still false (some seconds on a quiet machine). A loaded machine slows the answers,
    // and the wait with them; while the application shows no window (between a panel and the next)
    // it is waited for as long as it runs.
    bool pollWhileAppWorks(const std::function<bool()>& condition) {
        constexpr int kAnswers = 300;
        int answered = 0;
        while (app.state() != QProcess::NotRunning) {
            if (condition())
                return true;
            if (answered >= kAnswers)
                return false;
            if (applicationCaughtUp())
                ++answered;
            else
                QThread::msleep(20);
        }
        return condition();
    }

    // The monitors' frames, left to right and row after row; the whole screen for one monitor.
    std::vector<QRect> monitorFrames() const {
        const int columns = desktop_.monitors / desktop_.monitorRows;
        return monitorGrid(QSize(screenSize_.width() / columns, screenSize_.height() / desktop_.monitorRows),
                           columns, desktop_.monitorRows);
    }

    // Starts what `desktop_` asks for and waits until each piece has taken the screen.
    void startDesktop() {
        if (desktop_.monitors > 1) {
            QString said;
            ASSERT_TRUE(setMonitors(environment, monitorFrames(), said)) << said.toStdString();
        }
        if (desktop_.windowManager) {
            windowManager.setProcessEnvironment(environment);
            windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
            ASSERT_TRUE(windowManager.waitForStarted(-1));
            ASSERT_TRUE(waitWhileRunning(windowManager, [&] {
                return run(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains("window id");
            })) << "openbox did not take the screen";
        }
        if (desktop_.compositor) {
            compositor.setProcessEnvironment(environment);
            compositor.start(QStringLiteral("xcompmgr"), {});
            ASSERT_TRUE(compositor.waitForStarted(-1));
            ASSERT_TRUE(waitWhileRunning(compositor, [&] { return compositorRunning(); }))
                << "xcompmgr did not take the screen";
        }
    }

    // Whether another client holds the keyboard grabbed on the private server: a grab of our own is
    // refused then (one that is granted is let go at once).
    bool keyboardHeldElsewhere() const {
        xcb_connection_t* connection = xcb_connect(server.displayName().toLocal8Bit().constData(), nullptr);
        bool held = false;
        if (!xcb_connection_has_error(connection)) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
            xcb_grab_keyboard_reply_t* grab =
                xcb_grab_keyboard_reply(connection,
                                        xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                        nullptr);
            held = grab && grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
            if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS)
                free(
                    xcb_request_check(connection, xcb_ungrab_keyboard_checked(connection, XCB_CURRENT_TIME)));
            free(grab);
        }
        xcb_disconnect(connection);
        return held;
    }

    // Whether the application's GUI thread has come to everything the X server had for it at this
    // call: a _NET_WM_PING sent now to its windows, which Qt's xcb platform echoes to the root from
    // that thread when it comes to it, in turn with the input and timers before it, comes back.
    bool applicationCaughtUp(qint64 milliseconds = 30000) {
        QList<xcb_window_t> windows;
        for (const ScreenWindow& window : visibleWindows())
            windows << window.id.toUInt();
        if (windows.isEmpty())
            return false;
        xcb_connection_t* connection = xcb_connect(server.displayName().toLocal8Bit().constData(), nullptr);
        bool echoed = false;
        if (!xcb_connection_has_error(connection)) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
            const X11Ping ping(connection);
            // The echo goes to the root for StructureNotify, and is seen once this has been selected.
            const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            free(xcb_request_check(connection, xcb_change_window_attributes_checked(
                                                   connection, root, XCB_CW_EVENT_MASK, &mask)));
            const std::uint32_t serial = ++pingSerial_;
            for (const xcb_window_t window : windows)
                ping.send(window, serial);
            xcb_flush(connection);
            QElapsedTimer clock;
            clock.start();
            while (!echoed && clock.elapsed() < milliseconds && !xcb_connection_has_error(connection)) {
                pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
                ::poll(&readable, 1, 100);
                while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                    echoed = echoed || ping.echoed(event) == serial;
                    free(event);
                }
            }
        }
        xcb_disconnect(connection);
        return echoed;
    }

    // The whole screen once `area` of it holds still: two shots in a row alike there, the
    // application having caught up between them (so that a slide or a fade of its own would have
    // moved on), and `ready` holding for the later one. Null when that never comes.
    QImage stillScreenshot(const QRect& area, const std::function<bool(const QImage&)>& ready = {}) {
        QImage previous = screenshot();
        QImage still;
        pollUntil([&] {
            if (!applicationCaughtUp() || !applicationCaughtUp())
                return false;
            const QImage shot = screenshot();
            const bool alike = !shot.isNull() && !previous.isNull() && shot.copy(area) == previous.copy(area);
            previous = shot;
            if (alike && (!ready || ready(shot)))
                still = shot;
            return !still.isNull();
        });
        return still;
    }

    // Whether some client owns the selection `name` on the private server.
    bool selectionOwned(const char* name) const {
        xcb_connection_t* connection = xcb_connect(server.displayName().toLocal8Bit().constData(), nullptr);
        bool owned = false;
        if (!xcb_connection_has_error(connection)) {
            xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, strlen(name), name), nullptr);
            if (atom) {
                xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
                    connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
                owned = owner && owner->owner != XCB_NONE;
                free(owner);
                free(atom);
            }
        }
        xcb_disconnect(connection);
        return owned;
    }

    XvfbServer server;
    QProcess windowManager;
    QProcess compositor;
    QList<QProcess*> programs;
    QTemporaryDir home;
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess app;
    QProcess otherApp;

private:
    QSize screenSize_;
    StartSettings startSettings_;
    // The application process seen to have taken its hotkeys.
    qint64 hotkeysTakenBy_ = 0;
    // Tells one ping's echo from an earlier one's.
    std::uint32_t pingSerial_ = 0;
    Desktop desktop_;
};

// The fixture of a suite whose tests all start from the capture settings on `desktop`, a screen of
// `width` x `height`.
template <Desktop desktop, int width = 1280, int height = 800> class EndToEndTestOn : public EndToEndTest {
protected:
    EndToEndTestOn() : EndToEndTest(QSize(width, height), StartSettings::forCaptures, desktop) {}
};

// Two monitors of 1920 x 1080 side by side under openbox, with xcompmgr when `compositor`.
template <bool compositor>
using TwoMonitorsEndToEndTest =
    EndToEndTestOn<Desktop{.windowManager = true, .compositor = compositor, .monitors = 2}, 3840, 1080>;

} // namespace vantorell::testing::end_to_end
