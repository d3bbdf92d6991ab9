#!/usr/bin/env bash
# Installs the Debian packages that building and testing need. Idempotent: quick when all are there.
# Never wine32 and never the i386 architecture on this machine itself: this kernel runs no 32-bit code,
# and with wine32 present `wine` fails with "Exec format error". Wine 32 lives in an isolated Debian root
# of its own instead, made with debootstrap and run through a user-mode emulator (scripts/win32_root.sh).
set -euo pipefail
packages=(
  cmake ninja-build g++ libgtest-dev
  g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-posix mingw-w64 binutils-mingw-w64-i686
  wine wine64 fonts-wine fonts-liberation
  xvfb xdotool imagemagick x11-utils
  osslsigncode openssl nginx curl softhsm2 opensc libengine-pkcs11-openssl
  python3 python3-pil python3-xlib clang libclang-rt-14-dev clang-tidy
  debootstrap
  gcovr
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
