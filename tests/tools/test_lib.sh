# shellcheck shell=bash
# Sourced by the tests of the tools and scripts: a check that does not hold says so with `fail` and the
# test goes on to the next; `finish` ends the test, failed when any check did.
#   fail WHAT...            one failure, said on standard error
#   finish NAME SUMMARY     exits 1 with the count of failures, or prints SUMMARY
#   certificate DIR NAME    a self-signed code-signing pair, DIR/NAME_key.pem and DIR/NAME_cert.pem
#   test_work NAME          the test's temporary folder, work (named after NAME, as finish names the test):
#                           when the test ends, interrupted too, the servers it started are ended and the
#                           folder removed
#   test_server PID         a server the test started itself, ended with the others
#   timestamp_server MODE ARGS...
#                           starts tests/fixtures/timestamp_server.py MODE ARGS... on the loopback (answer
#                           CONFIG [FOLDER], or silent: it takes each connection and never answers) and puts
#                           its address in server_url, http://127.0.0.1:PORT/; the test ends when it does
#                           not start
test_lib_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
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

test_name="" test_servers=()
test_work() {
  test_name=$1
  work=$(mktemp -d "${TMPDIR:-/tmp}/telemaint-${1//[ _]/-}.XXXXXX")
  trap test_clean_up EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

test_clean_up() {
  local pid
  for pid in ${test_servers[@]+"${test_servers[@]}"}; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}

test_server() {
  test_servers+=("$1")
}

timestamp_server() {
  local i
  rm -f "$work/port"
  python3 "$test_lib_root/tests/fixtures/timestamp_server.py" "$work/port" "$@" </dev/null >/dev/null &
  test_server $!
  for ((i = 0; i < 100; i++)); do
    [ -s "$work/port" ] && break
    sleep 0.1
  done
  [ -s "$work/port" ] || { echo "$test_name: the time-stamp server ($1) did not start" >&2; exit 1; }
  # shellcheck disable=SC2034 # for the test that sources this file
  server_url=http://127.0.0.1:$(cat "$work/port")/
}
