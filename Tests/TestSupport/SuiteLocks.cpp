#include "SuiteLocks.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vantorell::testing {

namespace {

std::map<std::string, std::vector<std::string>>& registry() {
    static std::map<std::string, std::vector<std::string>> locks;
    return locks;
}

} // namespace

bool holdLock(const char* suite, const char* lock) {
    registry()[suite].emplace_back(lock);
    return true;
}

bool listSuiteLocks(int argc, char** argv) {
    bool asked = false;
    for (int index = 1; index < argc; ++index)
        asked = asked || std::strcmp(argv[index], "--vantorell_list_locks") == 0;
    if (!asked)
        return false;
    for (const auto& [suite, locks] : registry())
        for (const std::string& lock : locks)
            std::printf("%s %s\n", suite.c_str(), lock.c_str());
    return true;
}

} // namespace vantorell::testing
