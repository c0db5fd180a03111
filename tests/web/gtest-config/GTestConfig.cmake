# GoogleTest as built from source by tests/web/emscripten_tests.cmake.
if(NOT TARGET GTest::gtest OR NOT TARGET GTest::gtest_main)
    set(GTest_FOUND FALSE)
    set(GTest_NOT_FOUND_MESSAGE "GoogleTest's targets were not made before find_package(GTest)")
endif()
