# Cross-built tests run under Wine: GoogleTest built from Debian's sources for the
# target, found by tests/ as an installed one would be, and Wine as the emulator
# that runs every test program and its test listing.

if(NOT TARGET GTest::gtest)
    set(QUARVEL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
    if(NOT EXISTS ${QUARVEL_GOOGLETEST_SOURCE}/CMakeLists.txt)
        message(FATAL_ERROR "No GoogleTest sources at ${QUARVEL_GOOGLETEST_SOURCE} (Debian: googletest)")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${QUARVEL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    # find_package(GTest) then finds the targets above.
    set(QUARVEL_GTEST_CONFIG_DIR ${CMAKE_BINARY_DIR}/gtest-config)
    file(WRITE ${QUARVEL_GTEST_CONFIG_DIR}/GTestConfig.cmake
        "# GoogleTest is built in this tree; its targets exist already.\n")
    set(GTest_DIR ${QUARVEL_GTEST_CONFIG_DIR} CACHE PATH "" FORCE)
endif()

find_program(QUARVEL_WINE wine REQUIRED)
set(QUARVEL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine_run.sh.in ${CMAKE_BINARY_DIR}/wine_run.sh @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine_run.sh CACHE FILEPATH
    "Runs the Windows test programs" FORCE)
# Listing the tests when ctest runs rather than at build time: building then needs
# no Wine prefix.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST CACHE STRING "" FORCE)
