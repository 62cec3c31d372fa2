#pragma once

#include <cstdio>

// The line a helper program prints once its window has first been painted, which the test that
// started it waits for before it acts on the window.
class ReadySignal {
public:
    void painted() {
        if (sent_)
            return;
        sent_ = true;
        std::printf("ready\n");
        std::fflush(stdout);
    }

private:
    bool sent_ = false;
};
