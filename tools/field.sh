# shellcheck shell=bash
# The releases already running in the shops, and what the installed program of each makes of an update, for
# tools/release.sh (before it signs a release) and tools/check_published.sh (what is served). A release is a
# folder that tools/release.sh wrote: its version in maint/maint.ini, the keys it pins in vendor_certs.pem,
# the lowest version it installs in BUILD-INFO ("lowest update version: 2.3"; none in a release without it).
# Sourced after tools/host_tool.sh, by scripts that define release_data (tools/release_data.py).
#
#   field_releases DIR OLDEST EXCEPT  the releases in DIR but the folder EXCEPT, one a line
#                                     "VERSION<TAB>FOLDER", by version; with OLDEST (the oldest release still
#                                     in use), only those not below it, by the program's order of versions
#   field_pins_key FOLDER CERT        status 0 when FOLDER's release pins the public key of the certificate
#                                     CERT (PEM)
#   field_refusal FOLDER ANNOUNCED PINNED
#                                     what FOLDER's installed program shows when the update address announces
#                                     ANNOUNCED with a file signed by a key it pins (PINNED 1) or not (0),
#                                     judged in its own order (the same version, the floor, the signer):
#                                     status 0 when it installs it; 1 and its line when it refuses it; 3 and
#                                     its line ("Version à jour") when it runs that version already
# On a tool that cannot be built, each says why on standard error and returns 2.

field_tools() {
  [ -n "${field_version_checker:-}" ] && return
  field_version_checker=$(host_tool check_version) || return 2
  field_version_reader=$(host_tool read_version_file) || return 2
  field_line=$(host_tool update_line) || return 2
}

field_releases() {
  local dir=$1 oldest=$2 except=$3 folder found status
  field_tools || return 2
  [ -d "$dir" ] || return 0
  for folder in "$dir"/*/; do
    folder=${folder%/}
    if [ ! -f "$folder/SHA256SUMS" ] || [ ! -f "$folder/vendor_certs.pem" ] || [ ! -f "$folder/maint/maint.ini" ]; then
      continue
    fi
    [ -z "$except" ] || [ ! -e "$except" ] || [ "$(cd "$folder" && pwd -P)" != "$(cd "$except" && pwd -P)" ] ||
      continue
    found=$("$field_version_reader" "$folder/maint/maint.ini" 2>/dev/null) || continue
    [ -n "$found" ] || continue
    if [ -n "$oldest" ]; then
      status=0
      "$field_version_checker" --floor "$oldest" "$found" >/dev/null 2>&1 || status=$?
      [ "$status" = 0 ] || continue
    fi
    printf '%s\t%s\n' "$found" "$folder"
  done | sort -t$'\t' -k1,1V
}

field_floor() {
  sed -n 's/^lowest update version: \([0-9.]*\)$/\1/p' "$1/BUILD-INFO" 2>/dev/null | head -1
}

field_pins_key() {
  local folder=$1 cert=$2 key pinned split
  key=$(openssl x509 -in "$cert" -noout -pubkey 2>/dev/null) || return 1
  split=$(mktemp -d "${TMPDIR:-/tmp}/telemaint-field.XXXXXX")
  release_data split-certificates "$folder/vendor_certs.pem" "$split"
  for pinned in "$split"/*.pem; do
    [ -f "$pinned" ] || continue
    if [ "$(openssl x509 -in "$pinned" -noout -pubkey 2>/dev/null)" = "$key" ]; then
      rm -rf "$split"
      return 0
    fi
  done
  rm -rf "$split"
  return 1
}

field_refusal() {
  local folder=$1 announced=$2 pinned=$3 installed floor line
  field_tools || return 2
  installed=$("$field_version_reader" "$folder/maint/maint.ini" 2>/dev/null) || installed=""
  # The program compares the announced version with the installed one as text.
  if [ "$announced" = "$installed" ]; then
    "$field_line" up-to-date
    return 3
  fi
  floor=$(field_floor "$folder")
  if [ -n "$floor" ]; then
    # Its line when it refuses; nothing when it takes the version, or when that is no version number.
    line=$("$field_version_checker" --floor "$floor" "$announced" 2>/dev/null) && line=""
    if [ -n "$line" ]; then
      printf '%s\n' "$line"
      return 1
    fi
  fi
  [ "$pinned" = 1 ] && return
  "$field_line" other-publisher
  return 1
}
