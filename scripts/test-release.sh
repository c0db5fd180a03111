#!/usr/bin/env bash
# The release part of ./test: ./release --all makes every artefact into
# build/test-release/dist, and a second ./release of the same sources makes them again
# in another folder with another time zone, umask and locale: both must give the same
# SHA256SUMS. Meanwhile the two Windows installers are installed over each other under
# Wine. Then the artefacts are checked, and the Debian package is installed into a bare
# Debian 12 and played there (skipped, saying why, where no such tree can be made). A
# release builds its own Windows and web programs and installs packages, so it runs
# here, as a step of its own, and not in ctest. Skipped with QUARVEL_SKIP_RELEASE=1.
set -euo pipefail
. "$(dirname "$0")/setup.sh"

if [ "${QUARVEL_SKIP_RELEASE:-0}" = 1 ]; then
    echo "quarvel: the release part is skipped (QUARVEL_SKIP_RELEASE=1)"
    exit 0
fi

# Every artefact is demanded, so every toolchain is installed first.
quarvel_enable_i386
quarvel_install_packages play release web web-test windows

work=$QUARVEL_ROOT/build/test-release
dist=$work/dist
pkg=$QUARVEL_ROOT/build/release-pkg
"$QUARVEL_ROOT/release" --all --dist "$dist"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$pkg/CMakeCache.txt")
status=0

# The two installers over each other, in a Wine prefix of their own, while the second
# release builds.
cmake --build "$QUARVEL_ROOT/build/windows-x64" --target win32_probe >/dev/null
(
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    exec python3 "$QUARVEL_ROOT/tests/e2e/win32_installer_e2e.py" \
        --installer "$dist/quarvel-$version-windows-x64-setup.exe" --arch x64 \
        --program "$QUARVEL_ROOT/build/windows-x64/quarvel.exe" \
        --other-installer "$dist/quarvel-$version-windows-x86-setup.exe" \
        --other-program "$QUARVEL_ROOT/build/windows-x86/quarvel.exe" \
        --probe "$QUARVEL_ROOT/build/windows-x64/tests/win32/win32_probe.exe" --version "$version" \
        --sources "$QUARVEL_ROOT" --output "$work/installers"
) >"$work/installers.log" 2>&1 &
installers_job=$!

# The second release: the same sources (as they are in this folder, committed or not)
# copied to another folder, built there with another time zone (UTC+14), umask and
# locale, and the first release's SOURCE_DATE_EPOCH, which it took from the last commit.
# The copy keeps its own build folders from one run to the next.
other=$work/elsewhere/quarvel
mkdir -p "$other"
find "$other" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
git -C "$QUARVEL_ROOT" ls-files -z --cached --others --exclude-standard |
    (cd "$QUARVEL_ROOT" && while IFS= read -r -d '' file; do
        [ -e "$file" ] && printf '%s\0' "$file"
    done) |
    tar -C "$QUARVEL_ROOT" --null -T - -cf - | tar -C "$other" -xf -
second=$work/second-dist
epoch=$(git -C "$QUARVEL_ROOT" log -1 --format=%ct)
echo "quarvel: the second release, in ${other#"$QUARVEL_ROOT"/} (TZ UTC+14, umask 0002, LC_ALL=C)"
(
    umask 0002
    export TZ=Pacific/Kiritimati LC_ALL=C LANG=C SOURCE_DATE_EPOCH=$epoch
    "$other/release" --all --dist "$second"
) >"$work/second-release.log" 2>&1 || {
    cat "$work/second-release.log"
    status=1
}

if [ $status -eq 0 ]; then
    echo "quarvel: the first and the second release's SHA256SUMS:"
    paste -d ' ' <(awk '{print $2, $1}' "$dist/SHA256SUMS") <(awk '{print $1}' "$second/SHA256SUMS") |
        awk '{printf "  %-40s %s\n  %-40s %s %s\n", $1, $2, "", $3, ($2 == $3 ? "same" : "DIFFERENT")}'
    if cmp -s "$dist/SHA256SUMS" "$second/SHA256SUMS"; then
        echo "ok - the second release, elsewhere, gives the same SHA256SUMS"
    else
        differing=$(diff "$dist/SHA256SUMS" "$second/SHA256SUMS" | sed -n 's/^> [0-9a-f]*  //p' || true)
        echo "not ok - the second release gives other bytes for:" $differing
        for name in $differing; do
            if command -v diffoscope >/dev/null 2>&1; then
                diffoscope --text "$work/diffoscope-$name.txt" "$dist/$name" "$second/$name" || true
                echo "  $name: diffoscope's report in ${work#"$QUARVEL_ROOT"/}/diffoscope-$name.txt"
                head -n 40 "$work/diffoscope-$name.txt"
            else
                echo "  $name: where they differ, diffoscope (not installed here) would show"
            fi
        done
        status=1
    fi
fi

wait $installers_job || status=1
echo "quarvel: the two installers over each other under Wine:"
cat "$work/installers.log"

# Debian's Python, which has Debian's pefile.
/usr/bin/python3 "$QUARVEL_ROOT/tests/e2e/release_e2e.py" "$QUARVEL_ROOT" "$dist" "$pkg" "$version" ||
    status=1
deb_status=0
python3 "$QUARVEL_ROOT/tests/e2e/deb_e2e.py" "$dist/quarvel_${version}_amd64.deb" || deb_status=$?
case $deb_status in
0) ;;
77) echo "quarvel: the package's install into a bare Debian 12 is skipped (reason above)" ;;
*) status=1 ;;
esac
exit $status
