# shellcheck shell=bash
# Sourced by the tests of the tools and scripts: a check that does not hold says so with `fail` and the
# test goes on to the next; `finish` ends the test, failed when any check did.
#   fail WHAT...            one failure, said on standard error
#   finish NAME SUMMARY     exits 1 with the count of failures, or prints SUMMARY
#   certificate DIR NAME    a self-signed code-signing pair, DIR/NAME_key.pem and DIR/NAME_cert.pem
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

finish() {
  [ "$failures" = 0 ] || { echo "$1: $failures failure(s)" >&2; exit 1; }
  echo "$1: $2"
}

certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj "/CN=Telemaintenance $2" \
    -keyout "$1/$2_key.pem" -out "$1/$2_cert.pem" 2>/dev/null
}
