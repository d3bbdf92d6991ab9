# Sourced by the scripts that set things up for the length of a run (a virtual display, a wineserver,
# mounts, an emulator registration). Each of them hands its clean-up to on_exit instead of setting the
# EXIT trap itself, which would drop the clean-up of the others.
#
#   on_exit COMMAND...   runs COMMAND (one shell command line, evaluated then) when the script ends,
#                        failed or not; the last one registered runs first, so that things are taken
#                        down in the reverse order of their setting up. A failing clean-up command does
#                        not stop the ones after it.
if ! declare -F on_exit >/dev/null; then
  telemaint_exit_commands=()

  telemaint_run_exit_commands() {
    local status=$? i
    set +e
    for ((i = ${#telemaint_exit_commands[@]} - 1; i >= 0; i--)); do
      eval "${telemaint_exit_commands[i]}"
    done
    telemaint_exit_commands=()
    return "$status"
  }

  on_exit() {
    telemaint_exit_commands+=("$*")
    trap telemaint_run_exit_commands EXIT
    # An interrupted run ends through exit, so that the clean-up runs then too.
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
  }
fi
