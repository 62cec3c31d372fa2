#pragma once

namespace vantorell {

// The entry point: makes the application object and its delegate, runs the event loop and
// returns its exit code. A launch while a copy already runs on this display brings that copy
// forward and exits. SIGINT and SIGTERM quit as the Quit command does.
class VantorellApp {
public:
    static int run(int argc, char** argv);
};

} // namespace vantorell
