#!/usr/bin/env bash
# The release part of ./test: ./release makes every artefact it can into
# build/test-release/dist; then the artefacts are checked, and the Debian package is
# installed into a bare Debian 12 and played there (skipped, saying why, where no such
# tree can be made). A release builds its own Windows and web programs and installs
# packages, so it runs here, as a step of its own, and not in ctest. Skipped with
# QUARVEL_SKIP_RELEASE=1.
set -euo pipefail
. "$(dirname "$0")/setup.sh"

if [ "${QUARVEL_SKIP_RELEASE:-0}" = 1 ]; then
    echo "quarvel: the release part is skipped (QUARVEL_SKIP_RELEASE=1)"
    exit 0
fi

dist=$QUARVEL_ROOT/build/test-release/dist
pkg=$QUARVEL_ROOT/build/release-pkg
"$QUARVEL_ROOT/release" --dist "$dist"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$pkg/CMakeCache.txt")

status=0
python3 "$QUARVEL_ROOT/tests/e2e/release_e2e.py" "$QUARVEL_ROOT" "$dist" "$pkg" "$version" ||
    status=1
deb_status=0
python3 "$QUARVEL_ROOT/tests/e2e/deb_e2e.py" "$dist/quarvel_${version}_amd64.deb" || deb_status=$?
case $deb_status in
0) ;;
77) echo "quarvel: the package's install into a bare Debian 12 is skipped (reason above)" ;;
*) status=1 ;;
esac
exit $status
