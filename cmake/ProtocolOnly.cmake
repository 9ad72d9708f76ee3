# The protocol library and its suites alone: no Qt, inih, ALSA or benchmarks. This is what the
# Windows cross build compiles and runs under Wine (scripts/test-windows).
add_subdirectory(protocol)
if(NOT QORVEL_TESTS)
    return()
endif()

enable_testing()
if(CMAKE_CROSSCOMPILING)
    # Debian's GoogleTest libraries are built for the host; the target's are built here from the
    # source that the googletest package installs.
    set(QORVEL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${QORVEL_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)
add_subdirectory(tests)
