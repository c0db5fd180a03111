# Builds for the browser with the system's Emscripten:
#   cmake -S . -B build/release-web -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-emscripten.cmake
# Emscripten's own platform file does the work; this adds what a machine whose `node`
# is not the one Emscripten was packaged with needs.

# The linker runs Node scripts that look for Debian's Node modules in NODE_PATH: set it
# here for the configure checks and on every link, unless the caller has set it.
if(NOT DEFINED ENV{NODE_PATH} AND EXISTS /usr/share/nodejs)
    set(ENV{NODE_PATH} /usr/share/nodejs)
    set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()

# Test programs run under Node. A Node with its own fetch() makes this Emscripten's
# loader try to fetch the module by file name, which fails: switch fetch off there.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(QUARVEL_NODE NAMES node nodejs)
    if(QUARVEL_NODE)
        execute_process(COMMAND ${QUARVEL_NODE} --no-experimental-fetch -e ""
            RESULT_VARIABLE QUARVEL_NODE_NO_FETCH OUTPUT_QUIET ERROR_QUIET)
        if(QUARVEL_NODE_NO_FETCH EQUAL 0)
            set(CMAKE_CROSSCOMPILING_EMULATOR "${QUARVEL_NODE};--no-experimental-fetch"
                CACHE STRING "How the test programs are run")
        else()
            set(CMAKE_CROSSCOMPILING_EMULATOR "${QUARVEL_NODE}" CACHE STRING
                "How the test programs are run")
        endif()
    endif()
endif()

if(EXISTS /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
    include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
else()
    message(FATAL_ERROR "Emscripten's CMake platform file is missing: install the emscripten package")
endif()
