# A cross build has no GoogleTest library for its target: build it from Debian's
# sources (package googletest) in this tree. find_package(GTest) in tests/ then
# finds these targets through the config file written here.
if(TARGET GTest::gtest)
    return()
endif()
set(QUARVEL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
if(NOT EXISTS ${QUARVEL_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources at ${QUARVEL_GOOGLETEST_SOURCE} (Debian: googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QUARVEL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# GoogleTest's code is not ours to keep free of warnings.
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)
set(QUARVEL_GTEST_CONFIG_DIR ${CMAKE_BINARY_DIR}/gtest-config)
file(WRITE ${QUARVEL_GTEST_CONFIG_DIR}/GTestConfig.cmake
    "# GoogleTest is built in this tree; its targets exist already.\n")
set(GTest_DIR ${QUARVEL_GTEST_CONFIG_DIR} CACHE PATH "GoogleTest built from source" FORCE)
