#pragma once

// A child process run to its end, with what it cost: its own CPU time and peak memory (wait4's
// rusage), for benches that run each tool in a process of its own.
#include <QByteArray>
#include <QString>

#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vantorell::bench {

struct ChildUsage {
    int exitCode = -1;
    double cpuSeconds = 0.0;
    double peakMegabytes = 0.0;
    double wallSeconds = 0.0;
};

// Runs `arguments` (the program first, looked up on PATH) with its output and errors into the
// files named, or nowhere, and waits for it.
inline ChildUsage runChild(const std::vector<std::string>& arguments, const QString& output = QString(),
                           const QString& errors = QString()) {
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray errorsName = errors.isEmpty() ? QByteArray("/dev/null") : errors.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsName.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray outputName = output.toLocal8Bit();
    if (!output.isEmpty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputName.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    ChildUsage usage;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return usage;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage resources{};
    ::wait4(pid, &status, 0, &resources);
    usage.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    usage.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usage.cpuSeconds = double(resources.ru_utime.tv_sec) + resources.ru_utime.tv_usec / 1e6 +
                       double(resources.ru_stime.tv_sec) + resources.ru_stime.tv_usec / 1e6;
    usage.peakMegabytes = double(resources.ru_maxrss) / 1024.0;
    return usage;
}

} // namespace vantorell::bench
