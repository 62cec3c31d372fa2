#include "ChildTestRun.h"

#include "XvfbServer.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

namespace vantorell::testing {

namespace {
constexpr char kChildMarker[] = "VANTORELL_TEST_CHILD";
constexpr int kChildTimeoutMs = 120000;
} // namespace

bool isChildRun() {
    return qEnvironmentVariableIsSet(kChildMarker);
}

QProcessEnvironment childEnvironment(const QProcessEnvironment& extra) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    environment.insert(QString::fromLatin1(kChildMarker), QStringLiteral("1"));
    return environment;
}

ChildResult runInChild(const QString& testName, const QProcessEnvironment& extra) {
    QProcess child;
    child.setProcessEnvironment(childEnvironment(extra));
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName});
    if (!child.waitForFinished(kChildTimeoutMs)) {
        child.kill();
        child.waitForFinished();
    }
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
            QString::fromLocal8Bit(child.readAll())};
}

::testing::AssertionResult passesInChild(const QString& testName, const QProcessEnvironment& environment) {
    const ChildResult result = runInChild(testName, environment);
    if (result.exitCode == 0 && result.output.contains(QStringLiteral("[  PASSED  ] 1 test")))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit code " << result.exitCode << "\n"
                                         << result.output.toStdString();
}

QProcessEnvironment x11ChildEnvironment(const QString& displayName, const QProcessEnvironment& extra) {
    QProcessEnvironment environment = extra;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    return environment;
}

::testing::AssertionResult passesOnXvfb(const QString& testName) {
    const XvfbServer server;
    if (!server.isRunning())
        return ::testing::AssertionFailure() << server.error().toStdString();
    return passesInChild(testName, x11ChildEnvironment(server.displayName()));
}

bool continuesInChild(const QMap<QString, QString>& environment) {
    if (isChildRun())
        return true;

    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QStringLiteral("%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                     QString::fromUtf8(test->name()));
    QProcessEnvironment extra;
    for (auto it = environment.begin(); it != environment.end(); ++it)
        extra.insert(it.key(), it.value());
    EXPECT_TRUE(passesInChild(name, extra));
    return false;
}

bool continuesOnXvfb(const QString& screenGeometry, const QMap<QString, QString>& environment) {
    if (isChildRun())
        return true;
    const XvfbServer server(screenGeometry);
    if (!server.isRunning()) {
        ADD_FAILURE() << server.error().toStdString();
        return false;
    }
    QMap<QString, QString> onServer = environment;
    onServer.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    onServer.insert(QStringLiteral("DISPLAY"), server.displayName());
    return continuesInChild(onServer);
}

bool continuesWithScreens(const QJsonArray& screens) {
    if (isChildRun())
        return true;
    QTemporaryFile config;
    if (!config.open()) {
        ADD_FAILURE() << "no temporary file for the screen configuration";
        return false;
    }
    config.write(QJsonDocument(QJsonObject{{QStringLiteral("screens"), screens}}).toJson());
    config.flush();
    return continuesInChild(
        {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName()}});
}

QJsonObject offscreenScreen(const QString& name, int x, int y, int width, int height, double scale) {
    return QJsonObject{{QStringLiteral("name"), name},     {QStringLiteral("x"), x},
                       {QStringLiteral("y"), y},           {QStringLiteral("width"), width},
                       {QStringLiteral("height"), height}, {QStringLiteral("dpr"), scale},
                       {QStringLiteral("logicalDpi"), 96}};
}

} // namespace vantorell::testing
