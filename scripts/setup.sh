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

# Packages that would take the place of one the machine has even where no package
# says so: PulseAudio's user service competes with PipeWire's for the desktop's
# sound socket. "wanted:present", one a word.
QUARVEL_COMPETING_PACKAGES="pulseaudio:pipewire-pulse"

quarvel_installed() {
    [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null)" = "ii " ]
}

# quarvel_would_remove PACKAGE...: the packages that installing these would remove,
# as apt-get's simulation says; fails, printing apt's complaint, when it cannot tell.
quarvel_would_remove() {
    local out
    if ! out=$(apt-get -s -o DPkg::Lock::Timeout=600 install --no-install-recommends "$@" 2>&1); then
        echo "$out" | grep -E '^E:' | head -n 1 >&2
        return 1
    fi
    echo "$out" | sed -n 's/^Remv \([^ ]*\).*/\1/p' | tr '\n' ' ' | sed 's/ $//'
}

# quarvel_install_packages LIST...: installs what the lists name and the machine
# lacks, but never removes or replaces a package it has: a package whose
# installation would do so is left out, and said so. A package that stays missing
# stops the caller here (status 1), saying which, rather than at a build that needs
# it; only one left out for the package it would take the place of (pulseaudio
# beside PipeWire's) is gone without.
quarvel_install_packages() {
    if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
        echo "quarvel: no apt-get here; make sure these packages (Debian names) are installed:" >&2
        quarvel_wanted_packages "$@" | tr '\n' ' ' >&2
        echo >&2
        return 0
    fi
    local missing=()
    local package pair
    for package in $(quarvel_wanted_packages "$@"); do
        quarvel_installed "$package" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "quarvel: not root and no sudo, so these missing packages cannot be installed;" \
                "please install them and start again: ${missing[*]}" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q

    local candidates=()
    for package in "${missing[@]}"; do
        for pair in $QUARVEL_COMPETING_PACKAGES; do
            if [ "${pair%%:*}" = "$package" ] && quarvel_installed "${pair#*:}"; then
                echo "quarvel: not installing $package: it would take the place of ${pair#*:}," \
                    "which this machine has" >&2
                continue 2
            fi
        done
        candidates+=("$package")
    done
    [ ${#candidates[@]} -eq 0 ] && return 0

    local chosen=() refused=()
    local removed
    if removed=$(quarvel_would_remove "${candidates[@]}" 2>/dev/null) && [ -z "$removed" ]; then
        chosen=("${candidates[@]}")
    else
        # Something would be removed, or cannot be installed: find which, one by one.
        for package in "${candidates[@]}"; do
            if ! removed=$(quarvel_would_remove "$package"); then
                echo "quarvel: not installing $package: apt-get cannot install it here" >&2
                refused+=("$package")
            elif [ -n "$removed" ]; then
                echo "quarvel: not installing $package: it would remove $removed" >&2
                refused+=("$package")
            else
                chosen+=("$package")
            fi
        done
        if [ ${#chosen[@]} -gt 0 ] && { ! removed=$(quarvel_would_remove "${chosen[@]}") ||
            [ -n "$removed" ]; }; then
            echo "quarvel: not installing ${chosen[*]}: together they would remove" \
                "${removed:-what apt-get says above}" >&2
            return 1
        fi
    fi
    if [ ${#chosen[@]} -gt 0 ]; then
        echo "quarvel: installing ${chosen[*]}"
        # Without recommends: the soundfont package would otherwise pull in a 140 MB one.
        "${sudo[@]}" apt-get install -y -q -o DPkg::Lock::Timeout=600 --no-install-recommends \
            "${chosen[@]}" || return 1
    fi
    if [ ${#refused[@]} -gt 0 ]; then
        echo "quarvel: stopping, since what follows needs ${refused[*]}: install it by hand" \
            "(see above why it was not) and start again" >&2
        return 1
    fi
}

# quarvel_configure DIR [cmake options...]: configures DIR with these options. CMake
# keeps in its cache every option it is not given again, so a folder configured before
# with other options is configured afresh (cmake --fresh), saying so: it gets today's
# options and only those.
quarvel_configure() {
    local dir=$1
    shift
    local stamp=$dir/quarvel-options.txt
    local options
    options=$(printf '%s\n' "$@")
    local fresh=()
    if [ -f "$dir/CMakeCache.txt" ] && [ "$(cat "$stamp" 2>/dev/null)" != "$options" ]; then
        echo "quarvel: ${dir#"$QUARVEL_ROOT"/} was configured with other options:" \
            "configuring it afresh"
        fresh=(--fresh)
    fi
    local generator=()
    if { [ ! -f "$dir/CMakeCache.txt" ] || [ ${#fresh[@]} -gt 0 ]; } &&
        command -v ninja >/dev/null 2>&1; then
        generator=(-G Ninja)
    fi
    rm -f "$stamp"
    cmake -S "$QUARVEL_ROOT" -B "$dir" "${fresh[@]}" "${generator[@]}" "$@" || return
    printf '%s\n' "$options" >"$stamp"
}

# quarvel_build DIR [cmake options...]
quarvel_build() {
    local dir=$1
    shift
    quarvel_configure "$dir" "$@" || return
    cmake --build "$dir" --parallel "$(nproc)"
}

# quarvel_configure_windows x86|x64: the Windows build of that architecture in
# build/windows-ARCH, configured the same for ./release and the Windows part of ./test,
# which share it.
quarvel_configure_windows() {
    local triple=i686
    [ "$1" = x64 ] && triple=x86_64
    quarvel_configure "$QUARVEL_ROOT/build/windows-$1" \
        -DCMAKE_TOOLCHAIN_FILE="$QUARVEL_ROOT/cmake/toolchain-mingw-$triple.cmake" \
        -DQUARVEL_FRONTEND=win32 -DCMAKE_BUILD_TYPE=Release -DQUARVEL_WERROR=ON
}

# quarvel_enable_i386: the 32-bit Wine is an i386 package, which Debian installs only
# with that architecture on.
quarvel_enable_i386() {
    if command -v dpkg >/dev/null 2>&1 && ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "quarvel: enabling the i386 architecture for the 32-bit Wine (dpkg --add-architecture i386)"
        if [ "$(id -u)" -eq 0 ]; then dpkg --add-architecture i386; else sudo dpkg --add-architecture i386; fi
    fi
}

# quarvel_build_web DIR [cmake options...]: the browser version, with Emscripten.
quarvel_build_web() {
    # Emscripten's tools run on Node and look for Debian's Node modules there.
    export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
    local dir=$1
    shift
    quarvel_build "$dir" -DCMAKE_TOOLCHAIN_FILE="$QUARVEL_ROOT/cmake/toolchain-emscripten.cmake" "$@"
}
