# The protocol library and its suites alone: no Qt, inih, ALSA or benchmarks. This is what the
# Windows cross build compiles and runs under Wine (scripts/test-windows).
add_subdirectory(protocol)

# The Windows forms of the platform files that need nothing but the system: compiled here, where
# no Qt for Windows is at hand, so that at least they are known to build.
if(WIN32)
    add_library(qorvel_windows_forms OBJECT
        ${PROJECT_SOURCE_DIR}/app/TToneOutputWin32.cpp
        ${PROJECT_SOURCE_DIR}/tools/TerminalCheckWindows.cpp)
    target_include_directories(qorvel_windows_forms PRIVATE ${PROJECT_SOURCE_DIR}/app
        ${PROJECT_SOURCE_DIR}/tools)
endif()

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
