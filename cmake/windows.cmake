# Windows builds: the product and, on x86_64, the Windows tests that run under Wine.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601 WINVER=0x0601)
# Each function and datum in a section of its own, so that the linker drops what the program never calls
# (--gc-sections, below): about 5 KB of the product.
add_compile_options(-ffunction-sections -fdata-sections)

# --- vendor certificates whose keys may sign updates
# TELEMAINT_VENDOR_CERT may hold several PEM certificates (a key rotation pins the old key and the new one).
if(TELEMAINT_VENDOR_CERT STREQUAL "")
    # A new key pair for each build folder, so two folders without TELEMAINT_VENDOR_CERT build different
    # bytes: this certificate is the only input of the product that is not in the sources. Builds that are
    # compared (scripts/reproducible_test.sh, tools/release.sh) name a certificate.
    set(dev_dir ${CMAKE_BINARY_DIR}/devcert)
    set(vendor_cert ${dev_dir}/vendor_cert.pem)
    if(NOT EXISTS ${vendor_cert})
        file(MAKE_DIRECTORY ${dev_dir})
        execute_process(
            COMMAND openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650
                    -subj "/CN=Telemaintenance development signer"
                    -keyout ${dev_dir}/vendor_key.pem -out ${vendor_cert}
            RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "could not generate the development signing certificate (openssl)")
        endif()
    endif()
    message(STATUS "Updates are pinned to the development certificate ${vendor_cert}")
else()
    set(vendor_cert ${TELEMAINT_VENDOR_CERT})
endif()
set(TELEMAINT_PINNED_CERT_FILE ${vendor_cert} CACHE INTERNAL "")
file(READ ${vendor_cert} TELEMAINT_VENDOR_CERT_PEM)
if(NOT TELEMAINT_VENDOR_CERT_PEM MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "${vendor_cert} is not a PEM certificate")
endif()
if(TELEMAINT_VENDOR_CERT_PEM MATCHES "PRIVATE KEY")
    message(FATAL_ERROR "${vendor_cert} holds a private key: only certificates are compiled in")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vendor_cert})

configure_file(src/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
# The version in the resources: app.rc includes version_resource.h and names the manifest, both generated
# here from TELEMAINT_VERSION.
configure_file(resources/app.manifest ${CMAKE_BINARY_DIR}/generated/Telemaintenance.exe.manifest @ONLY)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/version_resource.h CONTENT
"// Generated from TELEMAINT_VERSION (CMakeLists.txt).
#define TELEMAINT_VERSION_COMMAS @TELEMAINT_VERSION_COMMAS@
#define TELEMAINT_VERSION_QUAD \"@TELEMAINT_VERSION_QUAD@\"
" @ONLY)

# --- everything that calls Windows but the entry point, one library a folder (CMakeLists.txt names the order).
add_subdirectory(src/win)
add_subdirectory(src/ui)
add_subdirectory(src/maintenance)
add_subdirectory(src/update)
add_subdirectory(src/app)

# --- the product
add_executable(Telemaintenance WIN32 src/app/main.cpp resources/app.rc)
# windres reports no dependencies: without these a new version or picture would keep the old resources.
set_source_files_properties(resources/app.rc PROPERTIES OBJECT_DEPENDS
    "${CMAKE_BINARY_DIR}/generated/version_resource.h;${CMAKE_BINARY_DIR}/generated/Telemaintenance.exe.manifest;${CMAKE_SOURCE_DIR}/resources/resource.h;${CMAKE_SOURCE_DIR}/resources/telemaintenance.ico;${CMAKE_SOURCE_DIR}/resources/background.bmp")
target_link_libraries(Telemaintenance PRIVATE telemaint_app telemaint_warnings)
# The product is the one target stripped, in every build type: its size budget counts the stripped bytes,
# and the end-to-end tests publish the Debug build's own product as an update, which their slow downloads
# (64 KiB/s) must bring within their waits. Tests and helpers keep their symbols.
target_link_options(Telemaintenance PRIVATE -municode -s -Wl,--gc-sections)

option(TELEMAINT_BUILD_TESTS "Build the Windows tests (run under Wine)" OFF)
if(TELEMAINT_BUILD_TESTS)
    include(cmake/windows_tests.cmake)
endif()

option(TELEMAINT_BUILD_BENCH "Build the benchmark programs (bench/)" OFF)
if(TELEMAINT_BUILD_BENCH)
    add_subdirectory(bench)
endif()
