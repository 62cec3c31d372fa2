#!/usr/bin/env bash
# Installs the peer the GIF benchmark runs beside our encoder: Debian's ffmpeg, whose two-pass
# palettegen/paletteuse is the usual way to make a good GIF from a screen recording. Only the
# benchmark needs it, so it stays out of the project's own dependency list.
set -euo pipefail

if command -v ffmpeg >/dev/null 2>&1; then
    exit 0
fi
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends ffmpeg >/dev/null
