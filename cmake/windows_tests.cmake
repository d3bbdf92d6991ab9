# Windows tests: one executable per area, each one CTest test run under Wine
# (every Wine process costs about a second, so cases are not split into separate processes).
enable_testing()
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Helper programs the tests start (for example the stand-in winvnc.exe).
file(GLOB helper_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/helpers/*.cpp)
foreach(src IN LISTS helper_sources)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE telemaint_win)
    target_compile_options(${name} PRIVATE ${warnings})
    target_link_options(${name} PRIVATE -municode)
endforeach()

add_library(win_test_support STATIC ${CMAKE_SOURCE_DIR}/tests/win/support/test_support.cpp)
target_include_directories(win_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/win/support)
target_link_libraries(win_test_support PUBLIC telemaint_win gtest)

file(GLOB win_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*_test.cpp)
foreach(src IN LISTS win_tests)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE win_test_support gtest_main)
    target_compile_options(${name} PRIVATE ${warnings})
    add_test(NAME win.${name} COMMAND ${name})
    set_tests_properties(win.${name} PROPERTIES
        ENVIRONMENT "TELEMAINT_BUILD_DIR=${CMAKE_BINARY_DIR};TELEMAINT_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        TIMEOUT 600 LABELS windows)
endforeach()

# End-to-end tests: the real program under Xvfb, driven by a script.
file(GLOB e2e_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/test_*.py)
foreach(src IN LISTS e2e_tests)
    get_filename_component(name ${src} NAME_WE)
    add_test(NAME e2e.${name} COMMAND python3 ${src})
    set_tests_properties(e2e.${name} PROPERTIES
        ENVIRONMENT "TELEMAINT_BUILD_DIR=${CMAKE_BINARY_DIR};TELEMAINT_SOURCE_DIR=${CMAKE_SOURCE_DIR};PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/e2e"
        TIMEOUT 900 LABELS e2e RUN_SERIAL TRUE)
endforeach()
