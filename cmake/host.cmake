# Host build: the platform-free code with its unit tests, under AddressSanitizer and UBSan.
option(TELEMAINT_SANITIZE "Build host code with ASan and UBSan" ON)
if(TELEMAINT_SANITIZE)
    set(san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_compile_options(telemaint_core PUBLIC ${san})
    target_link_options(telemaint_core PUBLIC ${san})
endif()

enable_testing()
include(cmake/googletest.cmake)
# The platform-free code's tests, tests/unit/core/<unit>_test.cpp, in one program (cmake/test_layout.cmake).
include(cmake/test_layout.cmake)
telemaint_unit_tests(host_tests unit/core)
add_executable(host_tests ${host_tests})
target_link_libraries(host_tests PRIVATE telemaint_core gtest_main telemaint_warnings)
# The shipped artwork is checked against its decoder.
target_compile_definitions(host_tests PRIVATE TELEMAINT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
include(GoogleTest)
gtest_discover_tests(host_tests)

# Fuzz targets need clang's libFuzzer; they are built in a separate clang configuration
# (see scripts/test.sh), where CMAKE_CXX_COMPILER_ID is Clang. The platform-free code gets libFuzzer's
# coverage instrumentation too: without it the fuzzer sees only its harness and mutates blind.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(telemaint_core PRIVATE -fsanitize=fuzzer-no-link)
    file(GLOB fuzz_targets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*.cpp)
    foreach(src IN LISTS fuzz_targets)
        get_filename_component(name ${src} NAME_WE)
        add_executable(${name} ${src})
        target_link_libraries(${name} PRIVATE telemaint_core telemaint_warnings)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    endforeach()
endif()

# The tests of the vendor's tools (tests/tools/), each registered here and nowhere else. Those labelled
# "release" are the release layer's (scripts/test.sh): most need what releases need (osslsigncode,
# openssl, a token, web servers of their own) and take minutes. The host layer and the presets' tests run
# the others.

# The check that configure makes of the built-in addresses, on the shared table of addresses.
add_test(NAME check_address
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/check_address_test.sh ${CMAKE_COMMAND} ${CMAKE_SOURCE_DIR}
            ${CMAKE_BINARY_DIR}/check_address_test)

# The check that configure makes of the product's version.
add_test(NAME check_version
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/check_version_test.sh ${CMAKE_COMMAND} ${CMAKE_SOURCE_DIR}
            ${CMAKE_BINARY_DIR}/check_version_test)

# The vendor's check of an update file, built as the vendor's scripts build it, and tools/publish_update.sh
# with it.
add_test(NAME check_update_file
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/check_update_file_test.sh ${CMAKE_SOURCE_DIR}
            ${CMAKE_BINARY_DIR}/check_update_file_test)

# The reader of maint.ini that the vendor's scripts use, built as they build it.
add_test(NAME read_version_file COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/read_version_file_test.sh)

# The release's data, the published release checked against it, and the signature's verification.
add_test(NAME release_data COMMAND python3 -B ${CMAKE_SOURCE_DIR}/tests/tools/release_data_test.py)
add_test(NAME check_published COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/check_published_test.sh)
add_test(NAME verify_signature COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/verify_signature_test.sh)
set_tests_properties(release_data check_published verify_signature PROPERTIES LABELS release)
