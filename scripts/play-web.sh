#!/usr/bin/env bash
# Builds the page into build/web/ and serves it on 127.0.0.1 at a free port; the
# address is printed, and Ctrl+C stops the server. build/web/ is a folder of static
# files that any web server can serve as it is.
set -euo pipefail
. "$(dirname "$0")/setup.sh"

quarvel_install_packages web
# The same build folder and options as ./release's page.
quarvel_build_web "$QUARVEL_ROOT/build/release-web" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DQUARVEL_BENCHMARKS=OFF -DQUARVEL_WEB_DIR="$QUARVEL_ROOT/build/web"
echo "quarvel: the page is in $QUARVEL_ROOT/build/web; open the address below in a browser"
exec python3 "$QUARVEL_ROOT/web/serve.py" "$QUARVEL_ROOT/build/web"
