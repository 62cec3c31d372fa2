#include "Vantorell/App/VantorellApp.h"

#include "Platform/Desktop/SessionEnvironment.h"
#include "Vantorell/App/AppDelegate.h"
#include "Vantorell/App/SignalPipe.h"
#include "Vantorell/App/SingleInstance.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

namespace vantorell {

namespace {

// Lives for the whole process: the handlers may run until the very end.
SignalPipe signalPipe;

void forwardSignal(int) { signalPipe.notify(); }

// Turns SIGINT and SIGTERM into an orderly quit of the event loop. The handlers go in before
// anything else so that a signal arriving during start-up is kept in the pipe and acted on as soon
// as the loop runs.
bool catchTerminationSignals() {
    if (!signalPipe.open())
        return false;
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return true;
}

void quitOnCaughtSignals(AppDelegate& delegate) {
    auto* notifier = new QSocketNotifier(signalPipe.readEnd(), QSocketNotifier::Read, &delegate);
    QObject::connect(notifier, &QSocketNotifier::activated, &delegate, [&delegate] {
        if (signalPipe.drain())
            delegate.requestQuit();
    });
}

} // namespace

int VantorellApp::run(int argc, char** argv) {
    const bool catchingSignals = catchTerminationSignals();
    if (!platform::SessionEnvironment::hasX11Display() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("Vantorell needs an X11 session: DISPLAY is not set.\n", stderr);
        return 1;
    }
    // A later launch only asks the running copy to come forward: it does so before it connects to
    // the display or loads anything of the toolkit.
    const QString socketPath = SingleInstance::defaultSocketPath();
    if (SingleInstance::askRunningCopyBeforeStart(socketPath))
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantorell"));
    QApplication::setOrganizationName(QStringLiteral("Vantorell"));
    QApplication::setDesktopFileName(QStringLiteral("vantorell"));
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance(socketPath);
    if (instance.claim() == SingleInstance::Role::secondary)
        return 0;

    // Made after the application object, so that it and every window it owns go first.
    AppDelegate delegate(AppServices::makeDefault());
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate,
                     [&delegate] { delegate.reopen(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::aboutToQuit);
    if (catchingSignals)
        quitOnCaughtSignals(delegate);
    QMetaObject::invokeMethod(&delegate, &AppDelegate::start, Qt::QueuedConnection);
    return QApplication::exec();
}

} // namespace vantorell
