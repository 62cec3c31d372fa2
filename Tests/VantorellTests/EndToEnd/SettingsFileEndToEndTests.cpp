// The application started by a user whose settings file someone else has written: it must come up
// with its defaults, not crash while reading the file.
#include "XvfbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace vantorell {
namespace {

// A list inside a list ... 200,000 deep in Qt's serialised form, which Qt's own INI reader
// decodes recursively until the stack runs out.
QByteArray deepVariantLine() {
    const QByteArray listOfOne("\x00\x00\x00\x09\x00\x00\x00\x00\x01", 9);
    QByteArray bytes;
    for (int i = 0; i < 200'000; ++i)
        bytes += listOfOne;
    bytes += QByteArray("\x00\x00\x00\x0a\x00\x00\x00\x00\x00", 9);
    return "@Variant(" + bytes.toPercentEncoding() + ")";
}

TEST(SettingsFileEndToEndTest, TheAppStartsWithAHostileSettingsFile) {
    testing::XvfbServer server(QStringLiteral("1280x800x24"));
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    QTemporaryDir home;
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral(".config/Vantorell"))));
    {
        QFile file(home.filePath(QStringLiteral(".config/Vantorell/Vantorell.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nvantorell.showQuickGuideOnStartup=false\nvantorell.autoCopyOnCapture=" +
                   deepVariantLine() + "\nvantorell.localAIModel=" + deepVariantLine() + "\n");
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server.displayName());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(VANTORELL_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    // The quick-capture bar shows once start-up is through.
    bool barShown = false;
    QElapsedTimer clock;
    clock.start();
    while (!barShown && clock.elapsed() < 30000 && app.state() == QProcess::Running) {
        QProcess search;
        search.setProcessEnvironment(environment);
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                      QString::number(app.processId())});
        search.waitForFinished(10000);
        barShown = !search.readAllStandardOutput().trimmed().isEmpty();
        if (!barShown)
            QThread::msleep(100);
    }
    EXPECT_TRUE(barShown);
    EXPECT_EQ(app.state(), QProcess::Running) << "exit code " << app.exitCode();

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    EXPECT_TRUE(app.waitForFinished(15000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
}

} // namespace
} // namespace vantorell
