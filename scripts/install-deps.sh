#!/usr/bin/env bash
# Installs every Debian 12 package Vantorell needs to build, run and test.
# Idempotent: when everything is present it installs nothing and stays quiet.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev qcoro-qt6-dev qt6-image-formats-plugins
    libgl-dev libxkbcommon-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libxcb1-dev libxcb-shm0-dev libxcb-xtest0-dev libxcb-randr0-dev libxcb-keysyms1-dev
    libxcb-xinput-dev libxcb-composite0-dev libxcb-xfixes0-dev libxcb-shape0-dev libxcb-xkb-dev
    libxcb-icccm4-dev libxcb-ewmh-dev libxcb-image0-dev libxcb-util-dev
    libtesseract-dev tesseract-ocr-eng libzxing-dev
    libimagequant-dev libgif-dev libpng-dev zlib1g-dev
    libavcodec-dev libavformat-dev libavfilter-dev libswscale-dev libswresample-dev libavutil-dev
    libpulse-dev pulseaudio pulseaudio-utils ffmpeg
    fonts-dejavu-core xfonts-base
    xvfb xauth xdotool xclip x11-utils x11-xserver-utils trayer dbus-x11
    openbox xcompmgr xterm rxvt-unicode imagemagick less man-db
    desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
