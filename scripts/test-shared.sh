#!/usr/bin/env bash
# The shared part alone, built without any toolkit: core, record and field with only
# the standard library and GoogleTest.
set -euo pipefail
. "$(dirname "$0")/setup.sh"

quarvel_build "$QUARVEL_ROOT/build/shared" -DQUARVEL_FRONTEND=none -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUARVEL_SANITIZE=ON -DQUARVEL_WERROR=ON -DQUARVEL_BENCHMARKS=OFF
ctest --test-dir "$QUARVEL_ROOT/build/shared" --output-on-failure --parallel "$(nproc)"
