#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the fuzz targets for a
# bounded time, a ThreadSanitizer build of the threaded code, an
# AddressSanitizer + UndefinedBehaviorSanitizer build, the normal build, the
# Windows cross build with its tests under Wine, and Debian's checker on the
# package of the normal build.
set -euo pipefail
cd "$(dirname "$0")"
# The fonts of the three languages (texts are measured against them), an X
# server and a window manager for the window tests, the package's tools.
scripts/deps.sh fonts-noto-cjk xvfb openbox dpkg-dev lintian

jobs=$(nproc)
fuzz_seconds=${OSKIVA_FUZZ_SECONDS:-30}
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$(mktemp -d)
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

configure() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -Wno-dev "$@" >/dev/null
}

echo "== fuzz (clang, ASan+UBSan, ${fuzz_seconds}s per target)"
configure build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DOSKIVA_FUZZ=ON -DOSKIVA_BUILD_UI=OFF
cmake --build build-fuzz -j "$jobs" --target oskiva_fuzz_all
scripts/run-fuzz.sh build-fuzz "$fuzz_seconds"

echo "== ThreadSanitizer: the threaded code below the UI"
configure build-tsan -DOSKIVA_SANITIZE=thread -DOSKIVA_BUILD_UI=OFF
cmake --build build-tsan -j "$jobs"
(cd build-tsan && ctest -L 'devicelib|control|devicesim|hidraw|winhid|fwtool' -j "$jobs" --output-on-failure)

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure build-asan -DOSKIVA_SANITIZE=address,undefined
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest -j "$jobs" --output-on-failure)

echo "== normal build"
configure build
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure)

echo "== Windows: cross build with mingw-w64, every test under Wine, screenshots compared with Linux's"
rm -rf build/screenshots-linux
QT_QPA_PLATFORM=offscreen build/programs/screenshots/oskiva-fw-updater-screenshots build/screenshots-linux >/dev/null
OSKIVA_LINUX_SNAPSHOTS=build/screenshots-linux scripts/build-windows.sh

echo "== the Debian package, as lintian sees it"
rm -f build/*.deb
(cd build && cpack -G DEB >/dev/null)
lintian --fail-on error,warning build/*.deb
