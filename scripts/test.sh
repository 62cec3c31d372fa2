#!/usr/bin/env bash
# Installs what is needed, builds everything once (the app, every test and every benchmark) with
# AddressSanitizer + UndefinedBehaviorSanitizer, and runs every test once. The benchmarks are only
# compiled here, so they keep building; figures come from a build without sanitizers (see README).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$root/build-sanitize"}

"$root/scripts/install-deps.sh"

# Line tables and -O1 are all a sanitizer report needs, and they compile much faster than full
# debug information at -O2; the libraries and test programs are compiled in batches of files.
"$root/scripts/build.sh" "$build_dir" -DVANTORELL_SANITIZE=ON -DVANTORELL_BUILD_BENCH=ON \
    -DVANTORELL_QUICK_TEST_BUILD=ON -DVANTORELL_UNITY_BUILD=ON

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
