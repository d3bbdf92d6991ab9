# shellcheck shell=bash
# Sourced by the test scripts: `loopback`, the settings that move the Windows test builds' web servers to
# port TELEMAINT_HTTP_PORT (and the next one) of 127.0.0.1, when it is set. Unset, it is empty and the
# builds keep the loopback addresses of the win64 preset (CMakePresets.json), whose port is the default.
# shellcheck disable=SC2034 # read by the scripts that source this file
loopback=()
if [ -n "${TELEMAINT_HTTP_PORT:-}" ]; then
  loopback=(-DTELEMAINT_UPDATE_BASE_URL="http://127.0.0.1:$TELEMAINT_HTTP_PORT/maint/"
    -DTELEMAINT_SUPPORT_HOST=127.0.0.1 -DTELEMAINT_VENDOR_SITE_URL="http://127.0.0.1:$TELEMAINT_HTTP_PORT/")
fi
