#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vantorell::platform {

// A thread made before it is needed, which runs one job at a time as it is handed one. A thread
// made at the moment it is needed may wait long: while a large library is being loaded (the media
// module, on the first recording), the system loader holds every new thread back.
class StandbyThread {
public:
    StandbyThread();
    // Waits for the running job, if any, and ends the thread.
    ~StandbyThread();
    StandbyThread(const StandbyThread&) = delete;
    StandbyThread& operator=(const StandbyThread&) = delete;

    // Runs `job` on the thread. Call it only while no job runs (after wait()).
    void run(std::function<void()> job);
    // Returns once the job handed over last has ended; at once when there is none.
    void wait();

private:
    void serve();

    std::mutex lock_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool busy_ = false;
    bool ending_ = false;
    // Made last, once everything it reads exists.
    std::thread thread_;
};

} // namespace vantorell::platform
