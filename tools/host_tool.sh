# shellcheck shell=bash
# Builds the vendor's tools that run the program's own code on this machine (tools/NAME.cpp with the
# sources of src/core it needs), for the scripts that source this file:
#
#   host_tool NAME     prints the tool's path, building it first when it is not built yet
#
# Each build lies in build/tools/NAME-<hash of its sources, of the headers of src/core and of the flags>,
# so a change to the program's rules gives a new build. It is built with CXX_FOR_BUILD, or c++: a
# compiler for this machine, not the product's cross-compiler. On failure it says why on standard error and returns 1.
host_tool_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# How each tool is compiled, and the sources of src/core that it is built from besides tools/NAME.cpp.
# Configure builds check_address and check_version the same way (cmake/host_tools.cmake), from these
# lines: keep each on one line.
host_tool_flags="-std=c++20 -O1"
host_tool_sources() {
  case $1 in
    check_address) echo src/core/built_in_address.cpp src/core/http_protocol.cpp src/core/utf.cpp ;;
    check_update_file) echo src/core/pe_version.cpp src/core/update_file.cpp src/core/version_number.cpp src/core/utf.cpp ;;
    check_version) echo src/core/version_number.cpp ;;
    fetch_update_file) echo src/core/http_exchange.cpp src/core/http_protocol.cpp src/core/http_relocations.cpp src/core/transfer_pace.cpp src/core/utf.cpp ;;
    read_version_file) echo src/core/profile_file.cpp src/core/utf.cpp ;;
    update_line) echo ;;
    *) return 1 ;;
  esac
}

host_tool() {
  local name=$1 sources hash tool dir=$host_tool_root/build/tools cxx=${CXX_FOR_BUILD:-c++}
  sources=$(host_tool_sources "$name") || {
    echo "host_tool: no tool \"$name\" (tools/host_tool.sh lists them)" >&2
    return 1
  }
  # shellcheck disable=SC2086 # the list is words
  hash=$(cd "$host_tool_root" && { cat "tools/$name.cpp" $sources src/core/*.h && echo "$host_tool_flags"; } |
    sha256sum | cut -c1-16)
  tool=$dir/$name-$hash
  if [ ! -x "$tool" ]; then
    mkdir -p "$dir"
    # shellcheck disable=SC2086
    (cd "$host_tool_root" && "$cxx" $host_tool_flags -Isrc "tools/$name.cpp" $sources -o "$tool.$$") || {
      rm -f "$tool.$$"
      echo "host_tool: could not build tools/$name.cpp with $cxx (CXX_FOR_BUILD names another compiler)" >&2
      return 1
    }
    mv "$tool.$$" "$tool"
  fi
  echo "$tool"
}
