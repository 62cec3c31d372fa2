#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: first the normal build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build (skip it with VANTORELL_SANITIZE_PASS=0).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"

run_suite() {
    local build_dir=$1
    shift
    "$root/scripts/build.sh" "$build_dir" "$@"
    (cd "$build_dir" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600)
}

run_suite "$root/build"
if [ "${VANTORELL_SANITIZE_PASS:-1}" != "0" ]; then
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    run_suite "$root/build-sanitize" -DVANTORELL_SANITIZE=ON -DVANTORELL_BUILD_BENCH=OFF
fi
