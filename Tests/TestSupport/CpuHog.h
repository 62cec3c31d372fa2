#pragma once

#include <QProcess>
#include <QProcessEnvironment>

#include <memory>
#include <vector>

namespace vantorell::testing {

// A busy loop on every core for the life of this object: a machine as loaded as users' machines
// get while another program builds.
class CpuHog {
public:
    explicit CpuHog(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~CpuHog();
    CpuHog(const CpuHog&) = delete;
    CpuHog& operator=(const CpuHog&) = delete;

    bool isRunning() const;

private:
    std::vector<std::unique_ptr<QProcess>> loops_;
};

} // namespace vantorell::testing
