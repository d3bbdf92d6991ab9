# The product's version is read by the program's own rule (src/core/version_number.h) through
# tools/check_version.cpp, as tools/release.sh and tools/publish_update.sh read it: no build carries a
# version that installed programs would not take as one when a release announces it.
include(${CMAKE_CURRENT_LIST_DIR}/host_tools.cmake)

# Sets `out_var` to the four numbers of the cache variable `variable` ("2.1" gives 2.1.0.0), read with
# the checker built into `dir`; stops configuring, with the rule, when it holds no version number.
function(telemaint_version_numbers dir variable out_var)
    telemaint_host_tool(check_version ${dir} checker)
    execute_process(COMMAND ${checker} "${${variable}}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE numbers ERROR_VARIABLE rule
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${variable} \"${${variable}}\" must be ${rule}")
    endif()
    set(${out_var} ${numbers} PARENT_SCOPE)
endfunction()

# Stops configuring when the cache variable `floor_var` (the lowest version an update may bring) is set and
# is no version number, or is above the product's own version `version_var`, which would then refuse the
# release it is; both read by the program's own rule and order, with the checker built into `dir`.
function(telemaint_version_floor dir floor_var version_var)
    if("${${floor_var}}" STREQUAL "")
        return()
    endif()
    telemaint_host_tool(check_version ${dir} checker)
    execute_process(COMMAND ${checker} --floor "${${floor_var}}" "${${version_var}}"
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE rule ERROR_STRIP_TRAILING_WHITESPACE)
    if(rc EQUAL 2)
        message(FATAL_ERROR "${floor_var}: ${rule}")
    elseif(NOT rc EQUAL 0)
        message(FATAL_ERROR "${floor_var} \"${${floor_var}}\" is above ${version_var} \"${${version_var}}\": "
                            "the floor is at most the product's own version")
    endif()
endfunction()
