#pragma once

namespace vantorell::testing {

// Locks a test suite holds while any of its tests runs: CTest runs no two tests that hold the same
// lock at once (RESOURCE_LOCK). Other tests still run beside them.
namespace locks {
// The machine's cores: held by tests that run a busy loop on every core (CpuHog) and by those that
// time the application against the clock. Two of them side by side would starve each other, and a
// busy loop beside a timing check leaves it nothing to measure.
inline constexpr const char* cores = "cores";
// The whole machine: held by tests that time each frame of the application against the clock with
// a busy loop on every core, where any other test beside them (another application recording, a
// terminal redrawing) would be counted against the application. CTest runs them alone (RUN_SERIAL).
inline constexpr const char* machine = "machine";
} // namespace locks

// Declares that the tests of `suite` (its name as written in TEST_F / TEST_P, without an
// instantiation's prefix) hold `lock`. Returns true, for a static variable to keep.
bool holdLock(const char* suite, const char* lock);

// With --vantorell_list_locks among the arguments, prints "<suite> <lock>" for each declared lock
// and returns true: the test list's build step reads them into CTest's RESOURCE_LOCK.
bool listSuiteLocks(int argc, char** argv);

} // namespace vantorell::testing

// At namespace scope in a test file: every test of `suite` holds `lock` (see locks).
#define VANTORELL_SUITE_LOCK(suite, lock)                                                                    \
    [[maybe_unused]] static const bool vantorellSuiteLock_##suite =                                          \
        ::vantorell::testing::holdLock(#suite, lock)
