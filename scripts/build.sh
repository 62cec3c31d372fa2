#!/usr/bin/env bash
# Configures and builds Vantorell into a build folder.
# Usage: scripts/build.sh [build-dir] [extra cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$root/build"}
shift || true

options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ "${CI:-}" = "true" ] && options+=(-DVANTORELL_WERROR=ON)

cmake -S "$root" -B "$build_dir" "${options[@]}" "$@" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
