#include "CpuHog.h"

#include <QThread>

namespace vantorell::testing {

CpuHog::CpuHog(const QProcessEnvironment& environment) {
    for (int core = 0; core < QThread::idealThreadCount(); ++core) {
        auto& loop = loops_.emplace_back(std::make_unique<QProcess>());
        loop->setProcessEnvironment(environment);
        loop->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        loop->waitForStarted(-1);
    }
}

CpuHog::~CpuHog() {
    for (const auto& loop : loops_) {
        loop->kill();
        loop->waitForFinished(10000);
    }
}

bool CpuHog::isRunning() const {
    for (const auto& loop : loops_)
        if (loop->state() != QProcess::Running)
            return false;
    return !loops_.empty();
}

} // namespace vantorell::testing
