#!/usr/bin/env bash
# The package set-up of ./play and ./test against a fake apt-get and dpkg-query: it
# installs what is missing, leaves out a package whose installation would remove or
# take the place of one the machine has, and says so. The fakes stand in for the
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
chmod +x "$work/bin/"*

passed=0
failed=0
# case NAME WANTED INSTALLED REMOVES UNKNOWN EXPECTED_INSTALL EXPECTED_MESSAGE
#   lists are space-separated; EXPECTED_INSTALL is what `apt-get install` gets, or
#   "-" for no install at all; EXPECTED_MESSAGE is a text the output must hold.
case_() {
    local name=$1 wanted=$2 installed=$3 removes=$4 unknown=$5 expected=$6 message=$7
    printf '%s\n' $wanted > "$work/root/scripts/packages/list"
    printf '%s\n' $installed > "$work/installed"
    printf '%s\n' $removes > "$work/removes"
    printf '%s\n' $unknown > "$work/unknown"
    : > "$work/log"
    local output
    output=$(FAKE_DIR=$work PATH="$work/bin:$PATH" bash -c \
        '. "$0/scripts/setup.sh"; quarvel_install_packages list' "$work/root" 2>&1)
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
    if [ ${#problems[@]} -eq 0 ]; then
        passed=$((passed + 1))
        echo "ok - $name"
    else
        failed=$((failed + 1))
        echo "not ok - $name: ${problems[*]}"
    fi
}

case_ "nothing missing, nothing run" "a b" "a b" "" "" - ""
case_ "the missing ones installed together" "a b c" "b" "" "" "a c" "installing a c"
case_ "a package that would remove another is left out" \
    "a pulseaudio c" "pipewire-pulse" "pulseaudio:pipewire-pulse" "" "a c" \
    "not installing pulseaudio: it would take the place of pipewire-pulse"
case_ "a removal apt-get reports is enough to leave it out" \
    "a newaudio" "" "newaudio:oldaudio" "" "a" "not installing newaudio: it would remove oldaudio"
case_ "pulseaudio is installed where nothing competes" \
    "pulseaudio" "" "" "" "pulseaudio" "installing pulseaudio"
case_ "pulseaudio beside PipeWire is left out even if apt-get would remove nothing" \
    "pulseaudio xvfb" "pipewire-pulse" "" "" "xvfb" "it would take the place of pipewire-pulse"
case_ "a package apt-get cannot find is left out, the rest installed" \
    "a nosuch b" "" "" "nosuch" "a b" "not installing nosuch: apt-get cannot install it here"
case_ "when everything is left out nothing is installed" \
    "pulseaudio" "pipewire-pulse" "" "" - "not installing pulseaudio"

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
