#!/usr/bin/env bash
# Builds the program (the x86_64 build: this machine runs no 32-bit code) and starts it under Wine from
# build/demo/. With a usable display the program stays up until you close it. Without one, it runs on a
# virtual display: the script waits for the window, writes build/demo/screenshot.png, prints that path
# and ends the program.
# TELEMAINT_BUILD_ROOT chooses the build folder (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TELEMAINT_BUILD_ROOT:-$root/build}
bash "$root/scripts/setup.sh"

# With a display of our own the run is unattended; decide before wine_env.sh starts a virtual one.
headless=1
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  headless=0
fi

echo "run: building the x86_64 Windows configuration in $build/win64"
cmake --preset win64 -S "$root" -B "$build/win64" >/dev/null
targets=(Telemaintenance)
# The stand-in for the remote-control server, so that activation has a winvnc.exe to start.
[ -f "$root/tests/helpers/winvnc_standin.cpp" ] && targets+=(winvnc_standin)
cmake --build "$build/win64" -j2 --target "${targets[@]}"

demo="$build/demo"
mkdir -p "$demo"
cp "$build/win64/Telemaintenance.exe" "$demo/"
if [ -f "$build/win64/winvnc_standin.exe" ]; then
  cp "$build/win64/winvnc_standin.exe" "$demo/winvnc.exe"
  echo "run: $demo/winvnc.exe is a STAND-IN for the real remote-control server (a test program that records its command line)"
fi

source "$root/scripts/wine_env.sh"
cd "$demo"
if [ "$headless" = 0 ]; then
  echo "run: starting $demo/Telemaintenance.exe under Wine on $DISPLAY"
  exec wine ./Telemaintenance.exe
fi

echo "run: no display; starting the program on the virtual display $DISPLAY"
wine ./Telemaintenance.exe &
program=$!
window=""
for _ in $(seq 150); do
  for w in $(xdotool search --onlyvisible --class Telemaintenance.exe 2>/dev/null); do
    # The 1x1 application window that names the taskbar button is not the one to wait for.
    width=$(xdotool getwindowgeometry --shell "$w" | sed -n 's/^WIDTH=//p')
    [ "${width:-0}" -gt 1 ] && window=$w
  done
  [ -n "$window" ] && break
  kill -0 "$program" 2>/dev/null || { echo "run: the program ended before showing its window"; exit 1; }
  sleep 0.2
done
[ -n "$window" ] || { echo "run: the window did not appear"; kill "$program" 2>/dev/null; exit 1; }
sleep 1 # the first paint
import -window "$window" "$demo/screenshot.png"
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
echo "run: screenshot of the window: $demo/screenshot.png"
