#!/usr/bin/env bash
# The package set-up of ./play and ./test against a fake apt-get and dpkg-query: it
# installs what is missing, leaves out a package whose installation would remove or
# take the place of one the machine has, and says so; where something needed stays
# missing it stops there (status 1). The fakes stand in for the
# package manager only; the script under test is the real one.
#
# usage: packages_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A copy of the set-up beside package lists of our own.
mkdir -p "$work/root/scripts/packages" "$work/bin"
cp "$source_dir/scripts/setup.sh" "$work/root/scripts/"

# dpkg-query: installed are the packages named in $work/installed.
cat > "$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
package=${!#}
grep -qx "$package" "$FAKE_DIR/installed" && printf 'ii ' && exit 0
exit 1
FAKE
# apt-get: -s prints what it would do: "Remv X" for each "package:X" line of
# $work/removes, an error for a package in $work/unknown; anything else is logged.
cat > "$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
simulate=0
packages=()
for arg in "$@"; do
    case $arg in
    -s) simulate=1 ;;
    -* | install | update | DPkg::*) ;;
    *) packages+=("$arg") ;;
    esac
done
if [ $simulate = 1 ]; then
    for package in "${packages[@]}"; do
        if grep -qx "$package" "$FAKE_DIR/unknown"; then
            echo "E: Unable to locate package $package"
            exit 100
        fi
        echo "Inst $package (1.0 Debian:12 [amd64])"
        sed -n "s/^$package:\(.*\)/Remv \1 [0.3.65-3]/p" "$FAKE_DIR/removes"
    done
    exit 0
fi
echo "apt-get $*" >> "$FAKE_DIR/log"
FAKE
printf '#!/usr/bin/env bash\nexec "$@"\n' > "$work/bin/sudo"
# A user who is not root, on a machine without sudo: a PATH of the fakes but sudo, with
# the few tools the set-up runs.
mkdir -p "$work/nosudo"
printf '#!/usr/bin/env bash\necho 1000\n' > "$work/nosudo/id"
for tool in apt-get dpkg-query; do ln -s "$work/bin/$tool" "$work/nosudo/$tool"; done
for tool in bash sed grep tr head dirname; do ln -s "$(command -v $tool)" "$work/nosudo/$tool"; done
chmod +x "$work/bin/"* "$work/nosudo/id"

passed=0
failed=0
# case NAME WANTED INSTALLED REMOVES UNKNOWN EXPECTED_INSTALL EXPECTED_MESSAGE STATUS [PATH]
#   lists are space-separated; EXPECTED_INSTALL is what `apt-get install` gets, or
#   "-" for no install at all; EXPECTED_MESSAGE is a text the output must hold; STATUS
#   is the set-up's; PATH is where it finds its commands (the fakes with sudo).
case_() {
    local name=$1 wanted=$2 installed=$3 removes=$4 unknown=$5 expected=$6 message=$7
    local status=$8 path=${9:-$work/bin:$PATH}
    printf '%s\n' $wanted > "$work/root/scripts/packages/list"
    printf '%s\n' $installed > "$work/installed"
    printf '%s\n' $removes > "$work/removes"
    printf '%s\n' $unknown > "$work/unknown"
    : > "$work/log"
    local output got
    output=$(FAKE_DIR=$work PATH=$path "$(command -v bash)" -c \
        '. "$0/scripts/setup.sh"; quarvel_install_packages list' "$work/root" 2>&1)
    got=$?
    local installs
    installs=$(grep ' install ' "$work/log" | sed 's/.*--no-install-recommends //')
    local problems=()
    if [ "$expected" = "-" ]; then
        [ -z "$installs" ] || problems+=("installed '$installs'")
    else
        [ "$installs" = "$expected" ] || problems+=("installed '$installs', expected '$expected'")
    fi
    if [ -n "$message" ] && ! grep -qF -- "$message" <<< "$output"; then
        problems+=("no '$message' in: $output")
    fi
    [ "$got" = "$status" ] || problems+=("status $got, expected $status")
    if [ ${#problems[@]} -eq 0 ]; then
        passed=$((passed + 1))
        echo "ok - $name"
    else
        failed=$((failed + 1))
        echo "not ok - $name: ${problems[*]}"
    fi
}

case_ "nothing missing, nothing run" "a b" "a b" "" "" - "" 0
case_ "the missing ones installed together" "a b c" "b" "" "" "a c" "installing a c" 0
case_ "a package that would remove another is left out" \
    "a pulseaudio c" "pipewire-pulse" "pulseaudio:pipewire-pulse" "" "a c" \
    "not installing pulseaudio: it would take the place of pipewire-pulse" 0
case_ "a removal apt-get reports is enough to leave it out, and stops the set-up" \
    "a newaudio" "" "newaudio:oldaudio" "" "a" "not installing newaudio: it would remove oldaudio" 1
case_ "pulseaudio is installed where nothing competes" \
    "pulseaudio" "" "" "" "pulseaudio" "installing pulseaudio" 0
case_ "pulseaudio beside PipeWire is left out even if apt-get would remove nothing" \
    "pulseaudio xvfb" "pipewire-pulse" "" "" "xvfb" "it would take the place of pipewire-pulse" 0
case_ "a package apt-get cannot find is left out, the rest installed, and the set-up stops" \
    "a nosuch b" "" "" "nosuch" "a b" "stopping, since what follows needs nosuch" 1
case_ "only packages apt-get cannot install: nothing installed, the set-up stops" \
    "nosuch" "" "" "nosuch" - "not installing nosuch: apt-get cannot install it here" 1
case_ "when everything is left out for what the machine has, nothing is installed" \
    "pulseaudio" "pipewire-pulse" "" "" - "not installing pulseaudio" 0
case_ "not root and no sudo: the missing packages named, the set-up stops" \
    "a b" "b" "" "" - "please install them and start again: a" 1 "$work/nosudo"
case_ "not root and no sudo, nothing missing: nothing asked" "a" "a" "" "" - "" 0 "$work/nosudo"

# Playing needs neither the test tools nor a sound server of its own.
for package in $(sed -e 's/#.*//' "$source_dir/scripts/packages/play"); do
    if grep -qx "$package" <(sed -e 's/#.*//' "$source_dir/scripts/packages/test"); then
        failed=$((failed + 1))
        echo "not ok - $package is in both the play and the test list"
    fi
    case $package in
    pulseaudio* | xvfb | xdotool | x11-* | libgtest-dev | libbenchmark-dev | clang-format)
        failed=$((failed + 1))
        echo "not ok - ./play would install the test tool $package"
        ;;
    esac
done

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
