#!/usr/bin/env bash
# Runs a Windows program under Wine 32 inside the isolated root that scripts/win32_root.sh has entered,
# as `wine` would on this machine: the same arguments, working folder and environment (the build
# folder has the same path inside the root), the program's exit status. The tests name it where they
# would name `wine` (CMAKE_CROSSCOMPILING_EMULATOR, TELEMAINT_WINE).
#
#   win32_wine.sh PROGRAM [ARGS...]     wine PROGRAM ARGS in the root
#   win32_wine.sh --server ARGS...      wineserver ARGS in the root (-p, -k, -w)
set -euo pipefail
root=${TELEMAINT_WIN32_ROOT:?"the win32 root is not entered (scripts/win32_root.sh)"}
prefix=${TELEMAINT_WIN32_PREFIX:?"the win32 root is not entered (scripts/win32_root.sh)"}
tool=wine
if [ "${1:-}" = "--server" ]; then
  tool=wineserver
  shift
fi
# The machine's own Wine settings other than these would point at the 64-bit Wine outside. TMPDIR is
# the tests' own (their files on this side): Debian's Wine puts the wineserver's socket folder under it,
# so a Wine process with another TMPDIR would not find the run's wineserver and start a second one.
exec chroot "$root" /usr/bin/env -u WINELOADER -u WINESERVER -u WINEDLLPATH -u LD_PRELOAD -u LD_LIBRARY_PATH -u TMPDIR \
  PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root WINEPREFIX="$prefix" WINEARCH=win32 \
  WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}" \
  /bin/sh -c 'cd "$1" 2>/dev/null || cd /; shift; exec "$0" "$@"' "$tool" "$PWD" "$@"
