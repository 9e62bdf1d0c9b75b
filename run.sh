#!/usr/bin/env bash
# Installs what is missing, configures and builds the project in build/, and
# runs the most complete user-facing path that exists: for now, the listing of
# the firmware package that the build embedded.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh

cmake -S . -B build -G Ninja -Wno-dev >/dev/null
cmake --build build -j "$(nproc)"

echo "== the embedded firmware package"
build/tools/oskiva-fwpkg
