#!/usr/bin/env bash
# Checks that what a web server serves at the update address is a given release, and tells what a shop
# pressing F6 would get from it.
#
#   tools/check_published.sh --update-url URL [--ca-file CA.pem] [--crl-timeout S] [--field DIR]
#                            [--field-since V] RELEASE_FOLDER
#
#   --update-url     the update address the release was built with (http://host[:port]/.../maint/)
#   --ca-file        the root that issued the signing certificate, to verify the signature against
#                    (default: the release's vendor_certs.pem, which suits a certificate of the vendor's
#                    own; as tools/release.sh --ca-file)
#   --crl-timeout    the longest, in seconds (default 60), that each revocation list named by the signing
#                    certificate's chain may take to fetch (as tools/release.sh --crl-timeout): past it, the
#                    signature cannot be checked, and the last line names the address that did not answer
#   --field          the folder of the releases running in the shops, as tools/release.sh wrote them
#                    (default: the folder that holds RELEASE_FOLDER, releases/ say); for each, what its
#                    installed program makes of what is served, judged by its own pinned keys and floor
#   --field-since    the oldest release still running in a shop: earlier ones are left out of the field
#   RELEASE_FOLDER   a folder written by tools/release.sh: SHA256SUMS, vendor_certs.pem, maint/
#
# It fetches URL maint.ini and URL UpdMaint.par as installed programs do, with the program's own request,
# reply parser and reading of relocations (tools/fetch_update_file.cpp, built by tools/host_tool.sh):
# HTTP/1.0 GET, IPv4, http:// only, at most 5 relocations, a body of at most the program's limits
# (TELEMAINT_MAX_VERSION_FILE_BYTES and TELEMAINT_MAX_UPDATE_BYTES, as a release is built), no transfer
# coding, a final status of 2xx, the program's bounds on each wait and on the whole. It compares both with the release's SHA256SUMS, and judges them by the
# program's own rules: the announced version (read by the program's own reader,
# tools/read_version_file.cpp) is the signed file's, the signature holds and its signer's
# public key is one the release pins (vendor_certs.pem), the file is this program.
#
# It reads the caching headers of both files as served (Cache-Control, Expires, Age, Last-Modified) and
# says how long a web cache on the way may keep each: a cache that keeps maint.ini announces the old
# version that long after a release.
#
# Prints one line per problem found, one per release in the field ("release 2.0 (DIR/2.0) takes it",
# "... refuses it: <the line its program shows>"), one per file on caching, then one line with what a shop
# pressing F6 gets (everything a server wrote printed with its control characters escaped):
#   "shops pressing F6 get version 2.1", or "shops pressing F6 get nothing new: <why>", or "cannot tell
#   what shops pressing F6 get: <why>" when the signature cannot be checked here (a certificate whose
#   chain does not end at --ca-file: osslsigncode checks it, where installed programs do not).
# Exit status: 0 when the server serves the release, and installed programs take it, those of every release
# in the field too; 1 when it does not, or when a release in the field refuses it;
# 2 on bad usage or a folder that is not a release.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit 2
}
die() {
  python3 "$root/tools/release_data.py" printable "check_published: $*" >&2
  exit 2
}

url="" ca_file="" release="" crl_timeout=60 field="" field_given=0 field_since=""
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage ;;
    --update-url | --ca-file | --crl-timeout | --field | --field-since)
      [ $# -ge 2 ] || die "$1 needs a value"
      case $1 in
        --update-url) url=$2 ;;
        --ca-file) ca_file=$2 ;;
        --field) field=$2 field_given=1 ;;
        --field-since) field_since=$2 ;;
        *) crl_timeout=$2 ;;
      esac
      shift 2
      ;;
    -*) die "unknown option \"$1\" (tools/check_published.sh --help)" ;;
    *)
      [ -z "$release" ] || die "one release folder only (tools/check_published.sh --help)"
      release=$1
      shift
      ;;
  esac
done
if [ -z "$url" ] || [ -z "$release" ]; then usage; fi
[[ $crl_timeout =~ ^[1-9][0-9]{0,3}$ ]] || die "--crl-timeout $crl_timeout: a number of seconds"

for tool in curl openssl osslsigncode; do
  command -v "$tool" >/dev/null || die "$tool is needed (Debian: apt-get install curl openssl osslsigncode)"
done
command -v python3 >/dev/null || die "python3 is needed (Debian: apt-get install python3)"

work=$(mktemp -d "${TMPDIR:-/tmp}/telemaint-check-published.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The release's data, read by tools/release_data.py: SHA256SUMS, the certificates of a PEM file, the
# caching headers.
release_data() {
  python3 "$root/tools/release_data.py" "$@"
}
# Every line goes out with what a server could have put in it (a reason phrase, an announced version, a
# header) escaped: a terminal must not act on it.
say() {
  release_data printable "$*"
}

# --- the release: its checksums, and the certificates it pins, checked by those checksums
[ -f "$release/SHA256SUMS" ] || die "$release is not a release folder: no SHA256SUMS"
# The hashes it gives for the files checked here, read once.
listed_names=(maint/maint.ini maint/UpdMaint.par vendor_certs.pem)
mapfile -t listed_hashes < <(release_data listed-hash "$release/SHA256SUMS" "${listed_names[@]}")
declare -A listed=()
for i in "${!listed_names[@]}"; do listed[${listed_names[i]}]=${listed_hashes[i]:-}; done
sum_of() { # NAME: the hash SHA256SUMS gives for NAME
  echo "${listed[$1]}"
}
for name in "${listed_names[@]}"; do
  [ -n "$(sum_of "$name")" ] || die "$release/SHA256SUMS names no $name"
done
if [ ! -f "$release/vendor_certs.pem" ] ||
  [ "$(sha256sum <"$release/vendor_certs.pem" | cut -d' ' -f1)" != "$(sum_of vendor_certs.pem)" ]; then
  die "$release/vendor_certs.pem is missing or is not the one SHA256SUMS names"
fi
pins=$release/vendor_certs.pem
anchor=${ca_file:-$pins}
[ -f "$anchor" ] || die "no file $anchor"
# shellcheck source=tools/host_tool.sh
source "$root/tools/host_tool.sh"
# shellcheck source=tools/verify_signature.sh
source "$root/tools/verify_signature.sh"
# shellcheck source=tools/field.sh
source "$root/tools/field.sh"
field_tools || die "could not build the program's version rule and lines (tools/check_version.cpp, tools/update_line.cpp)"
[ "$field_given" = 1 ] || field=$(dirname "$release")
[ -d "$field" ] || die "--field $field: no such folder"
if [ -n "$field_since" ]; then
  problem=$("$field_version_checker" "$field_since" 2>&1) || die "--field-since \"$field_since\": $problem"
fi
address_checker=$(host_tool check_address) || die "could not build tools/check_address.cpp"
if ! problem=$("$address_checker" update-url "$url" 2>&1); then
  die "--$problem"
fi

# The announced version, read by the program's own reader (src/core/profile_file.h, through
# tools/read_version_file.cpp): as Windows' profile functions read it, but whatever the file's encoding (a
# UTF-8 or UTF-16 mark, lines ending in CR LF, LF or CR). It prints the version (empty for "VERSION="),
# or, with status 1, the line installed programs show for a file that holds no VERSION key in its first
# [GLOBAL] section.
version_reader=$(host_tool read_version_file) || die "could not build tools/read_version_file.cpp"

# The release's own version, read from its maint.ini when that is the release's.
release_version=""
if [ -f "$release/maint/maint.ini" ] &&
  [ "$(sha256sum <"$release/maint/maint.ini" | cut -d' ' -f1)" = "$(sum_of maint/maint.ini)" ]; then
  release_version=$("$version_reader" "$release/maint/maint.ini") || release_version=""
fi

problems=0
problem() {
  say "check_published: $*"
  problems=$((problems + 1))
}

# --- the fetches, as the program makes them, with its own code (tools/fetch_update_file.cpp: its request,
# its reply parser, its relocations, its bounds)
cap_of() { # VARIABLE: its default in CMakeLists.txt, which a release is built with
  sed -n "s/^set($1 \([0-9]*\) CACHE.*/\1/p" "$root/CMakeLists.txt"
}
declare -A cap=([maint.ini]=$(cap_of TELEMAINT_MAX_VERSION_FILE_BYTES) [UpdMaint.par]=$(cap_of TELEMAINT_MAX_UPDATE_BYTES))
check_seconds=$(cap_of TELEMAINT_UPDATE_CHECK_SECONDS)
if [ -z "${cap[maint.ini]}" ] || [ -z "${cap[UpdMaint.par]}" ] || [ -z "$check_seconds" ]; then
  die "CMakeLists.txt gives no default for TELEMAINT_MAX_VERSION_FILE_BYTES, TELEMAINT_MAX_UPDATE_BYTES or TELEMAINT_UPDATE_CHECK_SECONDS"
fi
fetcher=$(host_tool fetch_update_file) || die "could not build tools/fetch_update_file.cpp"
declare -A fetch_failure=()
fetch() { # NAME: fetches URL NAME into $work/NAME; on failure, fetch_failure[NAME] says why
  local name=$1 line rc=0 detail
  line=$("$fetcher" "$url$name" "${cap[$name]}" "$check_seconds" "$work/$name" 2>"$work/$name.err") || rc=$?
  detail=$(head -1 "$work/$name.err")
  case $rc in
    0) ;;
    1)
      if [ -z "$detail" ]; then
        fetch_failure[$name]="the server answers ${line#Erreur : } (installed programs show \"$line\")"
      else
        fetch_failure[$name]="$detail (installed programs show \"$line\")"
      fi
      ;;
    *) die "fetching $url$name: ${detail:-tools/fetch_update_file.cpp failed}" ;;
  esac
}
fetch maint.ini
fetch UpdMaint.par

# --- the caching headers, as a cache on the way reads them: curl's GET over HTTP/1.0, relocations followed,
# the last reply's head kept
cache_lines=()
declare -A version_file_longest=([maint.ini]=300)
for name in maint.ini UpdMaint.par; do
  [ -z "${fetch_failure[$name]:-}" ] || continue
  if curl -s -0 -L --max-redirs 5 --max-time 60 -o /dev/null -D "$work/$name.head" "$url$name"; then
    # maint.ini is what tells the shops of a release: the advice when caches keep it over 5 minutes.
    longest=()
    [ -z "${version_file_longest[$name]:-}" ] || longest=("${version_file_longest[$name]}")
    cache_lines+=("$(release_data cache-lifetime "$name" "$work/$name.head" ${longest[@]+"${longest[@]}"})")
  else
    cache_lines+=("$name: its caching headers could not be read")
  fi
done

# --- against the release
for name in maint.ini UpdMaint.par; do
  if [ -n "${fetch_failure[$name]:-}" ]; then
    problem "$url$name: ${fetch_failure[$name]}"
  elif [ "$(sha256sum <"$work/$name" | cut -d' ' -f1)" != "$(sum_of "maint/$name")" ]; then
    problem "$url$name is not the release's maint/$name (its SHA256 differs from SHA256SUMS)"
  fi
done

# --- by the program's rules, in the order it applies them (src/update/update_check.cpp)
split_certs() { # PEM DIR: each certificate of PEM into DIR/N.pem
  release_data split-certificates "$1" "$2"
}

# Why installed programs that pin the certificates of PINS refuse the signature of FILE, as "KIND<TAB>why"
# (nothing when they take it): KIND is the name of the line they show (not-signed, other-publisher,
# bad-signature; tools/update_line.cpp), or unknown when it cannot be told here. The signature must hold over
# the intact file, and its signer's public key must be one of the pinned certificates'. osslsigncode finds
# the signer; -require-leaf-hash makes sure that the certificate with the pinned key is the one that signed.
signature_refusal() {
  local pins=$1 file=$2 cert key hash found=0 status
  rm -f "$work/signature.pem"
  if ! osslsigncode extract-signature -pem -in "$file" -out "$work/signature.pem" >/dev/null 2>&1; then
    printf 'not-signed\tit is not signed\n'
    return
  fi
  rm -rf "$work/pinned" "$work/signers"
  split_certs "$pins" "$work/pinned"
  local pinned_keys=()
  for cert in "$work"/pinned/*.pem; do
    pinned_keys+=("$(openssl x509 -in "$cert" -noout -pubkey 2>/dev/null)")
  done
  openssl pkcs7 -in "$work/signature.pem" -print_certs -out "$work/carried.pem" 2>/dev/null || true
  split_certs "$work/carried.pem" "$work/signers"
  for cert in "$work"/signers/*.pem; do
    [ -f "$cert" ] || continue
    key=$(openssl x509 -in "$cert" -noout -pubkey 2>/dev/null) || continue
    for pinned in "${pinned_keys[@]}"; do
      [ "$key" = "$pinned" ] || continue
      found=1
      hash=$(openssl x509 -in "$cert" -outform DER | sha256sum | cut -d' ' -f1)
      status=0
      verify_signature "$work" "$crl_timeout" -CAfile "$anchor" -require-leaf-hash "sha256:$hash" -in "$file" ||
        status=$?
      case $status in
        0) return ;;
        3)
          printf 'unknown\tthe signature of UpdMaint.par could not be checked: %s\n' "$(cat "$work/verify.problem")"
          return
          ;;
      esac
    done
  done
  if [ "$found" = 0 ]; then
    printf 'other-publisher\tit is signed by a key that the release does not pin (vendor_certs.pem)\n'
  else
    status=0
    verify_signature "$work" "$crl_timeout" -CAfile "$anchor" -in "$file" || status=$?
    if [ "$status" = 3 ]; then
      printf 'unknown\tthe signature of UpdMaint.par could not be checked: %s\n' "$(cat "$work/verify.problem")"
    elif grep -q MISMATCH "$work/verify.log"; then
      printf 'bad-signature\tthe file was changed after it was signed (digest MISMATCH)\n'
    else
      # osslsigncode verifies the certificate's chain before the signature, where installed programs look
      # at the signer's key alone: the signature is then not known to be good or bad.
      printf 'unknown\t%s\n' "the signature of UpdMaint.par could not be checked against $anchor ($(grep -m1 -iE \
        'verify error|error:|failed' "$work/verify.log" | sed 's/.*Verify error: //; s/[[:space:]]\+/ /g; s/^ //'));\
 a certificate bought from a certification authority needs its root: --ca-file"
    fi
  fi
}

update_checker=$(host_tool check_update_file) || die "could not build tools/check_update_file.cpp"
# What installed programs of the release make of UpdMaint.par once they have fetched it: its signature
# against the release's pins (signature_kind, signature_why), then its identity and version
# (identity_why: the program's own words, empty when it takes it).
judged=0 signature_kind="" signature_why="" identity_why=""
judge_file() {
  local signature
  signature=$(signature_refusal "$pins" "$work/UpdMaint.par")
  signature_kind=${signature%%$'\t'*} signature_why=${signature#*$'\t'}
  local status=0
  identity_why=$("$update_checker" --refusal "$work/UpdMaint.par" "$announced") || status=$?
  [ "$status" -le 1 ] || die "judging ${url}UpdMaint.par: tools/check_update_file.cpp failed"
  judged=1
}
# The line installed programs show for a signature of KIND, and why.
signature_line() { # KIND WHY
  echo "\"$("$field_line" "$1")\" ($2)"
}

get="" nothing="" unknown=""
if [ -n "${fetch_failure[maint.ini]:-}" ]; then
  nothing="maint.ini: ${fetch_failure[maint.ini]}"
else
  read_status=0
  announced=$("$version_reader" "$work/maint.ini") || read_status=$?
  [ "$read_status" -le 1 ] || die "reading ${url}maint.ini: tools/read_version_file.cpp failed"
  if [ "$read_status" = 1 ]; then
    nothing="maint.ini holds no version: no VERSION key in its first [GLOBAL] section (installed programs show \"$announced\")"
  elif [ -z "$announced" ]; then
    nothing="maint.ini announces no version (installed programs say \"$("$field_line" up-to-date)\")"
  elif [ -n "${fetch_failure[UpdMaint.par]:-}" ]; then
    nothing="maint.ini announces $announced, but UpdMaint.par: ${fetch_failure[UpdMaint.par]}"
  else
    judge_file
    if [ -n "$signature_kind" ] && [ "$signature_kind" != unknown ]; then
      nothing="maint.ini announces $announced, but installed programs refuse UpdMaint.par: $(signature_line "$signature_kind" "$signature_why")"
    elif [ -n "$identity_why" ]; then
      nothing="maint.ini announces $announced, but installed programs refuse UpdMaint.par: \"$identity_why\""
    elif [ -n "$signature_kind" ]; then
      unknown=$signature_why
    else
      get=$announced
    fi
  fi
fi
# The line below tells it.
[ -z "$nothing$unknown" ] || problems=$((problems + 1))

# --- the releases in the field: what the installed program of each makes of what is served, in its own
# order (the same version, its floor, then the file: its signature against its own pins, its identity)
field_refusing=()
if [ "$judged" = 1 ]; then
  mapfile -t in_field < <(field_releases "$field" "$field_since" "$release")
  for entry in ${in_field[@]+"${in_field[@]}"}; do
    earlier=${entry#*$'\t'} earlier_version=${entry%%$'\t'*}
    kind=$signature_kind why=$signature_why
    # Only the pins differ from one release to another: the file is signed or not, changed or not, for all.
    if [ -z "$kind" ] || [ "$kind" = other-publisher ]; then
      signature=$(signature_refusal "$earlier/vendor_certs.pem" "$work/UpdMaint.par")
      kind=${signature%%$'\t'*} why=${signature#*$'\t'}
      why=${why/the release does not pin/release $earlier_version does not pin}
    fi
    pinned=1
    [ "$kind" != other-publisher ] || pinned=0
    status=0
    line=$(field_refusal "$earlier" "$announced" "$pinned") || status=$?
    name="release $earlier_version ($earlier)"
    case $status in
      3) say "$name runs it already: \"$line\"" ;;
      1)
        field_refusing+=("$earlier_version")
        if [ "$pinned" = 0 ]; then
          say "$name refuses it: $(signature_line "$kind" "$why")"
        else
          say "$name refuses it: \"$line\" (it installs no version below $(field_floor "$earlier"))"
        fi
        ;;
      0)
        if [ "$kind" = unknown ]; then
          say "$name: cannot tell: $why"
        elif [ -n "$kind" ]; then
          field_refusing+=("$earlier_version")
          say "$name refuses it: $(signature_line "$kind" "$why")"
        elif [ -n "$identity_why" ]; then
          field_refusing+=("$earlier_version")
          say "$name refuses it: \"$identity_why\""
        else
          say "$name takes it"
        fi
        ;;
      *) die "the releases in $field could not be judged" ;;
    esac
  done
fi

# Escaped already by release_data.py.
for line in ${cache_lines[@]+"${cache_lines[@]}"}; do printf 'caching: %s\n' "$line"; done

refusing=""
[ ${#field_refusing[@]} -eq 0 ] || refusing="; shops still running ${field_refusing[*]} refuse it (above)"
if [ -n "$unknown" ]; then
  say "cannot tell what shops pressing F6 get: $unknown"
elif [ -n "$get" ]; then
  if [ "$problems" = 0 ]; then
    say "shops pressing F6 get version $get$refusing"
  elif [ "$get" = "$release_version" ]; then
    # Another maint.ini that announces the same version (its lines end otherwise, say).
    say "shops pressing F6 get version $get, the release's, though what is served is not byte for byte the release$refusing"
  else
    say "shops pressing F6 get version $get, which is not the release in $release${release_version:+ ($release_version)}$refusing"
  fi
else
  say "shops pressing F6 get nothing new: $nothing"
fi
[ "$problems" = 0 ] && [ ${#field_refusing[@]} -eq 0 ]
