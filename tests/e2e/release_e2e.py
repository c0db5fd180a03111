#!/usr/bin/env python3
"""What ./release left in its folder: the sums of every artefact; the Debian package's
fields, its files against the install manifest of the same build (nothing from the build
tree, no tests), lintian without errors; the Windows zips holding exactly the program,
the tune and the text; the Windows installers' make-up; the web archive holding exactly
the page's files. An artefact whose toolchain was missing is not there: its checks are
skipped, saying so.

usage: release_e2e.py SOURCE_DIR DIST_DIR PACKAGE_BUILD_DIR VERSION"""

import hashlib
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import zipfile

source, dist, build, version = sys.argv[1:5]
checks = []


def check(condition, what):
    checks.append(bool(condition))
    print("ok -" if condition else "not ok -", what, flush=True)
    return bool(condition)


def sha256(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()


def pe_machine(data):
    """The COFF machine of a PE image: 0x14c i386, 0x8664 AMD64; None if not PE."""
    if data[:2] != b"MZ":
        return None
    at = int.from_bytes(data[0x3C:0x40], "little")
    if data[at:at + 4] != b"PE\0\0":
        return None
    return int.from_bytes(data[at + 4:at + 6], "little")


def looks_built(path):
    """A path that belongs to a build tree or to the tests, never to an artefact."""
    name = os.path.basename(path)
    return bool(re.search(r"(^|/)(CMakeFiles|_CPack_Packages|.*_autogen|tests?|e2e|Testing)(/|$)",
                          path) or re.search(
        r"(\.o|\.obj|\.a|\.ninja.*|\.cmake|\.py|\.map|\.pdb)$|^(CMakeCache\.txt|Makefile|"
        r"install_manifest.*\.txt|CTestTestfile\.cmake|compile_commands\.json)$", name))


tune = open(os.path.join(source, "resources", "BGM.mid"), "rb").read()

# The sums.
deb = "quarvel_%s_amd64.deb" % version
sums_file = os.path.join(dist, "SHA256SUMS")
artefacts = sorted(n for n in os.listdir(dist) if n not in ("SHA256SUMS", ".gitignore"))
sums = {}
if check(os.path.exists(sums_file), "SHA256SUMS is in %s" % dist):
    for line in open(sums_file):
        digest, name = line.split()
        sums[name.lstrip("*")] = digest
check(sorted(sums) == artefacts, "SHA256SUMS names every artefact: %s" % ", ".join(artefacts))
check(all(sums.get(n) == sha256(os.path.join(dist, n)) for n in artefacts),
      "every artefact has the sum SHA256SUMS gives")

# The Debian package.
package = os.path.join(dist, deb)
if not check(os.path.exists(package), "the Debian package is %s" % deb):
    print("%d passed, %d failed" % (checks.count(True), checks.count(False)))
    sys.exit(1)


def field(name):
    return subprocess.run(["dpkg-deb", "-f", package, name], capture_output=True, text=True,
                          check=True).stdout.strip()


check(field("Package") == "quarvel" and field("Version") == version and
      field("Architecture") == "amd64", "its control names quarvel %s for amd64" % version)
depends = [d.strip() for d in field("Depends").split(",")]
for declared in ("timgm6mb-soundfont | sf2-soundfont-gm", "fonts-nanum", "qt6-qpa-plugins"):
    check(declared in depends, "it depends on %s, opened at run time" % declared)
check(any(d.startswith("libqt6widgets6 (>=") for d in depends) and
      any(d.startswith("libc6 (>=") for d in depends) and
      all(any(d.split()[0] == linked for d in depends)
          for linked in ("libfluidsynth3", "libpulse0")),
      "its library dependencies are computed, with versions: %s" % field("Depends"))
check(not any("asan" in d or "ubsan" in d for d in depends), "it is not a sanitizer build")
check(field("Recommends") == "pulseaudio | pipewire-pulse", "it recommends a sound server")
check(field("Section") == "games", "its section is games")

listing = subprocess.run(["dpkg-deb", "-c", package], capture_output=True, text=True,
                         check=True).stdout.splitlines()
in_package = sorted(line.split(None, 5)[5][1:] for line in listing if not line.startswith("d"))
with tempfile.TemporaryDirectory(prefix="quarvel-manifest-") as stage:
    subprocess.run(["cmake", "--install", build, "--prefix", "/usr"], check=True,
                   env=dict(os.environ, DESTDIR=stage), stdout=subprocess.DEVNULL)
    # The manifest names the installed paths, with or without DESTDIR before them.
    manifest = sorted(re.sub("^" + re.escape(stage), "", line.strip())
                      for line in open(os.path.join(build, "install_manifest.txt"))
                      if line.strip())
check(in_package == manifest, "the package holds exactly the install manifest's %d files:\n  %s"
      % (len(manifest), "\n  ".join(in_package)))
for wanted in ("/usr/games/quarvel", "/usr/share/quarvel/BGM.mid",
               "/usr/share/applications/org.quarvel.Quarvel.desktop",
               "/usr/share/metainfo/org.quarvel.Quarvel.metainfo.xml",
               "/usr/share/icons/hicolor/48x48/apps/org.quarvel.Quarvel.png",
               "/usr/share/icons/hicolor/128x128/apps/org.quarvel.Quarvel.png",
               "/usr/share/man/man6/quarvel.6.gz", "/usr/share/doc/quarvel/copyright",
               "/usr/share/doc/quarvel/changelog.gz"):
    check(wanted in in_package, "it installs %s" % wanted)
check(not [p for p in in_package if looks_built(p) or not p.startswith("/usr/")],
      "nothing from the build tree, no test files, everything under /usr")

with tempfile.TemporaryDirectory(prefix="quarvel-deb-") as unpacked:
    subprocess.run(["dpkg-deb", "-x", package, unpacked], check=True)
    roots = [os.path.realpath(source).encode(), os.path.realpath(build).encode()]
    leaking = []
    for folder, _, files in os.walk(unpacked):
        for name in files:
            data = open(os.path.join(folder, name), "rb").read()
            if any(root in data for root in roots):
                leaking.append(name)
    check(not leaking, "no file names the source or build folder: %s" % leaking)
    copyright_text = open(os.path.join(unpacked, "usr/share/doc/quarvel/copyright")).read()
    licence = open(os.path.join(source, "LICENSE")).read()
    licence_lines = [l for l in licence.split("Permission", 1)[1].splitlines() if l.strip()]
    check(copyright_text.startswith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
        and "\nLicense: Expat\n" in copyright_text
        and "Copyright: 2026 The Quarvel developers" in copyright_text
        and all(" " + l in copyright_text for l in licence_lines[1:]),
        "the copyright file is machine-readable and carries LICENSE")
    man = subprocess.run(["zcat", os.path.join(unpacked, "usr/share/man/man6/quarvel.6.gz")],
                         capture_output=True, text=True).stdout
    check(re.search(r'^\.TH QUARVEL 6 [0-9-]+ "Quarvel %s"' % re.escape(version), man, re.M)
          and "@" not in man,
          "the manual page's heading names Quarvel %s" % version)
    check(open(os.path.join(unpacked, "usr/share/quarvel/BGM.mid"), "rb").read() == tune,
          "the packaged tune is the committed BGM.mid")

# Exit status 2: errors found; 1: lintian could not check the package.
lintian = subprocess.run(["lintian", "--fail-on", "error", "--display-level", ">=warning", package],
                         capture_output=True, text=True)
tags = [l for l in lintian.stdout.splitlines() if re.match(r"^[EW]: ", l)]
print("\n".join("  " + t for t in tags) or "  lintian: no errors, no warnings")
if lintian.returncode != 0:
    print(lintian.stderr, end="")
check(lintian.returncode == 0 and not [t for t in tags if t.startswith("E:")],
      "lintian checked the package and reports no errors (exit status %d)" % lintian.returncode)

# The Windows zips.
for name, machine in (("x86", 0x14C), ("x64", 0x8664)):
    path = os.path.join(dist, "quarvel-%s-windows-%s.zip" % (version, name))
    if not os.path.exists(path):
        print("skip - no %s: ./release skipped the Windows %s zip" % (os.path.basename(path), name))
        continue
    with zipfile.ZipFile(path) as archive:
        names = sorted(archive.namelist())
        check(names == ["BGM.mid", "README.txt", "quarvel.exe"],
              "%s holds exactly quarvel.exe, BGM.mid and README.txt: %s"
              % (os.path.basename(path), names))
        if "quarvel.exe" in names:
            check(pe_machine(archive.read("quarvel.exe")) == machine,
                  "its quarvel.exe is a PE image for machine 0x%x" % machine)
        if "BGM.mid" in names:
            check(archive.read("BGM.mid") == tune, "its BGM.mid is the committed tune")
        if "README.txt" in names:
            text = archive.read("README.txt").decode("utf-8", errors="replace")
            check("Space" in text and "Score.ini" in text and version in text,
                  "its README.txt names the version, the keys and where the best score is kept")
            check("MIT" in text, "its README.txt names the licence")

# The Windows installers: each a program of its own architecture that needs only
# Windows' own DLLs, as the programs it installs.
sys.path.insert(0, os.path.join(source, "tests", "win32"))
import exe_check  # noqa: E402

for name in ("x86", "x64"):
    path = os.path.join(dist, "quarvel-%s-windows-%s-setup.exe" % (version, name))
    if not os.path.exists(path):
        print("skip - no %s: ./release skipped the Windows %s installer"
              % (os.path.basename(path), name))
        continue
    with open(path, "rb") as setup:
        pe = exe_check.Pe(setup.read())
    check(pe.machine == exe_check.MACHINES[name] and pe.subsystem == 2,
          "%s is a Windows GUI program for machine 0x%x"
          % (os.path.basename(path), exe_check.MACHINES[name]))
    imports = {dll.lower() for dll in pe.imports()}
    check(imports <= exe_check.SYSTEM_DLLS, "it imports only Windows' own DLLs: %s"
          % ", ".join(sorted(imports)))

# The web folder.
web = os.path.join(dist, "quarvel-%s-web.tar.gz" % version)
if not os.path.exists(web):
    print("skip - no %s: ./release skipped the web folder" % os.path.basename(web))
else:
    # The compiled module, its tune, its icons, and the page's own files as they are in web/.
    top = "quarvel-%s-web" % version
    page_sources = sorted(n for n in os.listdir(os.path.join(source, "web"))
                          if n.endswith((".html", ".js", ".css", ".webmanifest")))
    icons = ["icon-192.png", "icon-512.png", "icon-maskable-512.png"]
    expected = sorted(["quarvel.js", "quarvel.wasm", "BGM.ogg"] + icons + page_sources)
    with tarfile.open(web) as archive:
        members = archive.getmembers()
        files = sorted(m.name[len(top) + 1:] for m in members if m.isfile())
        check(all(m.name == top or m.name.startswith(top + "/") for m in members),
              "%s holds one folder %s" % (os.path.basename(web), top))
        check(all(m.isfile() or m.isdir() for m in members), "only files and folders in it")
        check(files == expected, "it holds exactly the page's files %s: %s" % (expected, files))
        check(not [f for f in files if looks_built(f)], "nothing from the build tree")
        if "index.html" in files:
            page = archive.extractfile(top + "/index.html").read().decode("utf-8", "replace")
            check("<title>Quarvel</title>" in page, "its index.html is the page \"Quarvel\"")
            check("MIT" in page, "its index.html names the licence")
        if "quarvel.wasm" in files:
            check(archive.extractfile(top + "/quarvel.wasm").read(4) == b"\0asm",
                  "its quarvel.wasm is a WebAssembly module")
        folder = os.path.join(source, "build", "web")
        if os.path.isdir(folder):
            present = sorted(os.path.relpath(os.path.join(d, n), folder)
                             for d, _, names in os.walk(folder) for n in names)
            check(files == present, "it holds the files of build/web")

failed = checks.count(False)
print("%d passed, %d failed" % (len(checks) - failed, failed))
sys.exit(1 if failed else 0)
