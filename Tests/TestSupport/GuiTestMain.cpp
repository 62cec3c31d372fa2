#include "TestEnvironment.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
    return vantorell::testing::runAllTests(argc, argv, [](int& appArgc, char** appArgv) {
        return std::unique_ptr<QCoreApplication>(new QGuiApplication(appArgc, appArgv));
    });
}
