#!/usr/bin/env bash
# Cross-builds every Windows program and test into build-windows/ with
# mingw-w64 and runs the tests under Wine, in a Wine prefix of the build's own.
# Then writes the pictures and dialog-state snapshots of the flow's seven
# stages in three languages into build-windows/screenshots/ and, when
# OSKIVA_LINUX_SNAPSHOTS names the Linux screenshot program's folder, compares
# the snapshots with those.
# Usage: scripts/build-windows.sh [extra cmake arguments...]
# OSKIVA_WINDOWS_BUILD_DIR chooses another build folder;
# OSKIVA_COMPARE_SNAPSHOTS the Linux oskiva-compare-snapshots (default
# build/tools/oskiva-compare-snapshots).
set -euo pipefail
cd "$(dirname "$0")/.."
# The compiler with posix threads (std::thread needs them), windres, Wine;
# an X server for the windows and fonts with Japanese and Chinese glyphs.
scripts/deps.sh g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 fonts-wine xvfb fonts-noto-cjk

build=${OSKIVA_WINDOWS_BUILD_DIR:-build-windows}
jobs=$(nproc)
mkdir -p "$build"
build=$(cd "$build" && pwd)
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
wine=/usr/lib/wine/wine64

# The windows of the tests (and of every Wine process of the build) go to an
# Xvfb of the script's own, on the first free display, inside one Wine
# virtual desktop set in the prefix's registry: every process that ctest
# starts lands there without a wrapper, with the frames and captions that
# bare Xvfb (no window manager) would not draw.
xvfb_pid=""
stop_all() {
  wineserver -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap stop_all EXIT
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$display_file")"
rm -f "$display_file"

# Wine's first process starts its services, which inherit the caller's output
# pipes: a persistent wineserver and one process run before the build keep
# them from holding a test (or the build's test discovery) open. The server
# is stopped however the script ends.
start_wine() {
  wineserver -p </dev/null >/dev/null 2>&1
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
}
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true
start_wine

# The prefix's desktop and fonts: Wine's own fonts in the Windows font folder
# (else Tahoma falls back to a font without the window-frame symbols), the
# Japanese and Chinese dialog faces replaced by the Noto CJK fonts, and the
# virtual desktop. Read when Wine starts, so Wine is started again.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
cp -n /usr/share/wine/fonts/*.ttf "$fonts/" 2>/dev/null || true
settings="$build/wine-settings.reg"
cat >"$settings" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1280x800"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"MS UI Gothic"="Noto Sans CJK JP"
"SimSun"="Noto Sans CJK SC"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]
"MS Shell Dlg"="Tahoma"
"MS Shell Dlg 2"="Tahoma"
REG
"$wine" regedit /S "Z:${settings//\//\\}" </dev/null >/dev/null 2>&1
# Bold Tahoma (captions, the bold status texts) has no fonts linked for the
# glyphs it lacks, unlike the regular face: Japanese and Chinese would show
# as boxes. It gets the Noto CJK fonts, as the regular face gets them.
"$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v 'Tahoma Bold' \
  /t REG_MULTI_SZ /f /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK JP\0NotoSansCJK-Regular.ttc,Noto Sans CJK SC\0MSGOTHIC.TTC,MS UI Gothic\0SIMSUN.TTC,SimSun' \
  </dev/null >/dev/null 2>&1
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
start_wine

cmake -S . -B "$build" -G Ninja -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw64.cmake" "$@" >/dev/null
# Wine now and then fails to start a process: it ends at once with no
# output at all. The build runs each test program once under Wine to list its
# tests, so a build step that fails gets one more try (a real compile or link
# error fails twice), and every failing test gets one more run; the Linux
# stages run the same steps without a second chance.
cmake --build "$build" -j "$jobs" || {
  echo "build-windows: a build step failed; trying the failed steps once more" >&2
  cmake --build "$build" -j "$jobs"
}
(cd "$build" && ctest -j "$jobs" --output-on-failure --repeat until-pass:2)

# The screenshot program in the virtual desktop, one run per language, each
# with the dialog font that Windows of that language gives "MS Shell Dlg"
# (MS UI Gothic, SimSun: the Noto CJK fonts here): the licence's rich edit
# control draws with its own font alone, without linked fonts. A process
# reads the mapping when it starts. 21 pictures and 21 snapshots (7 stages x
# 3 languages), else the stage fails.
shots="$build/screenshots"
rm -rf "$shots"
dialog_font() {
  for name in "MS Shell Dlg" "MS Shell Dlg 2"; do
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "$name" /d "$1" /f \
      </dev/null >/dev/null 2>&1
  done
}
for run in "en:Tahoma" "ja:MS UI Gothic" "zh-CN:SimSun"; do
  dialog_font "${run#*:}"
  "$wine" "$build/programs/screenshots/oskiva-fw-updater-screenshots.exe" "Z:${shots//\//\\}" "${run%%:*}" </dev/null ||
    { dialog_font Tahoma; exit 1; }
done
dialog_font Tahoma
expected=21
pictures=$(find "$shots" -name '*.png' | wc -l)
snapshots=$(find "$shots" -name '*.txt' | wc -l)
if [ "$pictures" -ne "$expected" ] || [ "$snapshots" -ne "$expected" ]; then
  echo "screenshots: $pictures pictures and $snapshots snapshots in $shots, $expected of each expected" >&2
  exit 1
fi
if [ -n "${OSKIVA_LINUX_SNAPSHOTS:-}" ]; then
  "${OSKIVA_COMPARE_SNAPSHOTS:-build/tools/oskiva-compare-snapshots}" "$OSKIVA_LINUX_SNAPSHOTS" "$shots"
fi
