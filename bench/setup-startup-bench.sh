#!/usr/bin/env bash
# Installs the peer the start-up benchmark compares against: the flameshot tray daemon from
# Debian. Idempotent.
set -euo pipefail

dpkg-query -W -f='${Status}' flameshot 2>/dev/null | grep -q "install ok installed" && exit 0
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends flameshot >/dev/null
