#pragma once

#include <QString>
#include <QStringList>

namespace vantorell {

// A part of the program kept in a shared library of its own, opened on first use rather than at
// launch: what it links (and what that links) is mapped only by the processes that need it.
namespace LoadableModule {

// The folder of the running program, where its modules are built and installed beside it.
QString programFolder();

// Looks for `fileName` in `folders` in turn and then, when `searchRunPath` is set, in the folders
// the dynamic loader searches for the program's own libraries (its run path first); opens the first
// found and returns its function `entry`. The module stays open for the rest of the process. Null when no
// module could be opened or it has no such function; `failure` then says why.
void* open(const QString& fileName, const char* entry, const QStringList& folders, bool searchRunPath,
           QString& failure);

// What `Module::open` finds beside the program or on its run path, looked for once per process:
// every call gets the same module, or null and the same `failure`.
template <typename Module> Module* openedOnce(QString& failure) {
    struct Opened {
        Module* module = nullptr;
        QString failure;
    };
    static const Opened opened = [] {
        Opened result;
        result.module = Module::open({programFolder()}, true, result.failure);
        return result;
    }();
    failure = opened.failure;
    return opened.module;
}

} // namespace LoadableModule

} // namespace vantorell
