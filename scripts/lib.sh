# Sourced by the scripts: small shell helpers shared by them.

# on_exit CMD: runs CMD when the script ends, however it ends (success, failure under set -e, Ctrl-C).
# Commands add up instead of replacing one another, as a plain `trap ... EXIT` would; they run in the
# reverse order of their registration, so that what was started last is stopped first. A failing
# command does not keep the others from running.
if ! declare -p telemaint_exit_commands >/dev/null 2>&1; then
  telemaint_exit_commands=()
fi

telemaint_run_exit_commands() {
  local i
  for ((i = ${#telemaint_exit_commands[@]} - 1; i >= 0; i--)); do
    eval "${telemaint_exit_commands[i]}" || true
  done
  telemaint_exit_commands=()
}

on_exit() {
  telemaint_exit_commands+=("$1")
  trap telemaint_run_exit_commands EXIT
  # A signal ends the script through `exit`, so that the EXIT trap runs.
  trap 'exit 130' INT
  trap 'exit 143' TERM
}
