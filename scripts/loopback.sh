# shellcheck shell=bash
# Sourced by the test scripts: the loopback settings of the Windows test builds.
#   loopback     the win64 build's: port TELEMAINT_HTTP_PORT (and the next one) of 127.0.0.1 for its web
#                servers when that is set; unset, it is empty and the build keeps the win64 preset's
#                addresses (CMakePresets.json), whose port is the default.
#   loopback32   the i686 test build's: the two ports after those, and the support server at 127.0.0.2,
#                so that its tests can run beside the win64 build's (each binds its own addresses).
# shellcheck disable=SC2034 # read by the scripts that source this file
loopback=()
if [ -n "${TELEMAINT_HTTP_PORT:-}" ]; then
  loopback=(-DTELEMAINT_UPDATE_BASE_URL="http://127.0.0.1:$TELEMAINT_HTTP_PORT/maint/"
    -DTELEMAINT_SUPPORT_HOST=127.0.0.1 -DTELEMAINT_VENDOR_SITE_URL="http://127.0.0.1:$TELEMAINT_HTTP_PORT/")
fi
telemaint_port32=$((${TELEMAINT_HTTP_PORT:-18080} + 2))
loopback32=(-DTELEMAINT_UPDATE_BASE_URL="http://127.0.0.1:$telemaint_port32/maint/"
  -DTELEMAINT_SUPPORT_HOST=127.0.0.2 -DTELEMAINT_VENDOR_SITE_URL="http://127.0.0.1:$telemaint_port32/")
