#!/usr/bin/env bash
# The browser version's part of ./test: installs what it needs, builds the page and
# the tests with Emscripten, and runs them through ctest: the shared tests and the
# front end's own under Node, then the page end to end in headless Chromium, which
# writes the page's budget figures. The tests' result is the part's result.
set -euo pipefail
. "$(dirname "$0")/setup.sh"

quarvel_install_packages web web-test
quarvel_build_web "$QUARVEL_ROOT/build/test-web" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_WERROR=ON \
    -DBUILD_TESTING=ON
budgets="$QUARVEL_ROOT/build/test-web/test-output/e2e_web/budgets.txt"
rm -f "$budgets" # an earlier run's figures are not this run's
status=0
ctest --test-dir "$QUARVEL_ROOT/build/test-web" --output-on-failure --parallel "$(nproc)" || status=$?
if [ -f "$budgets" ]; then
    cat "$budgets"
elif [ "$status" -eq 0 ]; then
    # Every test passed and none wrote them: the page's end-to-end test did not run.
    echo "quarvel: the page's end-to-end test (e2e_web) did not run: no budget figures" >&2
    status=1
else
    echo "quarvel: no budget figures: the page's end-to-end test did not get to them" >&2
fi
exit "$status"
