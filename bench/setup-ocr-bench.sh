#!/usr/bin/env bash
# Installs the peer of bench/ocr_bench: Debian's tesseract command line, which reads the same
# English data as the application. Only the benchmark needs it. Idempotent.
set -euo pipefail

if command -v tesseract >/dev/null 2>&1; then
    exit 0
fi
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends tesseract-ocr >/dev/null
