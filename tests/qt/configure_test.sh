#!/usr/bin/env bash
# quarvel_configure of scripts/setup.sh on a small project: a folder configured before
# with other options is configured afresh, so that an option no longer given is back at
# its default, as CMake's cache alone would not have it; the same options again keep the
# folder as it is.
#
# usage: configure_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/root/scripts"
cp "$source_dir/scripts/setup.sh" "$work/root/scripts/"
cat >"$work/root/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(Options NONE)
option(WITH_EXTRA "" OFF)
set(KIND plain CACHE STRING "")
file(WRITE ${CMAKE_BINARY_DIR}/seen "${WITH_EXTRA} ${KIND}")
PROJECT
. "$work/root/scripts/setup.sh"

passed=0
failed=0
result() { # CONDITION-STATUS WHAT
    if [ "$1" -eq 0 ]; then
        echo "ok - $2"
        passed=$((passed + 1))
    else
        echo "not ok - $2"
        failed=$((failed + 1))
    fi
}
configure() { # OPTIONS...: what the project saw, then whether it was configured afresh
    local said
    said=$(quarvel_configure "$work/build" "$@" 2>&1)
    echo "$(cat "$work/build/seen") $(grep -q "afresh" <<<"$said" && echo fresh || echo kept)"
}

seen=$(configure -DWITH_EXTRA=ON -DKIND=fancy)
result "$([ "$seen" = "ON fancy kept" ]; echo $?)" "a new folder gets the options given: $seen"
seen=$(configure -DWITH_EXTRA=ON -DKIND=fancy)
result "$([ "$seen" = "ON fancy kept" ]; echo $?)" "the same options again keep the folder: $seen"
seen=$(configure -DKIND=fancy)
result "$([ "$seen" = "OFF fancy fresh" ]; echo $?)" \
    "an option no longer given is back at its default, configured afresh: $seen"
seen=$(configure)
result "$([ "$seen" = "OFF plain fresh" ]; echo $?)" "and so is every other: $seen"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
