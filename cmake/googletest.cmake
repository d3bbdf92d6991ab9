# GoogleTest, built from the sources Debian ships in /usr/src/googletest (package googletest, which
# libgtest-dev brings), the same way for every build: the host's and the cross-compiled Windows ones.
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
