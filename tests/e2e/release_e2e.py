#!/usr/bin/env python3
"""What ./release left in its folder, read as a distribution's or a store's reviewer
reads it: the sums of every artefact; the Debian package's fields, its files against the
install manifest of the same build (nothing from the build tree, no tests), its binary's
hardening and no RUNPATH, lintian without errors; the Windows zips holding exactly the
program, the tune, the texts, the licence and the notices, with fixed dates and modes;
the Windows programs' and installers' PE make-up, hardening, icons and version strings
(read with Debian's pefile); the web archive holding exactly the page's files with the
licence and the notices, and the page playing in Chromium under its own
Content-Security-Policy with no violation. An artefact whose toolchain was missing is
not there: its checks are skipped, saying so.

usage: release_e2e.py SOURCE_DIR DIST_DIR PACKAGE_BUILD_DIR VERSION"""

import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import urllib.request
import zipfile

import pefile

source, dist, build, version = sys.argv[1:5]
checks = []
# The dates ./release gave every artefact.
epoch = int(os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
    ["git", "-C", source, "log", "-1", "--format=%ct"], capture_output=True, text=True,
    check=True).stdout)
licence_text = open(os.path.join(source, "LICENSE"), "rb").read()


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

    # The binary as hardening-check reads it: PIE, full RELRO, stack protector, fortified
    # calls, control-flow protection marks; and no RUNPATH or RPATH (Debian policy 10.2).
    binary = os.path.join(unpacked, "usr/games/quarvel")
    readelf = lambda *options: subprocess.run(["readelf", "-W"] + list(options) + [binary],
                                              capture_output=True, text=True, check=True).stdout
    dynamic, symbols = readelf("-d"), readelf("--dyn-syms")
    check(not re.search(r"\((RUNPATH|RPATH)\)", dynamic),
          "the packaged binary has no RUNPATH or RPATH: %s"
          % re.findall(r"\((?:RUNPATH|RPATH)\).*", dynamic))
    check("Type:                              DYN" in readelf("-h") and
          "GNU_RELRO" in readelf("-l") and re.search(r"\(FLAGS_1\).*\bNOW\b", dynamic),
          "it is a PIE with full RELRO (RELRO, BIND_NOW)")
    check("__stack_chk_fail" in symbols and re.search(r"__\w+_chk@", symbols),
          "it calls the stack protector and fortified functions")
    # Debian 12's start files carry no IBT mark, so the linked binary has none either;
    # what -fcf-protection puts in the code is there.
    code = subprocess.run(["objdump", "-d", binary], capture_output=True, text=True,
                          check=True).stdout
    check("endbr64" in code, "its code has -fcf-protection's landing pads (endbr64)")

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
programs = {}
for name, machine in (("x86", 0x14C), ("x64", 0x8664)):
    path = os.path.join(dist, "quarvel-%s-windows-%s.zip" % (version, name))
    if not os.path.exists(path):
        print("skip - no %s: ./release skipped the Windows %s zip" % (os.path.basename(path), name))
        continue
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        wanted = ["quarvel.exe", "BGM.mid", "README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]
        check(names == wanted, "%s holds exactly, in this order, %s: %s"
              % (os.path.basename(path), ", ".join(wanted), names))
        # A zip's dates count seconds in twos.
        date = time.gmtime(epoch - epoch % 2)[:6]
        check(all(e.date_time == date and e.create_system == 3 and not e.extra and
                  e.external_attr >> 16 == (0o100755 if e.filename.endswith(".exe") else 0o100644)
                  for e in archive.infolist()),
              "every entry is dated SOURCE_DATE_EPOCH %s (UTC) with mode 0644, the program 0755, "
              "and no extra field" % (date,))
        if "quarvel.exe" in names:
            check(pe_machine(archive.read("quarvel.exe")) == machine,
                  "its quarvel.exe is a PE image for machine 0x%x" % machine)
            programs[name] = archive.read("quarvel.exe")
        if "LICENSE.txt" in names:
            check(archive.read("LICENSE.txt") == licence_text.replace(b"\n", b"\r\n"),
                  "its LICENSE.txt is LICENSE, with Windows' line ends")
        if "THIRD-PARTY-NOTICES.txt" in names:
            notices = archive.read("THIRD-PARTY-NOTICES.txt").decode("utf-8")
            check(all(part in notices for part in ("winpthreads", "mingw-w64 runtime",
                                                   "GCC Runtime Library", "NSIS"))
                  and "\r\n" in notices,
                  "its THIRD-PARTY-NOTICES.txt lists winpthreads, the mingw-w64 runtime, GCC's "
                  "runtime and NSIS with their terms")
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

installers = {}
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
    installers[name] = pefile.PE(path)


def version_strings(pe):
    return {key.decode(): value.decode() for info in getattr(pe, "FileInfo", [[]])[0]
            for table in getattr(info, "StringTable", []) for key, value in table.entries.items()}


def icons(pe):
    """The icon images of the PE's first icon group, by their directory entry's size."""
    found = {}
    groups, icons_of = {}, {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in kind.directory.entries:
            for language in entry.directory.entries:
                data = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                if kind.id == pefile.RESOURCE_TYPE["RT_GROUP_ICON"]:
                    groups.setdefault(entry.id, data)
                elif kind.id == pefile.RESOURCE_TYPE["RT_ICON"]:
                    icons_of[entry.id] = data
    group = groups[min(groups)] if groups else b""
    count = int.from_bytes(group[4:6], "little")
    for i in range(count):
        at = 6 + 14 * i
        width = group[at] or 256
        ident = int.from_bytes(group[at + 12:at + 14], "little")
        found[width] = icons_of.get(ident)
    return found


# The Windows programs, as a store's reviewer reads them: the protections mingw-w64 can
# give, no build time, their icon and their version strings.
CHARACTERISTICS = ["DYNAMIC_BASE", "NX_COMPAT", "TERMINAL_SERVER_AWARE"]
program_icons = {}
for name, data in sorted(programs.items()):
    pe = pefile.PE(data=data)
    what = "the %s quarvel.exe" % name
    flags = [f for f in CHARACTERISTICS + (["HIGH_ENTROPY_VA"] if name == "x64" else [])
             if not pe.OPTIONAL_HEADER.DllCharacteristics &
             pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_" + f]]
    check(not flags, "%s has DYNAMIC_BASE, NX_COMPAT, TERMINAL_SERVER_AWARE%s (missing: %s)"
          % (what, ", HIGH_ENTROPY_VA" if name == "x64" else "", flags))
    check(pe.FILE_HEADER.TimeDateStamp == 0, "its PE header carries no build time (%d)"
          % pe.FILE_HEADER.TimeDateStamp)
    check(b"*** stack smashing detected ***" in data and b"*** buffer overflow detected ***" in data,
          "it holds libssp's stack protector and fortify checks, which only protected code links")
    check(not any(root in data for root in (os.path.realpath(source).encode(),
                                            os.path.realpath(build).encode())),
          "it names neither the source nor the build folder")
    images = icons(pe)
    program_icons[name] = images
    check(sorted(images) == [16, 24, 32, 48, 256] and all(images.values()),
          "its icon has pictures of 16, 24, 32, 48 and 256 pixels: %s" % sorted(images))
    strings = version_strings(pe)
    check(strings.get("CompanyName") == "The Quarvel developers" and
          "MIT" in strings.get("LegalCopyright", "") and
          strings.get("ProductVersion") == version and strings.get("FileVersion") == version,
          "its version resource names the company, the copyright and the version: %s" % strings)

for name, pe in sorted(installers.items()):
    what = "the %s installer" % name
    if name in program_icons:
        check(icons(pe) == program_icons[name],
              "%s shows the program's icon, at the same sizes" % what)
    flags = [f for f in ("DYNAMIC_BASE", "NX_COMPAT")
             if not pe.OPTIONAL_HEADER.DllCharacteristics &
             pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_" + f]]
    check(not flags, "%s has DYNAMIC_BASE and NX_COMPAT (missing: %s)" % (what, flags))
    strings = version_strings(pe)
    check(strings.get("CompanyName") == "The Quarvel developers" and
          "MIT" in strings.get("LegalCopyright", "") and strings.get("ProductVersion") == version,
          "its version resource names the company, the copyright and the version: %s" % strings)

sys.path.insert(0, os.path.join(source, "tests", "e2e"))
import web_devtools  # noqa: E402
from xdesk import wait_for  # noqa: E402

# Records every report of the page's policy from the document's start, before any script
# of the page's runs.
LISTEN_FOR_VIOLATIONS = """window.quarvelViolations = [];
document.addEventListener("securitypolicyviolation", event => window.quarvelViolations.push(
    event.violatedDirective + " " + (event.blockedURI || "inline") + " " + event.sample));"""


def check_page_policy(folder):
    """The released page served as a static host (web/serve.py) serves it, in headless
    Chromium: it plays a game under its own policy, which reports nothing; a style of
    anyone else's is refused and reported, so the policy holds and is listened to."""
    page = open(os.path.join(folder, "index.html"), encoding="utf-8").read()
    policy = re.search(r'<meta http-equiv="Content-Security-Policy" content="([^"]+)">', page)
    if not check(policy, "its index.html names its own Content-Security-Policy"):
        return
    policy = policy.group(1)
    check(all(part in policy for part in ("default-src 'self'", "object-src 'none'",
                                          "base-uri 'none'", "'wasm-unsafe-eval'"))
          and "unsafe-inline" not in policy,
          "the policy allows only the page's own files, compiled WebAssembly and its own "
          "style: %s" % policy)
    server = web_devtools.PageServer(source, folder)
    browser = None
    try:
        headers = urllib.request.urlopen(server.url, timeout=10).headers
        check(headers.get("Content-Security-Policy") == policy and
              headers.get("X-Content-Type-Options") == "nosniff",
              "web/serve.py sends the same policy as a header, with X-Content-Type-Options: "
              "nosniff")
        chromium = shutil.which("chromium") or shutil.which("chromium-browser")
        if chromium is None:
            print("skip - no Chromium here (scripts/packages/web-test): the page is not played")
            return
        browser = web_devtools.Chromium(chromium)
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=LISTEN_FOR_VIOLATIONS)
        browser.open(server.url)
        ready = wait_for(lambda: browser.evaluate(
            "performance.getEntriesByName('quarvel-first-frame').length > 0"), 10)
        field = lambda: web_devtools.canvas_picture(browser, "Field")
        # The figure stands at the bottom: black above it is a falling drop.
        drops = lambda: any(field().at(x, y) == (0, 0, 0) for y in range(0, 300, 2)
                            for x in range(0, 244, 2))
        check(ready and not drops(), "the page draws its first frame, no drop before Space")
        browser.press("Space")
        check(wait_for(drops, 5), "Space starts a game: drops fall")
        time.sleep(1)
        check(browser.evaluate("document.getElementById('Field').width") == 244 and
              browser.evaluate("getComputedStyle(document.getElementById('Quarvel'))"
                               ".position") == "fixed",
              "the page's own style applies")
        violations = browser.evaluate("window.quarvelViolations")
        check(violations == [], "the page plays under its own policy with no violation: %s"
              % violations)
        browser.evaluate("""document.head.appendChild(document.createElement("style"))
            .textContent = "body { color: red; }";""")
        browser.pump(0.5)
        refused = browser.evaluate("window.quarvelViolations")
        check(refused and all(v.startswith("style-src") for v in refused),
              "a style of anyone else's is refused and reported: %s" % refused)
    finally:
        if browser is not None:
            browser.stop()
        server.stop()


# The web folder.
web = os.path.join(dist, "quarvel-%s-web.tar.gz" % version)
if not os.path.exists(web):
    print("skip - no %s: ./release skipped the web folder" % os.path.basename(web))
else:
    # The compiled module, its tune, its icons, and the page's own files as they are in web/.
    top = "quarvel-%s-web" % version
    page_sources = sorted(n for n in os.listdir(os.path.join(source, "web"))
                          if n.endswith((".html", ".js", ".css", ".webmanifest"))
                          or n == "THIRD-PARTY-NOTICES.txt")
    page_icons = ["icon-192.png", "icon-512.png", "icon-maskable-512.png"]
    expected = sorted(["quarvel.js", "quarvel.wasm", "BGM.ogg", "LICENSE.txt"] + page_icons +
                      page_sources)
    with tarfile.open(web) as archive:
        members = archive.getmembers()
        files = sorted(m.name[len(top) + 1:] for m in members if m.isfile())
        check(all(m.name == top or m.name.startswith(top + "/") for m in members),
              "%s holds one folder %s" % (os.path.basename(web), top))
        check(all(m.isfile() or m.isdir() for m in members), "only files and folders in it")
        check(files == expected, "it holds exactly the page's files %s: %s" % (expected, files))
        check(not [f for f in files if looks_built(f)], "nothing from the build tree")
        check(all(m.mode == (0o755 if m.isdir() else 0o644) and m.mtime == epoch and
                  m.uid == 0 and m.gid == 0 for m in members),
              "every file has mode 0644, the folder 0755, all owned by root and dated "
              "SOURCE_DATE_EPOCH")
        if "LICENSE.txt" in files:
            check(archive.extractfile(top + "/LICENSE.txt").read() == licence_text,
                  "its LICENSE.txt is LICENSE")
        if "THIRD-PARTY-NOTICES.txt" in files:
            notices = archive.extractfile(top + "/THIRD-PARTY-NOTICES.txt").read().decode()
            check(all(part in notices for part in ("Emscripten", "musl", "libc++",
                                                   "MuseScore_General")),
                  "its THIRD-PARTY-NOTICES.txt lists Emscripten's runtime, musl, LLVM's libc++ "
                  "and the soundfont the tune is rendered with")
        if "manifest.webmanifest" in files:
            manifest = archive.extractfile(top + "/manifest.webmanifest").read().decode()
            check(re.search(r'"id"\s*:', manifest), "its manifest has an id")
            claimed = re.findall(r'"src":\s*"([^"]+)",\s*"sizes":\s*"(\d+)x(\d+)"', manifest)
            real = [(src, archive.extractfile(top + "/" + src).read()[16:24])
                    for src, _, _ in claimed if src in files]
            check(claimed and [(src, int.from_bytes(ihdr[:4], "big"), int.from_bytes(ihdr[4:], "big"))
                               for src, ihdr in real] ==
                  [(src, int(w), int(h)) for src, w, h in claimed],
                  "each icon the manifest names is a PNG of the size it claims: %s" % claimed)
        if "index.html" in files:
            page = archive.extractfile(top + "/index.html").read().decode("utf-8", "replace")
            check("<title>Quarvel</title>" in page, "its index.html is the page \"Quarvel\"")
            check("MIT" in page, "its index.html names the licence")
            check(re.search(r'<meta name="description" content="[^"]{50,}">', page),
                  "its index.html has a meta description")
        if "quarvel.wasm" in files:
            check(archive.extractfile(top + "/quarvel.wasm").read(4) == b"\0asm",
                  "its quarvel.wasm is a WebAssembly module")
        folder = os.path.join(source, "build", "web")
        if os.path.isdir(folder):
            present = sorted(os.path.relpath(os.path.join(d, n), folder)
                             for d, _, names in os.walk(folder) for n in names)
            check(files == present, "it holds the files of build/web")
        with tempfile.TemporaryDirectory(prefix="quarvel-web-release-") as unpacked:
            archive.extractall(unpacked)
            check_page_policy(os.path.join(unpacked, top))

failed = checks.count(False)
print("%d passed, %d failed" % (len(checks) - failed, failed))
sys.exit(1 if failed else 0)
