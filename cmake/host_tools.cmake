# The vendor's tools that run the program's own code (tools/NAME.cpp with sources of src/core), built
# while configuring with the machine's own C++ compiler: in a cross build the configured compiler makes
# Windows programs, which configure cannot run. They are built as tools/host_tool.sh builds them for the
# vendor's scripts, from its lines: one list of sources and one set of flags for both.
include_guard(GLOBAL)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../tools/host_tool.sh telemaint_host_tool_lines
     REGEX "^(host_tool_flags=| *[a-z_]+\\) echo )")

# Sets `out_var` to the path of tools/NAME.cpp built into `dir`, building it unless it is there and newer
# than everything it is built from: its sources, the headers of src/core and tools/host_tool.sh.
function(telemaint_host_tool name dir out_var)
    get_filename_component(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. ABSOLUTE)
    set(flags "")
    set(sources "")
    foreach(line IN LISTS telemaint_host_tool_lines)
        if(line MATCHES "^host_tool_flags=\"([^\"]*)\"$")
            separate_arguments(flags UNIX_COMMAND "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^ *${name}\\) echo ([a-z0-9_/. ]+) ;;$")
            separate_arguments(sources UNIX_COMMAND "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    if(flags STREQUAL "" OR sources STREQUAL "")
        message(FATAL_ERROR "tools/host_tool.sh gives no flags or no sources for ${name} on one line")
    endif()
    list(TRANSFORM sources PREPEND ${root}/)
    list(PREPEND sources ${root}/tools/${name}.cpp)
    file(GLOB headers ${root}/src/core/*.h)

    set(tool ${dir}/${name})
    set(stale FALSE)
    foreach(input IN LISTS sources headers ITEMS ${root}/tools/host_tool.sh)
        if(NOT EXISTS ${tool} OR ${input} IS_NEWER_THAN ${tool})
            set(stale TRUE)
        endif()
    endforeach()
    if(stale)
        find_program(TELEMAINT_HOST_CXX NAMES c++ g++ clang++
                     DOC "The build machine's own C++ compiler, for tools run while configuring")
        if(NOT TELEMAINT_HOST_CXX)
            message(FATAL_ERROR "No C++ compiler for the build machine itself (c++, g++ or clang++): "
                                "configure builds tools/${name}.cpp with it")
        endif()
        file(MAKE_DIRECTORY ${dir})
        execute_process(
            COMMAND ${TELEMAINT_HOST_CXX} ${flags} -I${root}/src ${sources} -o ${tool}.new
            RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "Building tools/${name}.cpp with ${TELEMAINT_HOST_CXX} failed:\n${out}")
        endif()
        file(RENAME ${tool}.new ${tool})
    endif()
    set(${out_var} ${tool} PARENT_SCOPE)
endfunction()
