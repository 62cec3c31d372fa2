#pragma once

namespace vantorell {

// The entry point: makes the application object, runs its event loop and returns its exit code.
// SIGINT and SIGTERM end the loop cleanly.
class VantorellApp {
public:
    static int run(int argc, char** argv);
};

} // namespace vantorell
