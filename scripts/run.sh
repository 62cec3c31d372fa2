#!/usr/bin/env bash
# Installs what is needed, builds, and starts Vantorell.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DVANTORELL_BUILD_TESTS=OFF -DVANTORELL_BUILD_BENCH=OFF
exec "$root/build/Sources/Vantorell/vantorell" "$@"
