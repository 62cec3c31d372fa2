#pragma once

#include <QPaintEvent>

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

// `Window` that says ready once it has first been painted.
template <typename Window> class ReadyWhenPainted : public Window {
public:
    using Window::Window;

protected:
    void paintEvent(QPaintEvent* event) override {
        Window::paintEvent(event);
        ready_.painted();
    }

private:
    ReadySignal ready_;
};
