// The two roads a user times by eye, beside flameshot on one private X server: from the area
// hotkey to the selection overlay on screen, and from the full-screen hotkey to a PNG file. Both
// programs start the same way (fresh home, same session bus) and stay up side by side, taking
// turns run by run; figures are medians of several runs. Run bench/setup first to install the peer.
//
// Overlay: from the moment the key is sent (xdotool for ours, `flameshot gui` for the peer) until
// a window covering the whole screen is mapped. File: from the moment the key is sent (ours) or
// `flameshot full -p DIR` is spawned (the peer) until a complete PNG is in the folder. Ours shows
// its card and writes the card's PNG, then the Save button writes the saved copy; both are timed.
#include "BenchImages.h"
#include "Vantorell/Flows/CaptureFlows.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr int screenWidth = 1920;
constexpr int screenHeight = 1080;
constexpr int runs = 7;

// Polls `condition` every millisecond for at most 20 s; the milliseconds since `clock` started
// when it first held.
std::optional<double> timeUntil(const QElapsedTimer& clock, const std::function<bool()>& condition) {
    while (clock.elapsed() < 20000) {
        if (condition())
            return clock.nsecsElapsed() / 1e6;
        QThread::msleep(1);
    }
    return std::nullopt;
}

// The private X server and session bus both programs run under; stopped when destroyed.
class Session {
public:
    Session() {
        int number = 170;
        while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            ++number;
        display_ = QStringLiteral(":%1").arg(number);
        xvfb_.start(QStringLiteral("Xvfb"), {display_, QStringLiteral("-screen"), QStringLiteral("0"),
                                             QStringLiteral("%1x%2x24").arg(screenWidth).arg(screenHeight),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        xvfb_.waitForStarted(10000);
        QElapsedTimer clock;
        clock.start();
        timeUntil(clock, [&] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)); });
        bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address=1")});
        bus_.waitForReadyRead(10000);
        busAddress_ = QString::fromUtf8(bus_.readLine()).trimmed();
        connection_ = xcb_connect(display_.toLocal8Bit().constData(), nullptr);
    }
    ~Session() {
        if (connection_)
            xcb_disconnect(connection_);
        for (QProcess* process : {&bus_, &xvfb_}) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }

    bool ok() const {
        return connection_ && !xcb_connection_has_error(connection_) && !busAddress_.isEmpty();
    }

    // A fresh home for one program.
    QProcessEnvironment environment(const QString& home) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display_);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        return environment;
    }

    // Whether a mapped top-level window covers the whole screen.
    bool fullScreenWindowMapped() {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr);
        if (!tree)
            return false;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        std::vector<xcb_get_geometry_cookie_t> geometries;
        for (int i = 0; i < count; ++i) {
            attributes.push_back(xcb_get_window_attributes(connection_, children[i]));
            geometries.push_back(xcb_get_geometry(connection_, children[i]));
        }
        bool found = false;
        for (int i = 0; i < count; ++i) {
            xcb_get_window_attributes_reply_t* attribute =
                xcb_get_window_attributes_reply(connection_, attributes[size_t(i)], nullptr);
            xcb_get_geometry_reply_t* geometry =
                xcb_get_geometry_reply(connection_, geometries[size_t(i)], nullptr);
            found = found || (attribute && geometry && attribute->map_state == XCB_MAP_STATE_VIEWABLE &&
                              geometry->width == screenWidth && geometry->height == screenHeight);
            std::free(attribute);
            std::free(geometry);
        }
        std::free(tree);
        return found;
    }

    // The floor of any hotkey: from the moment `xdotool key ctrl+shift+F12` (no program's key) is
    // spawned until a client that grabbed that key has its press. Milliseconds, or none when the key never
    // came.
    std::optional<double> keyDelivery(const QProcessEnvironment& environment) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, uint8_t(count)), nullptr);
        if (!mapping)
            return std::nullopt;
        constexpr xcb_keysym_t f12 = 0xffc9;
        xcb_keycode_t keycode = 0;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        for (int i = 0; i < count * mapping->keysyms_per_keycode && keycode == 0; ++i)
            if (symbols[i] == f12)
                keycode = xcb_keycode_t(setup->min_keycode + i / mapping->keysyms_per_keycode);
        std::free(mapping);
        if (keycode == 0)
            return std::nullopt;
        const uint16_t modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
        xcb_grab_key(connection_, 1, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        syncWithServer();
        QElapsedTimer clock;
        clock.start();
        QProcess xdotool;
        xdotool.setProcessEnvironment(environment);
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+F12")});
        const std::optional<double> delivered = timeUntil(clock, [&] {
            bool pressed = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                pressed = pressed || (event->response_type & 0x7f) == XCB_KEY_PRESS;
                std::free(event);
            }
            return pressed;
        });
        xdotool.waitForFinished(5000);
        xcb_ungrab_key(connection_, keycode, root, modifiers);
        syncWithServer();
        return delivered;
    }

    void run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        process.waitForFinished(20000);
    }

private:
    QProcess xvfb_;
    QProcess bus_;
    QString display_;
    QString busAddress_;
    xcb_connection_t* connection_ = nullptr;

    void syncWithServer() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
};

// A PNG in `folder` that is not in `before` and reads as a whole image.
bool newCompletePng(const QString& folder, const QStringList& before) {
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files))
        if (!before.contains(name) && !QImage(QDir(folder).filePath(name)).isNull())
            return true;
    return false;
}

QStringList pngs(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
}

struct Figures {
    std::vector<double> overlayMs;
    std::vector<double> fileMs;
    std::vector<double> savedMs;
    std::vector<double> keyMs;
};

void key(Session& session, const QProcessEnvironment& environment, const QString& keys) {
    session.run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}, environment);
}

// Ours, started once with a fresh home; then one overlay and one file at a time.
class OurApp {
public:
    OurApp(Session& session, const QString& binary) : session_(session), binary_(binary) {
        QDir(home_.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home_.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSettings settings(home_.filePath(QStringLiteral(".config/Vantorell/Vantorell.ini")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("vantorell.showQuickGuideOnStartup"), false);
        settings.setValue(QStringLiteral("vantorell.autoDismissOverlay"), false);
        settings.setValue(QStringLiteral("vantorell.saveFolderPath"), saveFolder_);
    }
    ~OurApp() {
        app_.terminate();
        app_.waitForFinished(10000);
    }

    // Once the keys are taken, the first press shows the overlay.
    bool start() {
        app_.setProcessEnvironment(environment_);
        app_.start(binary_, {});
        if (!app_.waitForStarted(10000))
            return false;
        QElapsedTimer clock;
        clock.start();
        bool ready = false;
        while (!ready && clock.elapsed() < 20000) {
            key(session_, environment_, QStringLiteral("ctrl+shift+6"));
            QElapsedTimer wait;
            wait.start();
            while (!ready && wait.elapsed() < 1000) {
                ready = session_.fullScreenWindowMapped();
                QThread::msleep(5);
            }
        }
        if (!ready)
            return false;
        closeOverlay();
        return true;
    }

    void keyDeliveryOnce() {
        if (const auto ms = session_.keyDelivery(environment_))
            figures.keyMs.push_back(*ms);
    }

    void overlayOnce() {
        QElapsedTimer timer;
        timer.start();
        key(session_, environment_, QStringLiteral("ctrl+shift+6"));
        if (const auto ms = timeUntil(timer, [&] { return session_.fullScreenWindowMapped(); }))
            figures.overlayMs.push_back(*ms);
        closeOverlay();
    }

    void fileOnce() {
        const QStringList beforeDrag = pngs(dragFolder_);
        const QStringList beforeSave = pngs(saveFolder_);
        QElapsedTimer timer;
        timer.start();
        key(session_, environment_, QStringLiteral("ctrl+shift+8"));
        if (const auto ms = timeUntil(timer, [&] { return newCompletePng(dragFolder_, beforeDrag); }))
            figures.fileMs.push_back(*ms);
        // The Save button of a card placed 20 px in from the bottom-left corner of the screen.
        const double clickedAt = timer.nsecsElapsed() / 1e6;
        session_.run(QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QStringLiteral("318"), QString::number(screenHeight - 58),
                      QStringLiteral("click"), QStringLiteral("1")},
                     environment_);
        if (const auto ms = timeUntil(timer, [&] { return newCompletePng(saveFolder_, beforeSave); }))
            figures.savedMs.push_back(*ms - clickedAt);
        QThread::msleep(300); // seconds in file names: each run gets its own name
    }

    Figures figures;

private:
    Session& session_;
    QString binary_;
    QTemporaryDir home_;
    QString saveFolder_ = home_.filePath(QStringLiteral("Shots"));
    QString dragFolder_ = home_.filePath(QStringLiteral("runtime/Vantorell-Drag"));
    QProcessEnvironment environment_ = session_.environment(home_.path());
    QProcess app_;

    void closeOverlay() {
        QElapsedTimer timer;
        timer.start();
        key(session_, environment_, QStringLiteral("Escape"));
        timeUntil(timer, [&] { return !session_.fullScreenWindowMapped(); });
        QThread::msleep(200);
    }
};

// The peer's daemon, started once with a fresh home; then one `flameshot gui` and one
// `flameshot full` at a time.
class FlameshotDaemon {
public:
    FlameshotDaemon(Session& session, const QString& program) : session_(session), program_(program) {
        QDir(home_.path()).mkpath(QStringLiteral("runtime"));
        QDir().mkpath(folder_);
    }
    ~FlameshotDaemon() {
        daemon_.terminate();
        daemon_.waitForFinished(10000);
    }

    bool start() {
        daemon_.setProcessEnvironment(environment_);
        daemon_.start(program_, {});
        if (!daemon_.waitForStarted(10000))
            return false;
        QThread::msleep(2000); // the daemon registers on the bus
        return true;
    }

    void overlayOnce() {
        QElapsedTimer timer;
        timer.start();
        QProcess gui;
        gui.setProcessEnvironment(environment_);
        gui.start(program_, {QStringLiteral("gui")});
        if (const auto ms = timeUntil(timer, [&] { return session_.fullScreenWindowMapped(); }))
            figures.overlayMs.push_back(*ms);
        key(session_, environment_, QStringLiteral("Escape"));
        timeUntil(timer, [&] { return !session_.fullScreenWindowMapped(); });
        gui.waitForFinished(5000);
        QThread::msleep(200);
    }

    void fileOnce() {
        // flameshot names files by the second and would overwrite the last one.
        if (lastFile_.isValid())
            QThread::msleep(std::max<qint64>(0, 1100 - lastFile_.elapsed()));
        const QStringList before = pngs(folder_);
        QElapsedTimer timer;
        timer.start();
        lastFile_.start();
        QProcess full;
        full.setProcessEnvironment(environment_);
        full.start(program_, {QStringLiteral("full"), QStringLiteral("-p"), folder_});
        if (const auto ms = timeUntil(timer, [&] { return newCompletePng(folder_, before); }))
            figures.fileMs.push_back(*ms);
        full.waitForFinished(10000);
    }

    Figures figures;

private:
    Session& session_;
    QString program_;
    QTemporaryDir home_;
    QString folder_ = home_.filePath(QStringLiteral("Shots"));
    QProcessEnvironment environment_ = session_.environment(home_.path());
    QProcess daemon_;
    QElapsedTimer lastFile_;
};

void print(const char* name, const Figures& figures) {
    std::printf("%-10s overlay %7.1f ms   file %7.1f ms", name, vantorell::bench::median(figures.overlayMs),
                vantorell::bench::median(figures.fileMs));
    if (!figures.savedMs.empty())
        std::printf("   Save click to saved file %7.1f ms", vantorell::bench::median(figures.savedMs));
    std::printf("   (%zu/%zu runs)\n", figures.overlayMs.size(), figures.fileMs.size());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString ours =
        argc > 1 ? QString::fromLocal8Bit(argv[1])
                 : QCoreApplication::applicationDirPath() + QStringLiteral("/../Sources/Vantorell/vantorell");
    Session session;
    if (!session.ok()) {
        std::fprintf(stderr, "could not start Xvfb and dbus-daemon\n");
        return 1;
    }
    OurApp ourApp(session, ours);
    if (!ourApp.start()) {
        std::fprintf(stderr, "vantorell did not start or never showed its overlay (%s)\n", qPrintable(ours));
        return 1;
    }
    const QString peer = QStandardPaths::findExecutable(QStringLiteral("flameshot"));
    std::optional<FlameshotDaemon> flameshot;
    if (!peer.isEmpty() && !flameshot.emplace(session, peer).start()) {
        std::printf("flameshot did not start\n");
        flameshot.reset();
    }
    // Both programs stay up and take turns run by run, so that a change in the machine's load
    // meets both alike.
    for (int run = 0; run < runs; ++run) {
        ourApp.keyDeliveryOnce();
        ourApp.overlayOnce();
        if (flameshot)
            flameshot->overlayOnce();
        ourApp.fileOnce();
        if (flameshot)
            flameshot->fileOnce();
    }

    print("vantorell", ourApp.figures);
    // What is ours of the file time: less the key's way to any client (measured here, the same
    // way) and the pause that lets our panels leave the screen.
    constexpr double settleMs = vantorell::CaptureFlows::fullScreenSettleMilliseconds;
    const double keyMs = vantorell::bench::median(ourApp.figures.keyMs);
    std::printf("key delivery to a plain client %.1f ms; vantorell's own work after the key and the %.0f ms "
                "settle: %.1f ms\n",
                keyMs, settleMs, vantorell::bench::median(ourApp.figures.fileMs) - keyMs - settleMs);
    if (peer.isEmpty()) {
        std::printf("flameshot not installed: run bench/setup for the comparison\n");
        return 0;
    }
    if (!flameshot)
        return 0;
    print("flameshot", flameshot->figures);
    std::printf("vantorell / flameshot: overlay %.2fx, file %.2fx\n",
                vantorell::bench::median(ourApp.figures.overlayMs) /
                    vantorell::bench::median(flameshot->figures.overlayMs),
                vantorell::bench::median(ourApp.figures.fileMs) /
                    vantorell::bench::median(flameshot->figures.fileMs));
    return 0;
}
