# Cross-built tests run under Wine: GoogleTest built from Debian's sources for the
# target, found by tests/ as an installed one would be, and Wine as the emulator
# that runs every test program and its test listing.

include(${PROJECT_SOURCE_DIR}/cmake/googletest_from_source.cmake)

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

# Their main, in place of GoogleTest's: see wine_test_main.cpp.
add_library(quarvel_wine_test_main OBJECT ${CMAKE_CURRENT_LIST_DIR}/wine_test_main.cpp)
target_link_libraries(quarvel_wine_test_main PUBLIC GTest::gtest)
