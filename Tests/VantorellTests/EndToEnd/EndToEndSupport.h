#pragma once

// What the end-to-end tests share: the real application on a private X server with a private
// home, driven from outside with xdotool.
#include "XvfbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

namespace vantorell::testing::guide_session {

// Polls `condition` until it holds or half a minute has gone: another process is being waited
// for, and how long it takes is not what is tested.
inline bool waitUntil(const std::function<bool()>& condition, qint64 milliseconds = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    return false;
}

// A window on the private server: its id and its frame in root coordinates.
struct ScreenWindow {
    QString id;
    QRect frame;
};

class EndToEndTest : public ::testing::Test {
protected:
    // A black desktop, so that anything left on screen shows in a capture.
    explicit EndToEndTest(const QSize& displaySize)
        : server(QStringLiteral("%1x%2x24").arg(displaySize.width()).arg(displaySize.height()),
                 {QStringLiteral("-br")}) {}

    void SetUp() override {
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        ASSERT_TRUE(home.isValid() && runtime.isValid());
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("DISPLAY"), server.displayName());
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    }

    void TearDown() override {
        for (QProcess* process : {&app, &otherApp})
            stop(*process);
    }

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

    void startApp() {
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(VANTORELL_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted(10000));
    }

    // Runs a helper program on the private server to its end and returns what it printed.
    QByteArray run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        return process.readAllStandardOutput();
    }
    void xdotool(const QStringList& arguments) { run(QStringLiteral("xdotool"), arguments); }
    void clickAt(const QPoint& point) {
        xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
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
            const QString shell = QString::fromLatin1(run(
                QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                                            QString::fromLatin1(id.trimmed())}));
            const auto value = [&](const char* key) {
                const auto match =
                    QRegularExpression(QLatin1String(key) + QStringLiteral("=(-?\\d+)")).match(shell);
                return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
            };
            const auto x = value("X"), y = value("Y"), width = value("WIDTH"), height = value("HEIGHT");
            if (x && y && width && height)
                windows << ScreenWindow{QString::fromLatin1(id.trimmed()), QRect(*x, *y, *width, *height)};
        }
        return windows;
    }
    QList<QSize> visibleWindowSizes() {
        QList<QSize> sizes;
        for (const ScreenWindow& window : visibleWindows())
            sizes << window.frame.size();
        return sizes;
    }

    QString dragFolder() const { return runtime.filePath(QStringLiteral("Vantorell-Drag")); }

    QStringList files(const QString& folder, const QString& pattern) const {
        return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
    }

    QStringList dragImages() const { return files(dragFolder(), QStringLiteral("*.png")); }

    // Waits for the card of a capture and returns the image it offers for dragging: the first
    // drag file not among `before`, which the caller lists before it triggers the capture.
    QImage cardImageAfter(const QStringList& before) {
        QString added;
        const bool appeared = waitUntil([&] {
            for (const QString& name : dragImages())
                if (!before.contains(name) && !QImage(QDir(dragFolder()).filePath(name)).isNull()) {
                    added = name;
                    return true;
                }
            return false;
        });
        return appeared ? QImage(QDir(dragFolder()).filePath(added)) : QImage();
    }

    void pressHotkey(const char* digit) {
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+%1").arg(QLatin1String(digit))});
    }

    testing::XvfbServer server;
    QTemporaryDir home;
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess app;
    QProcess otherApp;
};

} // namespace vantorell::testing::guide_session
