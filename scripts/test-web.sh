#!/usr/bin/env bash
# The browser version's part of ./test: installs what it needs, builds the page and
# the tests with Emscripten, and runs them through ctest: the shared tests and the
# front end's own under Node, then the page end to end in headless Chromium.
set -euo pipefail
. "$(dirname "$0")/setup.sh"

quarvel_install_packages web web-test
quarvel_build_web "$QUARVEL_ROOT/build/test-web" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_WERROR=ON \
    -DBUILD_TESTING=ON
ctest --test-dir "$QUARVEL_ROOT/build/test-web" --output-on-failure --parallel "$(nproc)"
cat "$QUARVEL_ROOT/build/test-web/test-output/e2e_web/budgets.txt"
