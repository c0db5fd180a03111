# Shared set-up for ./play and ./test: install missing Debian packages, then
# configure and build. Sourced, not run.

QUARVEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# quarvel_wanted_packages LIST...: the packages of scripts/packages/LIST, one a line.
quarvel_wanted_packages() {
    local list
    for list in "$@"; do
        sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$QUARVEL_ROOT/scripts/packages/$list"
    done
}

# quarvel_install_packages LIST...
quarvel_install_packages() {
    if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
        echo "quarvel: no apt-get here; make sure these packages (Debian names) are installed:" >&2
        quarvel_wanted_packages "$@" | tr '\n' ' ' >&2
        echo >&2
        return 0
    fi
    local missing=()
    local package
    for package in $(quarvel_wanted_packages "$@"); do
        if [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)" != "ii " ]; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "quarvel: not root and no sudo; please install: ${missing[*]}" >&2
            return 0
        fi
        sudo=(sudo)
    fi
    echo "quarvel: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    # Without recommends: the soundfont package would otherwise pull in a 140 MB one.
    "${sudo[@]}" apt-get install -y -q -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
}

# quarvel_build DIR [cmake options...]
quarvel_build() {
    local dir=$1
    shift
    local generator=()
    if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
        generator=(-G Ninja)
    fi
    cmake -S "$QUARVEL_ROOT" -B "$dir" "${generator[@]}" "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}
