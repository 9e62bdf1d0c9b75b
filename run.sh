#!/usr/bin/env bash
# Installs what is missing, builds in build/, and runs the utility end to end
# against the simulated device: the embedded firmware package, a whole update
# from the terminal, and the desktop application (on the display when there is
# one, otherwise through every stage under Qt's offscreen platform, with
# screenshots in three languages).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh fonts-noto-cjk

cmake -S . -B build -G Ninja -Wno-dev >/dev/null
cmake --build build -j "$(nproc)"

echo "== the embedded firmware package"
build/tools/fwtool/oskiva-fwtool package

echo
echo "== oskiva-fwtool: a whole update of a simulated device"
build/tools/fwtool/oskiva-fwtool --simulate update

echo
echo "== the desktop application"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  build/programs/demo/oskiva-fw-updater-demo
else
  XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)} QT_QPA_PLATFORM=offscreen \
    build/programs/screenshots/oskiva-fw-updater-screenshots build/screenshots
fi
