#include "VantorellCore/Support/LoadableModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <link.h>

#include <vector>

namespace vantorell {

namespace {

// The folders the dynamic loader searches for the program's own libraries, its run path among
// them, with $ORIGIN and the like expanded. Asked of the loader rather than left to a search by
// bare name: that search follows the run path of whoever calls dlopen, which under some tools (a
// sanitizer's interceptor) is not the program.
QStringList loaderFolders() {
    void* program = ::dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    if (program == nullptr)
        return {};
    QStringList folders;
    Dl_serinfo size{};
    if (::dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::vector<Dl_serinfo> storage(size.dls_size / sizeof(Dl_serinfo) + 1);
        Dl_serinfo* info = storage.data();
        info->dls_size = size.dls_size;
        info->dls_cnt = size.dls_cnt;
        if (::dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
            for (unsigned i = 0; i < info->dls_cnt; ++i)
                folders.append(QFile::decodeName(info->dls_serpath[i].dls_name));
        }
    }
    ::dlclose(program);
    return folders;
}

} // namespace

QString LoadableModule::programFolder() {
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

void* LoadableModule::open(const QString& fileName, const char* entry, const QStringList& folders,
                           bool searchRunPath, QString& failure) {
    QStringList candidates;
    for (const QString& folder : searchRunPath ? folders + loaderFolders() : folders) {
        const QString path = QDir(folder).filePath(fileName);
        if (QFileInfo::exists(path) && !candidates.contains(path))
            candidates.append(path);
    }
    failure = QStringLiteral("%1 was not found").arg(fileName);
    for (const QString& candidate : candidates) {
        void* handle = ::dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            failure = QString::fromLocal8Bit(::dlerror());
            continue;
        }
        if (void* function = ::dlsym(handle, entry)) {
            failure.clear();
            return function;
        }
        failure = QStringLiteral("%1 has no %2").arg(candidate, QString::fromLatin1(entry));
        ::dlclose(handle);
    }
    return nullptr;
}

} // namespace vantorell
