# The shared tests compiled by Emscripten and run under Node, and the browser front
# end's own tests. Included by web/CMakeLists.txt, before tests/ is configured.

# No GoogleTest library is built for WebAssembly: compile Debian's sources of it.
set(QUARVEL_GTEST_SOURCE_DIR /usr/src/googletest/googletest CACHE PATH "GoogleTest's sources")
if(NOT EXISTS ${QUARVEL_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources are missing: install the googletest package")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${QUARVEL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest's code is not ours to keep free of warnings.
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)
# find_package(GTest) in tests/ then takes these targets.
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/gtest-config CACHE PATH "GoogleTest built from source" FORCE)

# The test programs read and write real files (sprites, golden frames, Score.ini in
# temporary folders) through Node, and some need more memory than the page does.
# Every target configured after this point gets these, which is tests/ and below.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY LINK_OPTIONS
    -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sENVIRONMENT=node)

# The browser front end's tests use quarvel_add_gtest from tests/, which is configured
# after the front end: add them once the whole tree is read.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR}
    CALL include ${PROJECT_SOURCE_DIR}/tests/web/web_tests.cmake)

# The few shared tests that cannot run as WebAssembly under Node; the native build
# runs them all:
# - NewFileFollowsTheUmask: Node creates the files with its own umask, not the one
#   the program sets through Emscripten's emulated umask().
# - WriterKilledAtAnyMoment..., TwoWritersAtOnce...: they fork writer processes and
#   kill them; WebAssembly has no fork() and no signals.
# - StaleTemporaries...: it holds files locked with flock(), which Node's file system
#   emulation does not lock.
# - TemporaryHasTheKeptMode..., TemporaryIsCreatedOpen...: they watch the folder
#   with inotify and fanotify, which are Linux's own and missing here.
# - CommittedBitmapsAreWhatTheTextSourcesMake: it compares with the bitmaps the tools
#   make from the text sources, and a cross build does not run its tools.
file(WRITE ${CMAKE_BINARY_DIR}/CTestCustom.cmake [[
set(CTEST_CUSTOM_TESTS_IGNORE
    BestScoreFile.NewFileFollowsTheUmask
    BestScoreFile.WriterKilledAtAnyMomentLeavesTheOldOrTheNewFileWhole
    BestScoreFile.TwoWritersAtOnceLeaveOneWholeValue
    BestScoreFile.StaleTemporariesNeverCostASaveAndAreRemoved
    BestScoreFile.TemporaryHasTheKeptModeBeforeAnyContent
    BestScoreFile.TemporaryIsCreatedOpenToTheOwnerOnly
    SpriteFiles.CommittedBitmapsAreWhatTheTextSourcesMake
)
]])
