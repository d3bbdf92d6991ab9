#!/usr/bin/env bash
# Runs bench/startup/start_loop.py under Wine 32 in the root of scripts/win32_root.sh, as the win32-run
# layer's end-to-end tests start programs. Needs root, and the root prepared (scripts/test.sh does it).
#
#   bash bench/startup/win32_start_loop.sh BUILD_DIR COUNT EXE...
#
# BUILD_DIR holds the i686 programs (it is mounted in the root at its own path); each EXE, relative to
# it, is started COUNT times.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
count=$2
shift 2
source "$root/scripts/win32_root.sh"
win32_root_prepare
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  rm -f "$build/xvfb.display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$build/xvfb.display" >/dev/null 2>&1 &
  xvfb=$!
  on_exit "kill $xvfb 2>/dev/null"
  for _ in $(seq 100); do [ -s "$build/xvfb.display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$build/xvfb.display")"
fi
win32_root_enter "$build"
mkdir -p "$build/tmp"
for exe in "$@"; do
  TMPDIR="$build/tmp" TELEMAINT_BUILD_DIR="$build" python3 "$here/start_loop.py" "$build/$exe" "$count" ${TELEMAINT_START_GAPS:-} 9>&-
done
