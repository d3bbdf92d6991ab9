# Windows tests: one executable per unit of src/, named after it, each one CTest test run under Wine
# (every Wine process costs about a second, so cases are not split into separate processes).
enable_testing()
include(cmake/googletest.cmake)
include(cmake/test_layout.cmake)

# Helper programs the tests start (for example the stand-in winvnc.exe).
file(GLOB helper_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/helpers/*.cpp)
foreach(src IN LISTS helper_sources)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE telemaint_win telemaint_warnings)
    target_link_options(${name} PRIVATE -municode)
endforeach()
# The screen reader's view of the main window is read through MSAA, as a screen reader reads it.
target_link_libraries(accessible_labels PRIVATE oleacc oleaut32 ole32)
# A program ended while its HTTP client still looks up a name needs the client.
target_link_libraries(lookup_at_exit PRIVATE telemaint_update)
# The stand-in server is a GUI program, as the real one is: no console window when the shell starts it.
foreach(gui_helper winvnc_standin desktop_keeper)
    if(TARGET ${gui_helper})
        set_target_properties(${gui_helper} PROPERTIES WIN32_EXECUTABLE ON)
    endif()
endforeach()

# The update tests' payload carries a version resource, as the product does: the update installs a file
# only when its file version is the one announced. The same program without one is signed too.
set(payload_version 0.9.2)
string(REPLACE "." ";" payload_parts "${payload_version}.0")
list(GET payload_parts 0 1 2 3 payload_parts)
# Another of the vendor's programs, in the same version, is signed with the same key too.
add_executable(update_payload_unversioned ${CMAKE_SOURCE_DIR}/tests/helpers/update_payload.cpp)
add_executable(update_payload_other ${CMAKE_SOURCE_DIR}/tests/helpers/update_payload.cpp)
target_compile_definitions(update_payload_other PRIVATE PAYLOAD_OTHER_PROGRAM)
foreach(payload update_payload update_payload_other)
    target_sources(${payload} PRIVATE ${CMAKE_SOURCE_DIR}/tests/helpers/update_payload.rc)
    set(payload_index 1)
    foreach(part IN LISTS payload_parts)
        target_compile_definitions(${payload} PRIVATE PAYLOAD_VERSION_${payload_index}=${part})
        math(EXPR payload_index "${payload_index} + 1")
    endforeach()
endforeach()
foreach(payload update_payload_unversioned update_payload_other)
    target_link_libraries(${payload} PRIVATE telemaint_win telemaint_warnings)
    target_link_options(${payload} PRIVATE -municode)
endforeach()

# A DLL that leaves a marker beside itself when loaded, planted beside the program under the names of
# the system libraries it loads itself (tests/e2e/test_planted_dlls.py).
add_library(planted_dll SHARED ${CMAKE_SOURCE_DIR}/tests/helpers/planted/planted_dll.cpp)
set_target_properties(planted_dll PROPERTIES PREFIX "")
target_link_libraries(planted_dll PRIVATE telemaint_warnings)
target_link_options(planted_dll PRIVATE -static -static-libgcc -static-libstdc++)

# The tests' shared code, by layer, so that a layer's tests link that layer and those below it only: what
# every test uses needs the win layer; the ui layer's tests add the reports' caption, the app's the main
# window's settings. The update's tests add the window's pump, the one wait the program hands the update.
set(test_support_dir ${CMAKE_SOURCE_DIR}/tests/support)
add_library(win_test_support STATIC ${test_support_dir}/test_support.cpp)
target_include_directories(win_test_support PUBLIC ${test_support_dir})
# Tests open sockets of their own, and compare what the program reads of a version resource with version.dll.
target_link_libraries(win_test_support PUBLIC telemaint_win gtest ws2_32 version)
target_compile_definitions(win_test_support PUBLIC TELEMAINT_PAYLOAD_VERSION="${payload_version}")
add_library(ui_test_support STATIC ${test_support_dir}/report_caption.cpp)
target_link_libraries(ui_test_support PUBLIC telemaint_ui win_test_support PRIVATE telemaint_warnings)
add_library(update_test_support INTERFACE)
target_link_libraries(update_test_support INTERFACE telemaint_update telemaint_ui win_test_support)
add_library(maintenance_test_support INTERFACE)
target_link_libraries(maintenance_test_support INTERFACE telemaint_maintenance win_test_support)
# Linked whole (an object library): its caption is set before any test runs, as the entry point sets it.
add_library(app_test_support OBJECT ${test_support_dir}/app_test_support.cpp)
target_link_libraries(app_test_support PUBLIC telemaint_app ui_test_support update_test_support
                      PRIVATE telemaint_warnings)

# The tests of src/<layer>/<unit> are tests/unit/<layer>/<unit>_test.cpp, and the built program's resources
# are tested from tests/resources (cmake/test_layout.cmake); the test is win.<unit>_test, linking its
# layer's test support (the resources' tests, the win layer's).
foreach(layer win ui maintenance update app resources)
    if(layer STREQUAL "resources")
        telemaint_unit_tests(layer_tests resources)
        set(support win_test_support)
    else()
        telemaint_unit_tests(layer_tests unit/${layer})
        set(support ${layer}_test_support)
    endif()
    foreach(src IN LISTS layer_tests)
        get_filename_component(name ${src} NAME_WE)
        add_executable(${name} ${src})
        target_link_libraries(${name} PRIVATE ${support} gtest_main telemaint_warnings)
        add_test(NAME win.${name} COMMAND ${name})
        set_tests_properties(win.${name} PROPERTIES
            ENVIRONMENT "TELEMAINT_BUILD_DIR=${CMAKE_BINARY_DIR};TELEMAINT_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
            TIMEOUT 600 LABELS windows FIXTURES_REQUIRED desktop)
    endforeach()
endforeach()

# End-to-end tests: the real program under Xvfb, driven by a script.
file(GLOB e2e_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/test_*.py)
foreach(src IN LISTS e2e_tests)
    get_filename_component(name ${src} NAME_WE)
    add_test(NAME e2e.${name} COMMAND python3 ${src})
    set_tests_properties(e2e.${name} PROPERTIES
        ENVIRONMENT "TELEMAINT_BUILD_DIR=${CMAKE_BINARY_DIR};TELEMAINT_SOURCE_DIR=${CMAKE_SOURCE_DIR};PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/e2e;TELEMAINT_SUPPORT_HOST=${TELEMAINT_SUPPORT_HOST};TELEMAINT_COVERAGE=$<BOOL:${TELEMAINT_COVERAGE}>"
        TIMEOUT 900 LABELS e2e RUN_SERIAL TRUE FIXTURES_REQUIRED desktop)
endforeach()

# --- web servers for the update tests: nginx on the update address's port and a raw server on the next
# one (tests/fixtures/http_fixture.py), started once for the tests that need them.
string(REGEX REPLACE "^http://[^/:]+:?([0-9]*)/.*$" "\\1" telemaint_http_port "${TELEMAINT_UPDATE_BASE_URL}")
if(telemaint_http_port STREQUAL "")
    set(telemaint_http_port 80)
endif()
add_test(NAME fixture.http_start
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/fixtures/http_fixture.py start ${CMAKE_BINARY_DIR} ${telemaint_http_port})
add_test(NAME fixture.http_stop
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/fixtures/http_fixture.py stop ${CMAKE_BINARY_DIR})
set_tests_properties(fixture.http_start PROPERTIES FIXTURES_SETUP http LABELS fixture)
set_tests_properties(fixture.http_stop PROPERTIES FIXTURES_CLEANUP http LABELS fixture)
foreach(test win.http_client_test win.update_check_test win.update_commands_test
             e2e.test_update e2e.test_update_faults e2e.test_planted_dlls e2e.test_field)
    if(TEST ${test})
        set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED http)
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT TELEMAINT_HTTP_PORT=${telemaint_http_port})
    endif()
endforeach()

# --- Wine's desktop, kept up from the first test to the last (tests/helpers/desktop_keeper.cpp): without
# it, a program started in the moment Wine ends an unused desktop can make no window.
add_test(NAME fixture.desktop_start
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/fixtures/desktop_fixture.py start ${CMAKE_BINARY_DIR})
add_test(NAME fixture.desktop_stop
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/fixtures/desktop_fixture.py stop ${CMAKE_BINARY_DIR})
set_tests_properties(fixture.desktop_start PROPERTIES FIXTURES_SETUP desktop LABELS fixture TIMEOUT 180)
set_tests_properties(fixture.desktop_stop PROPERTIES FIXTURES_CLEANUP desktop LABELS fixture)

# --- signed, tampered, unsigned, foreign-signed and other programs' executables for the authenticity tests, signed with
# the development key when the build pins the development certificate (no key is ever committed).
get_filename_component(pinned_dir ${TELEMAINT_PINNED_CERT_FILE} DIRECTORY)
set(signing_dir ${CMAKE_BINARY_DIR}/signing)
add_custom_command(OUTPUT ${signing_dir}/signed.exe
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/fixtures/make_signing_samples.py $<TARGET_FILE:update_payload>
            $<TARGET_FILE:update_payload_unversioned> $<TARGET_FILE:update_payload_other>
            ${TELEMAINT_PINNED_CERT_FILE} ${pinned_dir}/vendor_key.pem ${signing_dir}
    DEPENDS update_payload update_payload_unversioned update_payload_other
            ${CMAKE_SOURCE_DIR}/tests/fixtures/make_signing_samples.py
            ${TELEMAINT_PINNED_CERT_FILE}
    COMMENT "Signing the update test samples")
add_custom_target(signing_samples ALL DEPENDS ${signing_dir}/signed.exe)

# The platform-free code's unit tests once more, compiled as the Windows builds compile that code: in
# the i686 build with the product's 32-bit size_t, pointers and long.
telemaint_unit_tests(core_test_sources unit/core)
add_executable(core_test ${core_test_sources})
target_link_libraries(core_test PRIVATE telemaint_core gtest_main telemaint_warnings)
# The picture's test reads the shipped picture, the address tests the table of addresses, and the update
# lines' test the README's table of them; copies under the build folder, which the win32-run layer's root
# sees at the same path (the sources may lie where it does not look).
configure_file(${CMAKE_SOURCE_DIR}/resources/background.bmp ${CMAKE_BINARY_DIR}/core_test_sources/resources/background.bmp
               COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/tests/addresses.txt ${CMAKE_BINARY_DIR}/core_test_sources/tests/addresses.txt
               COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/core_test_sources/README.md COPYONLY)
target_compile_definitions(core_test PRIVATE TELEMAINT_SOURCE_DIR="${CMAKE_BINARY_DIR}/core_test_sources")
target_link_options(core_test PRIVATE -static)
add_test(NAME win.core_test COMMAND core_test)
set_tests_properties(win.core_test PROPERTIES TIMEOUT 600 LABELS windows)
