# The three built-in addresses are judged by the program's own rule (src/core/built_in_address.h)
# through tools/check_address.cpp, built here with the machine's own C++ compiler: in a cross build the
# configured compiler makes Windows programs, which configure cannot run.

# Its sources are those that tools/host_tool.sh lists for the vendor's scripts: one list for both.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../tools/host_tool.sh telemaint_address_line
     REGEX "^ *check_address\\) echo ")
if(NOT telemaint_address_line MATCHES "^ *check_address\\) echo ([a-z0-9_/. ]+)")
    message(FATAL_ERROR "tools/host_tool.sh lists no sources for check_address on one line")
endif()
separate_arguments(telemaint_address_list UNIX_COMMAND "${CMAKE_MATCH_1}")
set(telemaint_address_sources ${CMAKE_CURRENT_LIST_DIR}/../tools/check_address.cpp)
foreach(src IN LISTS telemaint_address_list)
    list(APPEND telemaint_address_sources ${CMAKE_CURRENT_LIST_DIR}/../${src})
endforeach()

# Sets `out_var` to the checker's path, building it into `dir` unless it is there and newer than every
# source it is built from.
function(telemaint_address_checker dir out_var)
    set(checker ${dir}/check_address)
    set(stale FALSE)
    foreach(src IN LISTS telemaint_address_sources)
        if(NOT EXISTS ${checker} OR ${src} IS_NEWER_THAN ${checker})
            set(stale TRUE)
        endif()
    endforeach()
    if(stale)
        find_program(TELEMAINT_HOST_CXX NAMES c++ g++ clang++
                     DOC "The build machine's own C++ compiler, for tools run while configuring")
        if(NOT TELEMAINT_HOST_CXX)
            message(FATAL_ERROR "No C++ compiler for the build machine itself (c++, g++ or clang++): "
                                "configure builds tools/check_address.cpp with it")
        endif()
        file(MAKE_DIRECTORY ${dir})
        get_filename_component(source_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src ABSOLUTE)
        execute_process(
            COMMAND ${TELEMAINT_HOST_CXX} -std=c++20 -I${source_dir} ${telemaint_address_sources}
                    -o ${checker}.new
            RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "Building tools/check_address.cpp with ${TELEMAINT_HOST_CXX} failed:\n${out}")
        endif()
        file(RENAME ${checker}.new ${checker})
    endif()
    set(${out_var} ${checker} PARENT_SCOPE)
endfunction()

# Sets `out_var` to why `value` does not suit `kind` (update-url, site-url, support-host), or to
# nothing when it does. The value goes to the checker as one argument, whatever it holds (a ";" too).
function(telemaint_address_problem checker kind value out_var)
    execute_process(COMMAND ${checker} ${kind} "${value}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out
                    ERROR_STRIP_TRAILING_WHITESPACE)
    if(rc EQUAL 0)
        set(${out_var} "" PARENT_SCOPE)
    elseif(out STREQUAL "")
        set(${out_var} "check_address ${kind}: ${rc}" PARENT_SCOPE)
    else()
        set(${out_var} "${out}" PARENT_SCOPE)
    endif()
endfunction()

# Stops configuring, with the reason, when the cache variable `variable` does not suit `kind`.
function(telemaint_require_address checker variable kind)
    telemaint_address_problem(${checker} ${kind} "${${variable}}" problem)
    if(NOT problem STREQUAL "")
        message(FATAL_ERROR "${variable}: ${problem}")
    endif()
endfunction()
