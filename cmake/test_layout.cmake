# Where a test lives says what it tests: tests/ mirrors the folders of the sources.
#   tests/unit/<layer>/<unit>_test.cpp   tests src/<layer>/<unit>.h and .cpp
#   tests/resources/<name>_test.cpp      tests resources/<name>, a dot as "_" (app.manifest: app_manifest)
#   tests/tools/<name>_test.*            tests tools/<name>.*
# Beside them: tests/support (the Windows tests' shared code), tests/helpers (programs the tests start),
# tests/fuzz, tests/e2e and tests/fixtures. Configuring stops at a test whose unit is not where its path says,
# and at a C++ file outside these places: the globs below would build neither, and so test nothing.

# The file names of FOLDER (its files' names, and those names with their last extension cut off), in OUT.
function(telemaint_unit_names out folder)
    file(GLOB files CONFIGURE_DEPENDS ${folder}/*)
    set(names "")
    foreach(file IN LISTS files)
        get_filename_component(name ${file} NAME)
        get_filename_component(stem ${file} NAME_WLE)
        string(REPLACE "." "_" flat ${name})
        list(APPEND names ${stem} ${flat})
    endforeach()
    set(${out} ${names} PARENT_SCOPE)
endfunction()

# The source that the test at RELATIVE (a path under tests/) names, in OUT; empty when the path names none.
function(telemaint_tested_unit out relative)
    set(${out} "" PARENT_SCOPE)
    if(relative MATCHES "^unit/([a-z_]+)/([a-z0-9_]+)_test\\.cpp$")
        set(folder src/${CMAKE_MATCH_1})
    elseif(relative MATCHES "^(resources|tools)/([a-z0-9_]+)_test\\.[a-z]+$")
        set(folder ${CMAKE_MATCH_1})
    else()
        return()
    endif()
    set(unit ${CMAKE_MATCH_2})
    if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${folder})
        return()
    endif()
    telemaint_unit_names(names ${CMAKE_SOURCE_DIR}/${folder})
    if(unit IN_LIST names)
        set(${out} ${folder}/${unit} PARENT_SCOPE)
    endif()
endfunction()

function(telemaint_check_test_layout)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/*)
    set(wrong "")
    foreach(file IN LISTS files)
        if(file MATCHES "_test\\.[a-z]+$")
            telemaint_tested_unit(unit ${file})
            if(unit STREQUAL "")
                string(APPEND wrong "\n  tests/${file}: no source of that name where its path points")
            endif()
        elseif(file MATCHES "\\.(cpp|h)$" AND NOT file MATCHES "^(support|helpers|fuzz)/")
            string(APPEND wrong "\n  tests/${file}: not a <unit>_test, nor in support, helpers or fuzz")
        endif()
    endforeach()
    if(NOT wrong STREQUAL "")
        message(FATAL_ERROR "tests/ mirrors the sources (cmake/test_layout.cmake); out of place:${wrong}")
    endif()
endfunction()

# The test files of the given folders of tests/unit (core, win, ...) and of tests/resources, in OUT.
function(telemaint_unit_tests out)
    set(tests "")
    foreach(folder IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp)
        list(APPEND tests ${found})
    endforeach()
    set(${out} ${tests} PARENT_SCOPE)
endfunction()

telemaint_check_test_layout()
