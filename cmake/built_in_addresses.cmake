# The three built-in addresses are judged by the program's own rule (src/core/built_in_address.h)
# through tools/check_address.cpp (cmake/host_tools.cmake builds it: telemaint_host_tool(check_address ...)).
include(${CMAKE_CURRENT_LIST_DIR}/host_tools.cmake)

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
