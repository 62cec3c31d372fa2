#include "TestEnvironment.h"

#include <QApplication>

int main(int argc, char** argv) {
    return vantorell::testing::runAllTests(argc, argv, [](int& appArgc, char** appArgv) {
        return std::unique_ptr<QCoreApplication>(new QApplication(appArgc, appArgv));
    });
}
