# Sourced by the run and test scripts: a virtual display when there is none, one Wine prefix per
# build root, and a persistent wineserver so that each Wine process does not pay start-up again.
# Expects $build (the build root). Leaves DISPLAY, WINEPREFIX, WINEDEBUG exported; on exit ends the
# wineserver of that prefix and the virtual display (adding to the script's own exit commands).
source "$(dirname "${BASH_SOURCE[0]}")/on_exit.sh"
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko install prompts: the program uses neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
# telemaint_virtual_display DIR: a display of its own (Xvfb, its number in DIR/xvfb.display) for the rest
# of the script, DISPLAY exported; the test layers that run side by side each have one.
telemaint_virtual_display() {
  local dir=$1
  mkdir -p "$dir"
  rm -f "$dir/xvfb.display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/xvfb.display" >/dev/null 2>&1 &
  on_exit "kill $! 2>/dev/null"
  for _ in $(seq 100); do [ -s "$dir/xvfb.display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$dir/xvfb.display")"
  # Without it Wine waits two seconds at every hide of a shown window (wm_state.py says why).
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/wm_state.py" >/dev/null 2>"$dir/wm_state.log" &
  on_exit "kill $! 2>/dev/null"
}
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  telemaint_virtual_display "$build"
fi
# The machine's 64-bit Wine (Debian's, built without Wine's preloader) starts each process from a loader
# linked at the fixed address 0x7d000000, and the kernel starts that process's heap at a random place up
# to 1 GB above it. About one start in a thousand, the heap then covers the page that Wine must map at
# the fixed address 0x7ffe0000 (the shared user data), and the process ends at once with status 1 and
# "failed to map the shared user data: c0000018" (measured: a program linked at that address, started
# 2,000 times, put its heap within 1 MB below that page once). With address randomization off the heap
# starts right after the loader, 48 MB below the page: the tests' Wine processes run under this prefix.
wine_fixed_layout=(setarch "$(uname -m)" -R)
# Registered after the display, so that it runs before the display goes: Wine's programs end first.
on_exit 'wineserver -k >/dev/null 2>&1'
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine: preparing prefix $WINEPREFIX"
  "${wine_fixed_layout[@]}" wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi
wineserver -p >/dev/null 2>&1 || true
on_exit "WINEPREFIX=$(printf %q "$WINEPREFIX") wineserver -k >/dev/null 2>&1"
# Wine's own background processes (services.exe, winedevice.exe) start with the first Wine program and
# live as long as the wineserver. Started here, with their output elsewhere, they do not inherit the
# output pipes of the first test, which CTest would otherwise wait on until its timeout.
"${wine_fixed_layout[@]}" wine cmd /c exit >/dev/null 2>&1 </dev/null || true
# A program that crashes meets Wine's debugger, which shows a box and waits for a click: the test would
# hang until CTest's time-out, its box lying over the next tests' windows. In its place a debugger that
# does nothing: the program ends at once, the exception's code its status, and Wine's line naming the
# fault and its address stays in the test's output.
"${wine_fixed_layout[@]}" wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ \
  /d 'cmd /c exit 0 %ld %ld' /f >/dev/null 2>&1 </dev/null || true
