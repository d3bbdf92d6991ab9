#!/usr/bin/env bash
# Shows the whole program under Wine, its update included. It builds the program (the x86_64 build: this
# machine runs no 32-bit code) with a loopback update address in build/demo-win64, and the next version
# of it in build/demo-win64-update, signed with the first build's development certificate and published
# with tools/publish_update.sh into build/demo-www/maint/, which a web server of the script's own serves
# on 127.0.0.1. The program starts from build/demo/, with maint.ini saying its own version: F6 finds the
# next version, installs it and asks to be started again.
# With a usable display the program stays up until you close it; when it has installed the update, the
# new version starts, and stays up until you close it. Without a display, it runs on a virtual one: the
# script waits for the window, writes build/demo/screenshot.png, prints that path and ends the program;
# with TELEMAINT_DEMO_F6=1 it first presses F6, writes build/demo/update.png (the box that asks to start
# the program again), answers it, starts the new version and writes build/demo/updated.png.
# However it ends, it leaves no Wine server, web server or virtual display of its own behind.
# TELEMAINT_BUILD_ROOT chooses the build folder (default build/); TELEMAINT_DEMO_PORT the web server's
# port on 127.0.0.1 (default 18088), built into the demo's program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TELEMAINT_BUILD_ROOT:-$root/build}
port=${TELEMAINT_DEMO_PORT:-18088}
press_f6=${TELEMAINT_DEMO_F6:-0}
if ! [[ $port =~ ^[1-9][0-9]{0,4}$ ]] || [ "$port" -gt 65535 ]; then
  echo "run: TELEMAINT_DEMO_PORT \"$port\" is no port"
  exit 1
fi
bash "$root/scripts/setup.sh"
source "$root/scripts/on_exit.sh"

# With a display of our own the run is unattended; decide before wine_env.sh starts a virtual one.
headless=1
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  headless=0
fi

# --- the program, and the next version of it signed with the same development key
loopback=(-DTELEMAINT_UPDATE_BASE_URL="http://127.0.0.1:$port/maint/" -DTELEMAINT_VENDOR_SITE_URL="http://127.0.0.1:$port/")
echo "run: building the x86_64 Windows configuration in $build/demo-win64"
# The project's own version (-U: whatever an earlier configure left).
cmake --preset win64 -S "$root" -B "$build/demo-win64" -U TELEMAINT_VERSION "${loopback[@]}" >/dev/null
targets=(Telemaintenance)
# The stand-in for the remote-control server, so that activation has a winvnc.exe to start.
[ -f "$root/tests/helpers/winvnc_standin.cpp" ] && targets+=(winvnc_standin)
cmake --build "$build/demo-win64" -j2 --target "${targets[@]}"
version=$(sed -n 's/^TELEMAINT_VERSION:STRING=//p' "$build/demo-win64/CMakeCache.txt")
IFS=. read -ra parts <<<"$version"
parts[-1]=$((parts[-1] + 1))
next=$(IFS=.; echo "${parts[*]}")
devcert=$build/demo-win64/devcert
echo "run: building version $next in $build/demo-win64-update, signed with $devcert/vendor_key.pem"
cmake --preset win64 -S "$root" -B "$build/demo-win64-update" -DTELEMAINT_VERSION="$next" \
  -DTELEMAINT_VENDOR_CERT="$devcert/vendor_cert.pem" -DTELEMAINT_BUILD_TESTS=OFF "${loopback[@]}" >/dev/null
cmake --build "$build/demo-win64-update" -j2 --target Telemaintenance
www=$build/demo-www
rm -rf "$www"
"$root/tools/publish_update.sh" --cert "$devcert/vendor_cert.pem" --key "$devcert/vendor_key.pem" \
  "$build/demo-win64-update/Telemaintenance.exe" "$next" "$www/maint" >/dev/null

# --- the application folder: the program at its own version (an earlier run may have updated it)
demo="$build/demo"
mkdir -p "$demo"
rm -f "$demo/Telemaintenance.exe1" "$demo/UpdMaint.par" "$demo/maintUpd.ini" "$demo"/*.png
cp "$build/demo-win64/Telemaintenance.exe" "$demo/"
printf '[GLOBAL]\r\nVERSION=%s\r\n' "$version" >"$demo/maint.ini"
if [ -f "$build/demo-win64/winvnc_standin.exe" ]; then
  cp "$build/demo-win64/winvnc_standin.exe" "$demo/winvnc.exe"
  echo "run: $demo/winvnc.exe is a STAND-IN for the real remote-control server (a test program that records its command line)"
fi

# --- the update address, served for the length of the run
# It says "Serving HTTP" once it listens: another server already on the port must not pass for it.
python3 -u -m http.server "$port" --bind 127.0.0.1 --directory "$www" >"$demo/http.log" 2>&1 &
server=$!
on_exit "kill $server 2>/dev/null; wait $server 2>/dev/null"
for _ in $(seq 300); do
  grep -q "^Serving HTTP" "$demo/http.log" && break
  kill -0 "$server" 2>/dev/null || {
    echo "run: no web server on 127.0.0.1:$port ($(tail -1 "$demo/http.log")); TELEMAINT_DEMO_PORT chooses another port"
    exit 1
  }
  sleep 0.1
done
grep -q "^Serving HTTP" "$demo/http.log" || { echo "run: the web server did not start: $(tail -1 "$demo/http.log")"; exit 1; }
echo "run: http://127.0.0.1:$port/maint/ serves version $next (F6 installs it)"

source "$root/scripts/wine_env.sh"
cd "$demo"
installed() { sed -n 's/^VERSION=//p' "$demo/maint.ini" | tr -d '\r'; }
if [ "$headless" = 0 ]; then
  # In the background, so that a Ctrl-C or a TERM ends the wait at once and the clean-up ends the
  # program with its Wine server; a program in the foreground would hold them until its window closes.
  attended() {
    "${wine_fixed_layout[@]}" wine ./Telemaintenance.exe &
    wait $! || true
  }
  echo "run: starting $demo/Telemaintenance.exe (version $version) under Wine on $DISPLAY"
  attended
  if [ "$(installed)" = "$next" ]; then
    echo "run: version $next is installed; starting it"
    attended
  fi
  exit 0
fi

# start: the program in the background as $program, its main window as $window.
start() {
  "${wine_fixed_layout[@]}" wine ./Telemaintenance.exe &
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
}
stop() {
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
}

echo "run: no display; starting the program on the virtual display $DISPLAY"
start
import -window "$window" "$demo/screenshot.png"
echo "run: screenshot of the window: $demo/screenshot.png"
if [ "$press_f6" = 1 ]; then
  echo "run: pressing F6"
  xdotool windowfocus "$window" key F6
  box=""
  for _ in $(seq 300); do
    box=$(xdotool search --onlyvisible --name '^Information$' 2>/dev/null | tail -1) && [ -n "$box" ] && break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.2
  done
  import -window root "$demo/update.png"
  if [ -z "$box" ]; then
    stop
    echo "run: F6 installed nothing; the window as it was: $demo/update.png"
    exit 1
  fi
  echo "run: screenshot of the box after F6: $demo/update.png"
  sleep 0.3 # the box's own message loop
  xdotool windowactivate --sync "$box" 2>/dev/null || true
  xdotool windowfocus --sync "$box" key Return
  for _ in $(seq 150); do kill -0 "$program" 2>/dev/null || break; sleep 0.2; done
  stop
  [ "$(installed)" = "$next" ] || { echo "run: after F6, maint.ini says version $(installed), not $next"; exit 1; }
  start
  import -window "$window" "$demo/updated.png"
  echo "run: version $next installed by F6, started again: $demo/updated.png"
fi
stop
