#!/usr/bin/env bash
# tools/verify_signature.sh on small signed programs whose certificates name revocation lists on the
# loopback: a list that is served is fetched and used (a revoked signer fails), and a server that takes
# the connection and never answers, for the signer's list or for the time-stamp authority's, ends the
# verification within its bound, naming the address.
set -euo pipefail
# shellcheck source=tests/tools/test_lib.sh
source "$(dirname "$0")/test_lib.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tools/verify_signature.sh"
test_work "verify_signature test"

# A root that issues the signers' certificates and their revocation list, served on the loopback.
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Test root" -keyout "$work/root_key.pem" \
  -out "$work/root.pem" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
timestamp_server silent
silent=$server_url
mkdir -p "$work/lists"
timestamp_server answer - "$work/lists"
lists=$server_url

# issued NAME CDP [EXTRA]: NAME_key.pem and NAME.pem, issued by the root, naming the list at CDP
serial=0
issued() {
  serial=$((serial + 1))
  openssl req -new -newkey rsa:2048 -nodes -subj "/CN=Test $1" -keyout "$work/$1_key.pem" -out "$work/$1.csr" \
    2>/dev/null
  printf 'basicConstraints=CA:FALSE\ncrlDistributionPoints=URI:%s\n%s' "$2" "${3:-}" >"$work/$1.ext"
  openssl x509 -req -in "$work/$1.csr" -CA "$work/root.pem" -CAkey "$work/root_key.pem" -set_serial "$serial" \
    -days 3650 -extfile "$work/$1.ext" -out "$work/$1.pem" 2>/dev/null
}
issued good "${lists}good.crl"
issued revoked "${lists}revoked.crl"
issued unserved "${lists}absent.crl"
issued stalled "${silent}signer.crl"
# The time-stamp authority's signing certificate names the silent list: only the time stamp's check waits.
issued tsa "${silent}tsa.crl" $'keyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n'
echo 01 >"$work/tsa_serial"
printf '%s\n' "[ tsa ]" "default_tsa = t" "[ t ]" "serial = $work/tsa_serial" "signer_cert = $work/tsa.pem" \
  "signer_key = $work/tsa_key.pem" "certs = $work/root.pem" "signer_digest = sha256" \
  "default_policy = 1.2.3.4.1" "digests = sha256" "ess_cert_id_alg = sha256" >"$work/tsa.cnf"
timestamp_server answer "$work/tsa.cnf"
tsa_url=$server_url

# The revocation list: the revoked signer's certificate in it.
mkdir -p "$work/ca"
: >"$work/ca/index.txt"
echo 01 >"$work/ca/crlnumber"
printf '%s\n' "[ ca ]" "default_ca = c" "[ c ]" "database = $work/ca/index.txt" "crlnumber = $work/ca/crlnumber" \
  "default_md = sha256" "default_crl_days = 30" >"$work/ca.cnf"
openssl ca -config "$work/ca.cnf" -cert "$work/root.pem" -keyfile "$work/root_key.pem" -revoke "$work/revoked.pem" \
  2>/dev/null
openssl ca -config "$work/ca.cnf" -cert "$work/root.pem" -keyfile "$work/root_key.pem" -gencrl -out "$work/crl.pem" \
  2>/dev/null
openssl crl -in "$work/crl.pem" -outform DER -out "$work/lists/good.crl"
cp "$work/lists/good.crl" "$work/lists/revoked.crl"

echo 'int main(void) { return 0; }' >"$work/program.c"
i686-w64-mingw32-gcc -Os -s "$work/program.c" -o "$work/program.exe"
signed() { # NAME [ARGS...]: NAME.exe, the program signed by NAME's certificate
  local name=$1
  shift
  osslsigncode sign -certs "$work/$name.pem" -key "$work/${name}_key.pem" -h sha256 "$@" -in "$work/program.exe" \
    -out "$work/$name.exe" >/dev/null
}
for name in good revoked unserved stalled; do signed "$name"; done
osslsigncode sign -certs "$work/good.pem" -key "$work/good_key.pem" -h sha256 -ts "$tsa_url" \
  -in "$work/program.exe" -out "$work/timestamped.exe" >/dev/null

# Each case: the file, the status expected, a pattern of verify.problem (status 3) or of verify.log.
cases=(
  "a signer whose list is served|good.exe|0|^Signature CRL verification: ok"
  "a revoked signer|revoked.exe|1|certificate revoked"
  "a list the server does not have|unserved.exe|3|^the revocation list ${lists}absent.crl could not be fetched .*404"
  "a silent server for the signer's list|stalled.exe|3|^the revocation list ${silent}signer.crl did not answer within 2 seconds$"
  "a silent server for the time-stamp authority's list|timestamped.exe|3|^the revocation list ${silent}tsa.crl did not answer within 2 seconds$"
)
mkdir -p "$work/verify"
for entry in "${cases[@]}"; do
  IFS='|' read -r what file status pattern <<<"$entry"
  start=$SECONDS got=0
  verify_signature "$work/verify" 2 -CAfile "$work/root.pem" -TSA-CAfile "$work/root.pem" -in "$work/$file" || got=$?
  said=$work/verify/verify.log
  [ "$got" != 3 ] || said=$work/verify/verify.problem
  if [ "$got" != "$status" ]; then
    fail "$what: status $got, not $status: $(cat "$said")"
  elif ! grep -qE -e "$pattern" "$said"; then
    fail "$what: /$pattern/ not in: $(cat "$said")"
  elif [ $((SECONDS - start)) -gt 8 ]; then
    fail "$what: $((SECONDS - start)) s for a bound of 2 s"
  else
    echo "as expected: $what: status $got after $((SECONDS - start)) s: $(grep -m1 -E -e "$pattern" "$said")"
  fi
done

finish "verify_signature test" "each revocation list fetched within its bound, used, or named when it did not come"
