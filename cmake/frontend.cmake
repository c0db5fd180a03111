# Which front end this build makes. The shared libraries (core, record, field) and
# their tests build with every choice; "none" builds only them, without any toolkit.
set(QUARVEL_FRONTENDS qt win32 web none)
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set(QUARVEL_DEFAULT_FRONTEND win32)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Emscripten")
    set(QUARVEL_DEFAULT_FRONTEND web)
else()
    set(QUARVEL_DEFAULT_FRONTEND qt)
endif()
set(QUARVEL_FRONTEND ${QUARVEL_DEFAULT_FRONTEND} CACHE STRING "Front end to build: qt, win32, web or none")
set_property(CACHE QUARVEL_FRONTEND PROPERTY STRINGS ${QUARVEL_FRONTENDS})
if(NOT QUARVEL_FRONTEND IN_LIST QUARVEL_FRONTENDS)
    message(FATAL_ERROR "QUARVEL_FRONTEND must be one of ${QUARVEL_FRONTENDS}, not ${QUARVEL_FRONTEND}")
endif()

if(QUARVEL_FRONTEND STREQUAL "qt")
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets)
    qt_standard_project_setup()
endif()

# Benchmarks are built where Google Benchmark is installed, unless told otherwise.
find_package(benchmark QUIET)
option(QUARVEL_BENCHMARKS "Build the benchmarks" ${benchmark_FOUND})
