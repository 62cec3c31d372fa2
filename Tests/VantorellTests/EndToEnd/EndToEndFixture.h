#pragma once

// The application as the user meets it: the real binary on a private X server with a fresh home,
// driven by XTest through xdotool, with its files and clipboard read from outside.
#include "ManualScheduler.h"
#include "Vantorell/UI/Common/PanelPlacement.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayActionButton.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayCardView.h"
#include "Vantorell/UI/QuickOverlay/QuickOverlayTimerModel.h"
#include "XvfbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

namespace vantorell::testing::annotator_session {

inline const QSize displaySize(1280, 800);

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

// Where the card's button titled `title` sits on a screen of `screenSize` with nothing reserved at
// its edges: the card's own layout, placed as the card is.
inline QPoint cardButtonCentre(const QSize& screenSize, const QString& title) {
    testing::ManualScheduler scheduler;
    QuickOverlayTimerModel timer(scheduler);
    QuickOverlayCardView card(QuickOverlayScreenshot{QImage(300, 200, QImage::Format_RGB32)}, std::nullopt,
                              timer, {}, scheduler);
    const QRect frame = PanelPlacement::quickOverlayCard(QRect(QPoint(0, 0), screenSize));
    card.setFixedSize(frame.size());
    card.show();
    for (const QuickOverlayActionButton* button : card.actionButtons())
        if (button->title() == title)
            return frame.topLeft() + button->geometry().center();
    return {};
}

class EndToEndTest : public ::testing::Test {
protected:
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

        QSettings settings(home.filePath(QStringLiteral(".config/Vantorell/Vantorell.ini")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("vantorell.showQuickGuideOnStartup"), false);
        settings.setValue(QStringLiteral("vantorell.autoCopyOnCapture"), true);
        settings.setValue(QStringLiteral("vantorell.autoDismissOverlay"), false);
        settings.setValue(QStringLiteral("vantorell.saveFolderPath"), saveFolder());
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }

    void TearDown() override {
        for (QProcess* process : {&app, &otherApp}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
            if (!process->waitForFinished(10000))
                process->kill();
            process->waitForFinished(10000);
        }
    }

    QString saveFolder() const { return home.filePath(QStringLiteral("Shots")); }
    QString dragFolder() const { return runtime.filePath(QStringLiteral("Vantorell-Drag")); }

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

    // The sizes of the application's windows on screen.
    QList<QSize> visibleWindowSizes() {
        QList<QSize> sizes;
        const QByteArray ids =
            run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--pid"), QString::number(app.processId())});
        for (const QByteArray& id : ids.split('\n')) {
            if (id.trimmed().isEmpty())
                continue;
            const QByteArray shell =
                run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                QStringLiteral("--shell"), QString::fromLatin1(id)});
            const auto width =
                QRegularExpression(QStringLiteral("WIDTH=(\\d+)")).match(QString::fromLatin1(shell));
            const auto height =
                QRegularExpression(QStringLiteral("HEIGHT=(\\d+)")).match(QString::fromLatin1(shell));
            if (width.hasMatch() && height.hasMatch())
                sizes << QSize(width.captured(1).toInt(), height.captured(1).toInt());
        }
        return sizes;
    }
    bool fullScreenOverlayShown() { return visibleWindowSizes().contains(displaySize); }

    // The on-screen frame and the id of the first visible window titled `title`.
    std::optional<std::pair<QRect, QString>> visibleWindow(const QString& title) {
        const QByteArray ids =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
        const QString id = QString::fromLatin1(ids.split('\n').value(0).trimmed());
        if (id.isEmpty())
            return std::nullopt;
        const QString shell = QString::fromLatin1(run(
            QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}));
        const auto value = [&](const char* name) {
            const auto match =
                QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(name))).match(shell);
            return match.hasMatch() ? std::optional(match.captured(1).toInt()) : std::nullopt;
        };
        const auto x = value("X"), y = value("Y"), width = value("WIDTH"), height = value("HEIGHT");
        if (!x || !y || !width || !height)
            return std::nullopt;
        return std::pair(QRect(*x, *y, *width, *height), id);
    }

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
    // Presses the hotkey until its overlay covers the screen. Right after start-up the keys may
    // not be taken yet; a press that was only slow is replaced by the next, as the user's would be.
    bool pressHotkeyForOverlay(const char* digit) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            pressHotkey(digit);
            if (waitUntil([&] { return fullScreenOverlayShown(); }, 3000))
                return true;
        }
        return false;
    }

    // A black desktop, so that anything left on screen shows in a capture.
    testing::XvfbServer server{QStringLiteral("%1x%2x24").arg(displaySize.width()).arg(displaySize.height()),
                               {QStringLiteral("-br")}};
    QTemporaryDir home;
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess app;
    QProcess otherApp;
};

} // namespace vantorell::testing::annotator_session
