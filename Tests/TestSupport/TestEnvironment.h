#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <memory>

namespace vantorell::testing {

// Makes the application object the test executable needs (a QGuiApplication or QApplication).
using ApplicationFactory = std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)>;

// Sets up the process for a test run and runs every test: the offscreen platform (unless the
// caller already chose one), and HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and
// XDG_RUNTIME_DIR inside a fresh temporary folder so that no test touches the real user's files.
// With --vantorell_list_locks it lists the suites' locks instead (see SuiteLocks.h).
int runAllTests(int argc, char** argv, const ApplicationFactory& makeApplication);

// The fresh home folder of this test run.
QString testHome();

} // namespace vantorell::testing
