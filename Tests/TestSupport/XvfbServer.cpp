#include "XvfbServer.h"

#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vantorell::testing {

XvfbServer::XvfbServer(const QString& screenGeometry, const QStringList& extraArguments) {
    int fds[2];
    if (::pipe(fds) != 0) {
        error_ = QStringLiteral("pipe failed");
        return;
    }
    std::vector<std::string> args = {"Xvfb",       "-displayfd", std::to_string(fds[1]),
                                     "-screen",    "0",          screenGeometry.toStdString(),
                                     "-nolisten",  "tcp",        "-noreset",
                                     "+extension", "Composite",  "+extension",
                                     "RANDR"};
    for (const QString& argument : extraArguments)
        args.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        pid_ = -1;
        ::close(fds[0]);
        error_ = QStringLiteral("Xvfb could not be started (is the xvfb package installed?)");
        return;
    }

    // Xvfb writes its number once it takes clients, which a loaded machine may leave it to do for
    // a long while; the pipe closes without one only when it has ended.
    std::string number;
    for (;;) {
        char c = 0;
        const ssize_t got = ::read(fds[0], &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1 || c == '\n')
            break;
        number.push_back(c);
    }
    ::close(fds[0]);
    if (number.empty()) {
        error_ = QStringLiteral("Xvfb ended before it reported a display number");
        return;
    }
    displayName_ = QStringLiteral(":") + QString::fromStdString(number);
}

XvfbServer::~XvfbServer() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

ScopedDisplay::ScopedDisplay(const XvfbServer& server)
    : display_("DISPLAY", server.displayName().toLocal8Bit()) {}

ScopedDisplay::~ScopedDisplay() = default;

} // namespace vantorell::testing
