#include "TestEnvironment.h"

#include "SuiteLocks.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace vantorell::testing {

namespace {
QString home;

void setEnv(const char* name, const QString& value) {
    qputenv(name, value.toLocal8Bit());
}
} // namespace

QString testHome() {
    return home;
}

int runAllTests(int argc, char** argv, const ApplicationFactory& makeApplication) {
    if (listSuiteLocks(argc, argv))
        return 0;
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/vantorell-test-XXXXXX"));
    if (!root.isValid())
        return 2;
    home = root.path() + QStringLiteral("/home");
    const QString runtime = root.path() + QStringLiteral("/runtime");
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setEnv("HOME", home);
    setEnv("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    setEnv("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    setEnv("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
    setEnv("XDG_RUNTIME_DIR", runtime);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    static int appArgc = argc;
    std::unique_ptr<QCoreApplication> app = makeApplication(appArgc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VantorellTests"));
    QCoreApplication::setApplicationName(QStringLiteral("VantorellTests"));

    return RUN_ALL_TESTS();
}

} // namespace vantorell::testing
