#include "Vantorell/App/VantorellApp.h"

int main(int argc, char** argv) {
    return vantorell::VantorellApp::run(argc, argv);
}
