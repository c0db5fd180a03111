#!/usr/bin/env bash
# The Windows part of ./test: quarvel.exe cross-built with mingw-w64 for 32 and 64 bits
# (build/windows-x86, build/windows-x64) with their installers, then every test of both
# run under Wine: the shared tests, the Windows tests, the check of the executable, the
# game end to end, its music and its installer. The two run side by side. Skipped with
# QUARVEL_SKIP_WINDOWS=1.
set -euo pipefail
. "$(dirname "$0")/setup.sh"

if [ "${QUARVEL_SKIP_WINDOWS:-0}" = 1 ]; then
    echo "quarvel: the Windows part is skipped (QUARVEL_SKIP_WINDOWS=1)"
    exit 0
fi
started=$SECONDS

quarvel_enable_i386
quarvel_install_packages windows

build=$QUARVEL_ROOT/build
template=$build/wine-template
jobs=$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))
log=$build/windows-logs
mkdir -p "$log"

# A fresh prepared Wine prefix for this run, made while the programs build; every test
# works in a copy of it.
python3 "$QUARVEL_ROOT/tests/e2e/win32_wine.py" make-prefix "$template" >"$log/prefix.log" 2>&1 &
prefix_job=$!

build_one() { # ARCH
    local dir=$build/windows-$1
    quarvel_configure_windows "$1" &&
        cmake --build "$dir" --parallel "$jobs" &&
        cmake --build "$dir" --target windows_zip windows_installer
}
build_one x86 >"$log/build-x86.log" 2>&1 &
x86_job=$!
build_one x64 >"$log/build-x64.log" 2>&1 &
x64_job=$!

status=0
wait $x86_job || { cat "$log/build-x86.log"; status=1; }
wait $x64_job || { cat "$log/build-x64.log"; status=1; }
wait $prefix_job || { cat "$log/prefix.log"; status=1; }
echo "quarvel: Windows programs built and Wine prepared in $((SECONDS - started)) s"
[ $status -eq 0 ] || exit 1

test_one() { # ARCH; run in a subshell of its own
    local dir=$build/windows-$1
    export WINEPREFIX=$dir/wine-prefix WINEDEBUG=-all QUARVEL_WINE_TEMPLATE=$template
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    rm -rf "$WINEPREFIX"
    python3 -c "import sys; sys.path.insert(0, sys.argv[1]); import win32_wine; \
win32_wine.copy_prefix(sys.argv[2], sys.argv[3])" "$QUARVEL_ROOT/tests/e2e" "$template" "$WINEPREFIX"
    # A warm server with Wine's own processes running, so that each test program starts
    # at once; started here, they hold no test's output open. It persists until told to
    # stop: it is, however this subshell ends.
    trap 'wineserver -k 2>/dev/null || true' EXIT
    wineserver -p
    wine wineboot >/dev/null 2>&1
    ctest --test-dir "$dir" --output-on-failure --parallel "$jobs"
}

# However this script ends (the tests done, a step failing, an interrupt), the test runs
# end with it and their warm servers are stopped, with those of the end-to-end tests'
# own prefixes that a test ended midway leaves. Each run is a process group of its own
# (job control on), so that it ends as a whole.
set -m
test_jobs=()
stop_tests() {
    local job prefix
    for job in "${test_jobs[@]+"${test_jobs[@]}"}"; do
        kill -TERM -- "-$job" 2>/dev/null || true
    done
    for prefix in "$build"/windows-{x86,x64}/wine-prefix \
        "$build"/windows-{x86,x64}/test-output/*/*/prefix; do
        if [ -d "$prefix" ]; then
            WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
        fi
    done
}
trap stop_tests EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

test_one x86 >"$log/test-x86.log" 2>&1 &
x86_job=$!
test_one x64 >"$log/test-x64.log" 2>&1 &
x64_job=$!
test_jobs=("$x86_job" "$x64_job")
wait $x86_job || status=1
wait $x64_job || status=1
test_jobs=()
for arch in x86 x64; do
    echo "quarvel: Windows $arch tests (build/windows-$arch)"
    cat "$log/test-$arch.log"
done
echo "quarvel: the Windows part took $((SECONDS - started)) s;" \
    "downloads: build/windows-x86/quarvel-*-windows-x86.zip, build/windows-x64/quarvel-*-windows-x64.zip" \
    "and the installers quarvel-*-windows-*-setup.exe beside them"
exit $status
