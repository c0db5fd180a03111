# The browser front end's tests: its timers and keys under Node, then the page end to
# end in headless Chromium. Included by tests/web/emscripten_tests.cmake once the whole
# tree is configured, in the top directory's scope: paths are spelled out, and
# GoogleTest's module is included here too, for its variables in this scope.
include(GoogleTest)
quarvel_add_gtest(web_tests
    SOURCES ${PROJECT_SOURCE_DIR}/tests/web/browser_timers_test.cpp
        ${PROJECT_SOURCE_DIR}/tests/web/key_router_test.cpp
    LIBRARIES quarvel_web_logic GTest::gtest_main)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(QUARVEL_CHROMIUM NAMES chromium chromium-browser google-chrome REQUIRED)
# By path, not by target: a target would be run through Node, as the test programs are.
add_test(NAME e2e_web
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/e2e/web_e2e.py
        --page ${QUARVEL_WEB_DIR} --source ${PROJECT_SOURCE_DIR} --chromium ${QUARVEL_CHROMIUM}
        --output ${CMAKE_BINARY_DIR}/test-output/e2e_web)
# Its budget figures want the machine to itself.
set_tests_properties(e2e_web PROPERTIES TIMEOUT 240 RUN_SERIAL TRUE)

# The best-score file's tests watch the file system with Linux's own facilities
# (inotify, fanotify), which WebAssembly lacks: those calls fail when reached, and the
# tests that make them are left out (CTestCustom.cmake); the rest run.
if(TARGET record_tests)
    set_property(TARGET record_tests APPEND PROPERTY LINK_OPTIONS -sERROR_ON_UNDEFINED_SYMBOLS=0)
endif()
