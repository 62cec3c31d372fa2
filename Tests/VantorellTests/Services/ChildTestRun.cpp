#include "ChildTestRun.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

#include <gtest/gtest.h>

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

bool continuesInChild(const QMap<QString, QString>& environment) {
    if (isChildRun())
        return true;

    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter =
        QStringLiteral("--gtest_filter=%1.%2")
            .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    QProcessEnvironment extra;
    for (auto it = environment.begin(); it != environment.end(); ++it)
        extra.insert(it.key(), it.value());

    QProcess child;
    child.setProcessEnvironment(childEnvironment(extra));
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {filter});
    const bool finished = child.waitForFinished(kChildTimeoutMs);
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_TRUE(finished) << "the child run did not finish";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    return false;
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
