#pragma once

#include <QPaintEvent>

#include <cstdio>
#include <utility>

// `Window` that prints the line "ready" once it has first been painted, which the test that started
// the helper program waits for before it acts on the window.
template <typename Window> class ReadyWhenPainted : public Window {
public:
    using Window::Window;

protected:
    void paintEvent(QPaintEvent* event) override {
        Window::paintEvent(event);
        if (std::exchange(sent_, true))
            return;
        std::printf("ready\n");
        std::fflush(stdout);
    }

private:
    bool sent_ = false;
};
