# GoogleTest, built from its sources the same way for every build: the host's and the cross-compiled
# Windows ones (no prebuilt library fits a MinGW build). Debian ships the sources in /usr/src/googletest
# (package googletest, which libgtest-dev brings); TELEMAINT_GOOGLETEST_DIR names another copy.
# The sources belong to the build machine, not to the target's root, hence NO_CMAKE_FIND_ROOT_PATH.
find_path(TELEMAINT_GOOGLETEST_DIR
    NAMES googletest/include/gtest/gtest.h
    PATHS /usr/src/googletest /usr/local/src/googletest
    NO_CMAKE_FIND_ROOT_PATH
    DOC "GoogleTest's source folder (the one that holds googletest/ and its CMakeLists.txt)")
if(NOT TELEMAINT_GOOGLETEST_DIR OR NOT EXISTS ${TELEMAINT_GOOGLETEST_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources were not found: install Debian's googletest package "
                        "(scripts/setup.sh does) or pass -DTELEMAINT_GOOGLETEST_DIR=<its source folder>")
endif()
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${TELEMAINT_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Someone else's code: a new compiler's warning in it is not ours to fix.
foreach(target gtest gtest_main)
    set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
endforeach()
# The product's compiler (MinGW-w64's Windows threads model, GCC 12), with which the i686 tests are built,
# has no std::mutex nor std::condition_variable, on which GoogleTest builds its Notification: there it
# takes one made of a Windows event (tests/support/gtest_notification.h).
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#include <mutex>\nint main() { std::mutex m; m.lock(); m.unlock(); }"
                          TELEMAINT_HAS_STD_MUTEX)
if(NOT TELEMAINT_HAS_STD_MUTEX)
    target_compile_options(gtest PUBLIC -include ${CMAKE_SOURCE_DIR}/tests/support/gtest_notification.h)
endif()
