# Wine 32 for the tests of the 32-bit product, in an isolated Debian 12 root of its own.
#
# This machine's kernel runs no 32-bit code and its Debian Wine has no WoW64 mode, so the 32-bit
# programs of Wine run through qemu's user-mode i386 emulator, registered with binfmt_misc for the
# length of a run. Wine 32 cannot live beside the machine's own 64-bit Wine, hence the separate root.
#
# Sourced by scripts/test.sh; needs root (debootstrap, chroot, mount, binfmt_misc) and scripts/on_exit.sh.
#
#   win32_root_prepare   makes the root once per machine, in a cache folder outside the clone, and
#                        skips that when a previous run finished it (the stamp file is written last)
#   win32_root_enter DIR...
#                        for the rest of the run: the emulator registered, /proc, /sys, /dev, the X
#                        server's socket folder and each DIR mounted at the same paths inside the root,
#                        a 32-bit Wine prefix, its wineserver started; all undone when the script ends
#                        (on_exit), failed or not. Exports TELEMAINT_WIN32_ROOT, TELEMAINT_WIN32_PREFIX
#                        and TELEMAINT_WINE (the command that runs a Windows program in the root:
#                        scripts/win32_wine.sh).
#
# TELEMAINT_CACHE chooses the cache folder (default /var/cache/telemaintenance). The Debian mirror is
# the one this machine's apt sources name for bookworm (TELEMAINT_DEBIAN_MIRROR overrides it).
# The cache is locked while a run uses it, so that runs from two clones on one machine take turns.

telemaint_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$telemaint_scripts/on_exit.sh"

telemaint_cache=${TELEMAINT_CACHE:-/var/cache/telemaintenance}
telemaint_win32_root=$telemaint_cache/win32-root
telemaint_win32_stamp=$telemaint_cache/win32-root.ready
telemaint_qemu=$telemaint_cache/qemu-user
# The prefix, as seen inside the root.
telemaint_win32_prefix=/var/lib/telemaintenance/wineprefix32
telemaint_binfmt_name=telemaint-i386
telemaint_win32_packages=(wine wine32:i386 wine64 fonts-wine fonts-liberation)
# What the stamp holds: a root made by another recipe is made again.
telemaint_win32_recipe="bookworm minbase; ${telemaint_win32_packages[*]}; qemu-user from bookworm-backports; 2"

# The lock is held on file descriptor 9 until the script ends. Daemons started by the run are given
# the descriptor closed (9>&-), so that none of them keeps the cache locked after the run.
telemaint_win32_lock() {
  [ -n "${telemaint_win32_locked:-}" ] && return
  mkdir -p "$telemaint_cache"
  exec 9>"$telemaint_cache/lock"
  if ! flock -n 9; then
    echo "win32 root: waiting for another run that uses $telemaint_cache"
    flock 9
  fi
  telemaint_win32_locked=1
}

# Runs a command inside the root with a plain environment.
telemaint_in_root() {
  chroot "$telemaint_win32_root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

# Unmounts whatever is still mounted inside the root, deepest first: the mounts of a run that was
# killed before its clean-up. Nothing may be removed from the root while anything is mounted in it.
telemaint_win32_sweep_mounts() {
  local m
  for m in $(awk -v r="$telemaint_win32_root/" 'index($2, r) == 1 { print $2 }' /proc/mounts | sort -r); do
    umount -l "$m" 2>/dev/null || true
  done
}

# The bookworm mirror and suites of this machine's apt sources (one-line and deb822 files), as
# "URI SUITE" lines for the suites bookworm, bookworm-updates and bookworm-security.
telemaint_debian_sources() {
  python3 - /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources <<'EOF'
import sys, os
wanted = {"bookworm", "bookworm-updates", "bookworm-security"}
seen = []
def add(types, uris, suites):
    if "deb" in types:
        for u in uris:
            for s in suites:
                if s in wanted and (u, s) not in seen:
                    seen.append((u, s))
for path in sys.argv[1:]:
    if not os.path.isfile(path):
        continue
    text = open(path, encoding="utf-8", errors="replace").read()
    if path.endswith(".sources"):
        for stanza in text.split("\n\n"):
            fields, key = {}, None
            for line in stanza.splitlines():
                if line.startswith("#") or not line.strip():
                    continue
                if line[0].isspace() and key:
                    fields[key] += " " + line.strip()
                elif ":" in line:
                    key, value = line.split(":", 1)
                    key = key.strip().lower()
                    fields[key] = value.strip()
            if fields.get("enabled", "yes").lower() == "no":
                continue
            add(fields.get("types", "").split(), fields.get("uris", "").split(), fields.get("suites", "").split())
    else:
        for line in text.splitlines():
            line = line.split("#", 1)[0]
            if "[" in line:  # options: deb [signed-by=...] URI SUITE COMPONENTS
                head, _, rest = line.partition("[")
                line = head + " " + rest.partition("]")[2]
            words = line.split()
            if len(words) >= 3:
                add([words[0]], [words[1]], [words[2]])
for u, s in seen:
    print(u, s)
EOF
}

telemaint_win32_build_root() {
  local root=$telemaint_win32_root t0 mirror sources
  t0=$SECONDS
  sources=$(telemaint_debian_sources)
  mirror=${TELEMAINT_DEBIAN_MIRROR:-$(awk '$2 == "bookworm" { print $1; exit }' <<<"$sources")}
  if [ -z "$mirror" ]; then
    echo "win32 root: this machine's apt sources name no mirror for bookworm (set TELEMAINT_DEBIAN_MIRROR)" >&2
    return 1
  fi
  [ -n "${TELEMAINT_DEBIAN_MIRROR:-}" ] && sources="$mirror bookworm"

  telemaint_win32_sweep_mounts
  rm -rf --one-file-system "$root" "$telemaint_qemu" "$telemaint_qemu.all"
  echo "win32 root: debootstrap --variant=minbase bookworm from $mirror into $root"
  if ! debootstrap --variant=minbase --arch=amd64 bookworm "$root" "$mirror" >"$telemaint_cache/debootstrap.log" 2>&1; then
    tail -20 "$telemaint_cache/debootstrap.log" >&2
    return 1
  fi
  echo "win32 root: debootstrap took $((SECONDS - t0)) s"

  # The machine's own sources for the suites of the release, and the backports suite for the emulator,
  # inside the root only.
  : >"$root/etc/apt/sources.list"
  {
    while read -r uri suite; do
      printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\n\n' "$uri" "$suite"
    done <<<"$sources"
  } >"$root/etc/apt/sources.list.d/debian.sources"
  printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\n' "$mirror" \
    >"$root/etc/apt/sources.list.d/backports.sources"
  # No service of a package starts inside the root.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  cp /etc/hosts /etc/resolv.conf "$root/etc/"

  telemaint_win32_mount_system
  local t1=$SECONDS
  telemaint_in_root apt-get update -qq
  # The emulator: qemu-user 10 of the backports suite, unpacked outside the root (the kernel opens it
  # when it is registered, so nothing of it is needed inside). Bookworm's own qemu 7.2 works too, but
  # spends close to a minute starting each 32-bit Wine process.
  rm -f "$root"/tmp/qemu-user_*.deb
  telemaint_in_root sh -c 'cd /tmp && apt-get download -qq qemu-user/bookworm-backports'
  # Of its emulators, the i386 one is kept: the program, the wrapper that names the P mode, its entry.
  dpkg -x "$root"/tmp/qemu-user_*.deb "$telemaint_qemu.all"
  rm -f "$root"/tmp/qemu-user_*.deb
  local f
  for f in usr/bin/qemu-i386 usr/libexec/qemu-binfmt/i386-binfmt-P usr/share/qemu/binfmt.d/qemu-i386.conf; do
    mkdir -p "$(dirname "$telemaint_qemu/$f")"
    mv "$telemaint_qemu.all/$f" "$telemaint_qemu/$f"
  done
  rm -rf "$telemaint_qemu.all"

  telemaint_in_root dpkg --add-architecture i386
  telemaint_in_root apt-get update -qq
  echo "win32 root: installing ${telemaint_win32_packages[*]}"
  telemaint_in_root apt-get install -y -qq --no-install-recommends "${telemaint_win32_packages[@]}" \
    >"$telemaint_cache/packages.log" 2>&1 || { tail -20 "$telemaint_cache/packages.log" >&2; return 1; }
  telemaint_in_root apt-get clean
  echo "win32 root: packages took $((SECONDS - t1)) s"
}

telemaint_win32_mount_system() {
  [ -n "${telemaint_win32_system_mounted:-}" ] && return
  local d
  for d in proc sys dev; do
    mount --rbind "/$d" "$telemaint_win32_root/$d"
    mount --make-rslave "$telemaint_win32_root/$d"
    on_exit "umount -R $(printf %q "$telemaint_win32_root/$d") || umount -R -l $(printf %q "$telemaint_win32_root/$d")"
  done
  telemaint_win32_system_mounted=1
}

win32_root_prepare() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "win32 root: needs root (debootstrap, chroot, mount, binfmt_misc)" >&2
    return 1
  fi
  telemaint_win32_lock
  if [ -f "$telemaint_win32_stamp" ] && [ "$(cat "$telemaint_win32_stamp")" = "$telemaint_win32_recipe" ]; then
    echo "win32 root: $telemaint_win32_root is ready"
    return
  fi
  local t0=$SECONDS
  rm -f "$telemaint_win32_stamp"
  telemaint_win32_build_root
  printf '%s\n' "$telemaint_win32_recipe" >"$telemaint_win32_stamp"
  echo "win32 root: made in $((SECONDS - t0)) s, $(du -sh --one-file-system "$telemaint_win32_root" | cut -f1)"
}

# win32_root_prepare while the script goes on with other work (the first time, it mostly waits for
# the mirror); win32_root_wait_prepared waits for it and shows what it printed.
win32_root_prepare_in_background() {
  telemaint_win32_prepare_log=$(mktemp)
  # A process group of its own (job control on for the start), so that a script that ends early ends
  # the whole of it, debootstrap and apt included.
  set -m
  (
    # The clean-up of this subshell is its own: its mounts, none of the script's.
    telemaint_exit_commands=()
    win32_root_prepare
  ) >"$telemaint_win32_prepare_log" 2>&1 &
  telemaint_win32_prepare_pid=$!
  set +m
  on_exit "kill -- -$telemaint_win32_prepare_pid 2>/dev/null; wait $telemaint_win32_prepare_pid 2>/dev/null; rm -f $(printf %q "$telemaint_win32_prepare_log")"
}

win32_root_wait_prepared() {
  local status=0
  wait "$telemaint_win32_prepare_pid" || status=$?
  cat "$telemaint_win32_prepare_log"
  return "$status"
}

# The emulator's i386 entry, with the magic and mask of the emulator's own (32-bit little-endian ELF
# executables and shared objects for the i386 machine) under a name of ours. F opens the emulator now,
# so that nothing of it is needed inside the root; P hands the program's own argv[0] on (the emulator
# knows that mode by the name of the wrapper, *-binfmt-P); O lets it read a program that is executable
# but not readable.
telemaint_binfmt_register() {
  local dir=/proc/sys/fs/binfmt_misc emulator=$telemaint_qemu/usr/libexec/qemu-binfmt/i386-binfmt-P magic mask
  IFS=: read -r _ _ _ _ magic mask _ <"$telemaint_qemu/usr/share/qemu/binfmt.d/qemu-i386.conf"
  if [ ! -e "$dir/register" ]; then
    mount -t binfmt_misc binfmt_misc "$dir"
    on_exit "umount $dir"
  fi
  # A registration left behind by a killed run is replaced.
  if [ -e "$dir/$telemaint_binfmt_name" ]; then echo -1 >"$dir/$telemaint_binfmt_name"; fi
  printf '%s' ":$telemaint_binfmt_name:M::$magic:$mask:$emulator:OPF" >"$dir/register"
  on_exit "if [ -e $dir/$telemaint_binfmt_name ]; then echo -1 >$dir/$telemaint_binfmt_name; fi"
}

# The processes of this run inside the root (those that `wineserver -k` does not end, or ends slowly:
# an emulated Wine process that caught a signal of the run's end may never go by itself), so that the
# mounts can go after them.
telemaint_win32_processes() {
  find /proc -mindepth 2 -maxdepth 2 -name root -lname "$telemaint_win32_root" 2>/dev/null | cut -d/ -f3
}

telemaint_win32_end_processes() {
  local pids i
  for i in $(seq 60); do
    pids=$(telemaint_win32_processes)
    [ -z "$pids" ] && return
    [ "$i" = 25 ] && kill -KILL $pids 2>/dev/null
    sleep 0.2
  done
  echo "win32 root: processes still running inside the root: $pids" >&2
}

telemaint_win32_bind() {
  local from=$1 to=$telemaint_win32_root$1
  mkdir -p "$to"
  mount --bind "$from" "$to"
  on_exit "umount $(printf %q "$to") || umount -l $(printf %q "$to")"
}

win32_root_enter() {
  local root=$telemaint_win32_root dir t0=$SECONDS
  telemaint_win32_lock
  # Mounts that this run did not make are a killed run's.
  [ -n "${telemaint_win32_system_mounted:-}" ] || telemaint_win32_sweep_mounts
  telemaint_binfmt_register
  telemaint_win32_mount_system
  cp /etc/hosts /etc/resolv.conf "$root/etc/"
  if [ -d /tmp/.X11-unix ]; then telemaint_win32_bind /tmp/.X11-unix; fi
  for dir in "$@"; do
    telemaint_win32_bind "$dir"
  done

  export TELEMAINT_WIN32_ROOT=$root
  export TELEMAINT_WIN32_PREFIX=$telemaint_win32_prefix
  export TELEMAINT_WINE=$telemaint_scripts/win32_wine.sh
  # Wine's processes end before the mounts go (on_exit runs the last registered first).
  on_exit "$(printf %q "$TELEMAINT_WINE") --server -k 2>/dev/null; telemaint_win32_end_processes"
  local prefix=$root$telemaint_win32_prefix
  if [ ! -f "$prefix/.telemaint-ready" ]; then
    echo "win32 root: preparing the 32-bit Wine prefix $telemaint_win32_prefix"
    rm -rf --one-file-system "$prefix"
    mkdir -p "$prefix"
    "$TELEMAINT_WINE" --server -k >/dev/null 2>&1 9>&- || true
    "$TELEMAINT_WINE" wineboot -i >/dev/null 2>&1 9>&- || true
    "$TELEMAINT_WINE" --server -w 9>&-
    [ -f "$prefix/system.reg" ] || { echo "win32 root: wineboot made no prefix" >&2; return 1; }
    touch "$prefix/.telemaint-ready"
    echo "win32 root: prefix made in $((SECONDS - t0)) s, $(du -sh "$prefix" | cut -f1)"
  fi
  # One wineserver for the run (a killed run's is ended first).
  "$TELEMAINT_WINE" --server -k >/dev/null 2>&1 9>&- || true
  "$TELEMAINT_WINE" --server -p 9>&-
  # Wine's background processes start now, with their output elsewhere (see wine_env.sh).
  "$TELEMAINT_WINE" cmd /c exit >/dev/null 2>&1 </dev/null 9>&- || true
  # A crash ends the program at once rather than in Wine's debugger box (see wine_env.sh).
  "$TELEMAINT_WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ \
    /d 'cmd /c exit 0 %ld %ld' /f >/dev/null 2>&1 </dev/null 9>&- || true
  echo "win32 root: entered in $((SECONDS - t0)) s"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case "${1:-}" in
  prepare) win32_root_prepare ;;
  *)
    echo "usage: bash scripts/win32_root.sh prepare   (scripts/test.sh sources this file)" >&2
    exit 2
    ;;
  esac
fi
