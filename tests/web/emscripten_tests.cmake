# The shared tests compiled by Emscripten and run under Node. Included by
# web/CMakeLists.txt, before tests/ is configured.

# Without threads in the module, GoogleTest is built without them too.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
include(${PROJECT_SOURCE_DIR}/cmake/googletest_from_source.cmake)

# The test programs read and write real files (sprites, golden frames, Score.ini in
# temporary folders) through Node, and some need more memory than the page does.
# Every target configured after this point gets these, which is tests/ and below.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY LINK_OPTIONS
    -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sENVIRONMENT=node)

# The few shared tests that cannot run as WebAssembly under Node; the native build
# runs them all:
# - NewFileFollowsTheUmask, NewFileFollowsTheUmaskReadAtTheStart: Node creates the
#   files with its own umask, not the one the program sets through Emscripten's
#   emulated umask(); the second also forks.
# - WriterKilledAtAnyMoment..., TwoWritersAtOnce..., ALockNeverLetGo...: they fork
#   writer processes and kill them; WebAssembly has no fork() and no signals.
# - StaleTemporaries...: it holds files locked with flock(), which Node's file system
#   emulation does not lock.
# - TemporaryHasTheKeptMode..., TemporaryIsCreatedOpen...: they watch the folder
#   with inotify and fanotify, which are Linux's own and missing here.
file(WRITE ${CMAKE_BINARY_DIR}/CTestCustom.cmake [[
set(CTEST_CUSTOM_TESTS_IGNORE
    BestScoreFile.NewFileFollowsTheUmask
    BestScoreFile.NewFileFollowsTheUmaskReadAtTheStart
    BestScoreFile.WriterKilledAtAnyMomentLeavesTheOldOrTheNewFileWhole
    BestScoreFile.TwoWritersAtOnceLeaveOneWholeValue
    BestScoreFile.ALockNeverLetGoCostsEachSaveOnlyAShortWait
    BestScoreFile.StaleTemporariesNeverCostASaveAndAreRemoved
    BestScoreFile.TemporaryHasTheKeptModeBeforeAnyContent
    BestScoreFile.TemporaryIsCreatedOpenToTheOwnerOnly
)
]])
