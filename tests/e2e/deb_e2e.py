#!/usr/bin/env python3
"""The Debian package installed as a player installs it, with `apt-get install ./...deb`,
into a bare Debian 12 (a debootstrap minbase tree): it pulls in its declared
dependencies and nothing else, starts without a display with its one line, and under an
Xvfb in that tree shows the window "Quarvel", plays a game and plays its installed tune.

The bare tree is made once (a few minutes) under $QUARVEL_DEBOOTSTRAP_DIR, by default
/var/tmp/quarvel-debootstrap, and reused: each run installs into an overlay over it, which
is thrown away afterwards, and the downloaded packages are kept beside it. Skipped (exit
77) where no tree can be made: not root, no debootstrap, no Debian mirror reachable.

usage: deb_e2e.py PACKAGE.deb"""

import fcntl
import glob
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xdesk import Picture, wait_for  # noqa: E402

SKIP = 77
SUITE = "bookworm"
CACHE = os.environ.get("QUARVEL_DEBOOTSTRAP_DIR", "/var/tmp/quarvel-debootstrap")
BASE = os.path.join(CACHE, SUITE + "-minbase")
STAMP = BASE + ".stamp"
ARCHIVES = os.path.join(CACHE, "archives")
PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/usr/local/games:/usr/games"
# What the test itself needs in the tree, installed only after the package's own install.
TEST_TOOLS = ["xvfb", "xdotool", "x11-apps", "pulseaudio", "pulseaudio-utils"]
# What the package must pull in: the synthesiser it links and what it opens at run
# time; and what it only recommends.
DECLARED = ["libfluidsynth3", "timgm6mb-soundfont", "fonts-nanum", "qt6-qpa-plugins"]
RECOMMENDED = ["pulseaudio", "pipewire-pulse"]
PLAYER_Y = 315
BLACK = (0, 0, 0)

checks = []


def check(condition, what):
    checks.append(bool(condition))
    print("ok -" if condition else "not ok -", what, flush=True)
    return bool(condition)


def skip(why):
    print("skip - %s" % why, flush=True)
    sys.exit(SKIP)


def debian_sources():
    """(types, uri, suite, components) of the machine's own Debian 12 sources."""
    found = []
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        if not os.path.exists(path):
            continue
        for line in open(path):
            words = re.sub(r"\[[^]]*\]", "", line.split("#")[0]).split()
            if len(words) >= 4 and words[0] == "deb":
                found.append(("deb", words[1], words[2], words[3:]))
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        for stanza in re.split(r"\n\s*\n", open(path).read()):
            fields = {}
            for line in stanza.splitlines():
                if line.startswith("#") or ":" not in line or line[0].isspace():
                    continue
                key, value = line.split(":", 1)
                fields[key.strip().lower()] = value.split()
            if fields.get("enabled", ["yes"])[0] == "no" or "deb" not in fields.get("types", []):
                continue
            for uri in fields.get("uris", []):
                for suite in fields.get("suites", []):
                    found.append(("deb", uri, suite, fields.get("components", ["main"])))
    wanted = {SUITE, SUITE + "-updates", SUITE + "-security"}
    return [s for s in found if s[2] in wanted]


def reachable(uri):
    try:
        with urllib.request.urlopen("%s/dists/%s/InRelease" % (uri.rstrip("/"), SUITE),
                                    timeout=15) as answer:
            return answer.status == 200
    except OSError:
        return False


class Tree:
    """An overlay over the bare tree, with /proc, /dev/shm and the package cache mounted."""

    def __init__(self):
        self.run = tempfile.mkdtemp(prefix="run-", dir=CACHE)
        self.root = os.path.join(self.run, "root")
        self.mounts = []
        self.processes = []

    def open(self):
        for name in ("upper", "work", "root"):
            os.makedirs(os.path.join(self.run, name))
        options = "lowerdir=%s,upperdir=%s/upper,workdir=%s/work" % (BASE, self.run, self.run)
        if subprocess.run(["mount", "-t", "overlay", "overlay", "-o", options, self.root],
                          stderr=subprocess.DEVNULL).returncode == 0:
            self.mounts.append(self.root)
        else:
            # No overlay file system here: a copy, which takes longer.
            os.rmdir(self.root)
            subprocess.run(["cp", "-a", "--reflink=auto", BASE, self.root], check=True)
        self._mount(["-t", "proc", "proc"], "proc")
        self._device_nodes()
        self._mount(["-t", "tmpfs", "-o", "mode=1777", "tmpfs"], "dev/shm")
        self._mount(["--bind", ARCHIVES], "var/cache/apt/archives")
        shutil.copy("/etc/resolv.conf", os.path.join(self.root, "etc", "resolv.conf"))

    def _mount(self, args, where):
        target = os.path.join(self.root, where)
        os.makedirs(target, exist_ok=True)
        subprocess.run(["mount"] + args + [target], check=True)
        self.mounts.append(target)

    def _device_nodes(self):
        nodes = {"null": (1, 3), "zero": (1, 5), "full": (1, 7), "random": (1, 8),
                 "urandom": (1, 9), "tty": (5, 0)}
        for name, (major, minor) in nodes.items():
            path = os.path.join(self.root, "dev", name)
            if not os.path.exists(path):
                os.mknod(path, 0o666 | 0o020000, os.makedev(major, minor))

    def env(self, **extra):
        env = {"PATH": PATH, "HOME": "/root", "LANG": "C.UTF-8",
               "DEBIAN_FRONTEND": "noninteractive"}
        env.update(extra)
        return env

    def _enter(self, cwd):
        def enter():
            os.chroot(self.root)
            os.chdir(cwd)
        return enter

    def run_in(self, args, env=None, cwd="/", timeout=900, **kwargs):
        return subprocess.run(args, env=env or self.env(), preexec_fn=self._enter(cwd),
                              timeout=timeout, capture_output=True, **kwargs)

    def start(self, args, env, cwd="/", **kwargs):
        process = subprocess.Popen(args, env=env, preexec_fn=self._enter(cwd), **kwargs)
        self.processes.append(process)
        return process

    def apt_get(self, *args):
        result = self.run_in(["apt-get", "-q", "-y", "-o", "DPkg::Lock::Timeout=600"] + list(args),
                             text=True)
        if result.returncode != 0:
            print(result.stdout[-3000:] + result.stderr[-3000:])
        return result.returncode == 0

    def installed(self):
        out = self.run_in(["dpkg-query", "-W", "-f", "${Package}\t${db:Status-Abbrev}\n"],
                          text=True).stdout
        return {line.split("\t")[0] for line in out.splitlines() if line.endswith("\tii ")}

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        # Anything else still running in the tree was started here too (a package's script).
        for pid in os.listdir("/proc"):
            try:
                if pid.isdigit() and os.readlink("/proc/%s/root" % pid).startswith(self.root):
                    os.kill(int(pid), signal.SIGKILL)
            except OSError:
                pass
        for target in reversed(self.mounts):
            if subprocess.run(["umount", target], stderr=subprocess.DEVNULL).returncode != 0:
                time.sleep(1)
                subprocess.run(["umount", "-l", target])
        with open("/proc/self/mounts") as mounts:
            busy = [line for line in mounts if (" %s" % self.run) in line]
        if busy:
            print("note - still mounted, %s is left in place: %s" % (self.run, busy))
            return
        subprocess.run(["rm", "-rf", "--one-file-system", self.run])


def make_base(sources):
    """The bare Debian 12 tree, made once: debootstrap minbase and the machine's mirrors."""
    os.makedirs(ARCHIVES, exist_ok=True)
    os.makedirs(os.path.join(ARCHIVES, "partial"), exist_ok=True)
    if not os.path.exists(STAMP):
        mirror = next(uri for _, uri, suite, _ in sources if suite == SUITE)
        started = time.monotonic()
        making = BASE + ".new"
        subprocess.run(["rm", "-rf", "--one-file-system", making, BASE])
        result = subprocess.run(["debootstrap", "--variant=minbase", SUITE, making, mirror],
                                capture_output=True, text=True)
        if result.returncode != 0:
            print(result.stdout[-3000:] + result.stderr[-3000:])
            subprocess.run(["rm", "-rf", "--one-file-system", making])
            skip("debootstrap could not make the tree (its output is above)")
        with open(os.path.join(making, "etc", "apt", "sources.list"), "w") as out:
            for kind, uri, suite, components in sources:
                out.write("%s %s %s %s\n" % (kind, uri, suite, " ".join(components)))
        # No service is started from inside the tree.
        policy = os.path.join(making, "usr", "sbin", "policy-rc.d")
        with open(policy, "w") as out:
            out.write("#!/bin/sh\nexit 101\n")
        os.chmod(policy, 0o755)
        # The package lists of the tree's own first update come with it.
        subprocess.run(["chroot", making, "apt-get", "-q", "update"], check=True,
                       stdout=subprocess.DEVNULL, env={"PATH": PATH, "LANG": "C.UTF-8"})
        subprocess.run(["chroot", making, "apt-get", "clean"], check=True, env={"PATH": PATH})
        os.rename(making, BASE)
        with open(STAMP, "w") as out:
            out.write("made by deb_e2e.py with debootstrap --variant=minbase %s %s\n"
                      % (SUITE, mirror))
        print("note - the bare Debian 12 tree was made in %.0f s" % (time.monotonic() - started),
              flush=True)


def dependency_closure(tree, start):
    """`start` and every installed package it needs through Depends and Pre-Depends."""
    fields = "${Package}\t${db:Status-Abbrev}\t${Pre-Depends}, ${Depends}\t${Provides}\n"
    out = tree.run_in(["dpkg-query", "-W", "-f", fields], text=True).stdout
    depends, providers = {}, {}
    for line in out.splitlines():
        name, status, needs, provides = line.split("\t")
        if status != "ii ":
            continue
        depends[name] = [alternatives.split("|") for alternatives in needs.split(",")
                         if alternatives.strip()]
        for virtual in provides.split(","):
            if virtual.strip():
                providers.setdefault(virtual.split()[0].strip(), []).append(name)
    closure, queue = set(), [start]
    while queue:
        name = queue.pop()
        if name in closure or name not in depends:
            continue
        closure.add(name)
        for alternatives in depends[name]:
            names = [a.split()[0].split(":")[0].strip() for a in alternatives]
            for candidate in names:
                chosen = [candidate] if candidate in depends else providers.get(candidate, [])
                if chosen:
                    queue.extend(chosen)
                    break
    return closure


def capture(tree, env, window):
    data = tree.run_in(["xwd", "-id", window, "-silent"], env=env, timeout=30).stdout
    return Picture.from_xwd(data)


def black_above(picture, bottom):
    return [(x, y) for y in range(0, bottom) for x in range(picture.width)
            if picture.at(x, y) == BLACK]


def play(tree):
    """Xvfb, a silent PulseAudio and the game, all inside the tree."""
    env = tree.env(XDG_RUNTIME_DIR="/tmp/quarvel-run", XDG_DATA_HOME="/tmp/quarvel-play/data")
    for folder in ("tmp/quarvel-run", "tmp/quarvel-play"):
        os.makedirs(os.path.join(tree.root, folder), mode=0o700)
    read_end, write_end = os.pipe()
    tree.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24",
                "-nolisten", "tcp", "-noreset"], env, pass_fds=(write_end,),
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()
    if not check(number, "Xvfb starts in the tree"):
        return
    env["DISPLAY"] = ":" + number
    tree.start(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                "--disable-shm=yes", "-L", "module-null-sink sink_name=silent",
                "-L", "module-native-protocol-unix"], env,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    socket = os.path.join(tree.root, "tmp/quarvel-run/pulse/native")
    check(wait_for(lambda: os.path.exists(socket), 10), "PulseAudio starts in the tree")

    # No other BGM.mid where the game looks first: what plays is the installed tune.
    check(not os.path.exists(os.path.join(tree.root, "tmp/quarvel-play/BGM.mid")) and
          not os.path.exists(os.path.join(tree.root, "usr/games/BGM.mid")),
          "no BGM.mid in the current folder or beside the program")
    game = tree.start(["quarvel"], env, cwd="/tmp/quarvel-play",
                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def find():
        out = tree.run_in(["xdotool", "search", "--onlyvisible", "--name", "^Quarvel$"],
                          env=env, text=True, timeout=30).stdout.split()
        return out[0] if out else None

    window = wait_for(find, 20, step=0.2)
    if not check(window, "the window \"Quarvel\" appears"):
        game.kill()
        print(game.communicate()[1].decode(errors="replace"))
        return
    tree.run_in(["xdotool", "windowfocus", "--sync", window], env=env, timeout=30)

    idle = wait_for(lambda: (lambda p: p if black_above(p, PLAYER_Y + 23) else None)(
        capture(tree, env, window)), 5)
    check(idle is not None and not black_above(idle, PLAYER_Y),
          "the figure is drawn and no drop falls before Space")

    recorded = tree.run_in(["timeout", "-s", "INT", "3", "parec", "--device=silent.monitor",
                            "--raw", "--format=s16le", "--rate=44100", "--channels=2"],
                           env=env, timeout=30).stdout
    samples = struct.unpack("<%dh" % (len(recorded) // 2), recorded[: len(recorded) // 2 * 2])
    rms = math.sqrt(sum(s * s for s in samples) / max(len(samples), 1)) / 32768
    check(len(samples) > 44100 and rms > 0.005,
          "the tune from /usr/share/quarvel/BGM.mid plays (rms %.3f)" % rms)

    tree.run_in(["xdotool", "key", "space"], env=env, timeout=30)
    first = wait_for(lambda: (lambda p: p if black_above(p, PLAYER_Y - 30) else None)(
        capture(tree, env, window)), 3)
    time.sleep(0.15)
    later = capture(tree, env, window)
    if check(first is not None, "Space starts a game: a drop appears"):
        lowest = lambda p: max((y for _, y in black_above(p, PLAYER_Y - 30)), default=-1)
        check(lowest(later) > lowest(first), "the drop falls (lowest black row %d, then %d)"
              % (lowest(first), lowest(later)))


def main():
    package = os.path.abspath(sys.argv[1])
    if os.geteuid() != 0:
        skip("not root: a Debian tree is made and entered as root")
    if shutil.which("debootstrap") is None:
        skip("no debootstrap here (Debian package debootstrap)")
    sources = debian_sources()
    if not any(suite == SUITE for _, _, suite, _ in sources):
        skip("the machine's apt sources name no Debian 12 (%s) mirror" % SUITE)
    if not reachable(
            next(uri for _, uri, suite, _ in sources if suite == SUITE)):
        skip("the Debian mirror of the machine's apt sources cannot be reached")
    if not check(os.path.exists(package), "the package %s is made" % package):
        return 1
    os.makedirs(CACHE, exist_ok=True)
    # One run at a time: the tree is made once, and the package cache is shared.
    lock = open(os.path.join(CACHE, "lock"), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    started = time.monotonic()
    make_base(sources)

    version = subprocess.run(["dpkg-deb", "-f", package, "Version"], capture_output=True,
                             text=True, check=True).stdout.strip()
    tree = Tree()
    try:
        tree.open()
        check(tree.apt_get("update"), "apt-get update in the tree")
        before = tree.installed()
        shutil.copy(package, os.path.join(tree.root, "tmp"))
        name = "./" + os.path.basename(package)
        installed = tree.run_in(["apt-get", "install", "-q", "-y", "--no-install-recommends",
                                 "-o", "DPkg::Lock::Timeout=600", name], cwd="/tmp", text=True)
        if not check(installed.returncode == 0, "apt-get install %s in a bare Debian 12" % name):
            print(installed.stdout[-4000:] + installed.stderr[-4000:])
            return 1
        added = tree.installed() - before
        needed = dependency_closure(tree, "quarvel")
        check("quarvel" in added, "the package is installed")
        missing = [p for p in DECLARED if p not in added]
        check(not missing, "it pulled in its declared dependencies %s (missing: %s)"
              % (", ".join(DECLARED), missing))
        extra = sorted(added - needed)
        check(not extra, "it pulled in nothing its dependencies do not need (%d packages; "
              "extra: %s)" % (len(added), extra))
        check(not [p for p in RECOMMENDED if p in added],
              "the recommended sound server is not required")
        ldd = tree.run_in(["ldd", "/usr/games/quarvel"], text=True)
        check(ldd.returncode == 0 and "not found" not in ldd.stdout,
              "every library the program links is installed")
        check(tree.run_in(["apt-get", "check"], text=True).returncode == 0,
              "apt-get check: the tree is consistent")

        share = os.path.join(tree.root, "usr", "share")
        tune = os.path.join(share, "quarvel", "BGM.mid")
        check(os.path.exists(tune) and open(tune, "rb").read(4) == b"MThd",
              "the tune is installed at /usr/share/quarvel/BGM.mid")
        metainfo = os.path.join(share, "metainfo", "org.quarvel.Quarvel.metainfo.xml")
        check(subprocess.run(["appstreamcli", "validate", "--no-net", metainfo]).returncode == 0,
              "appstreamcli validate passes on the installed metainfo")
        check('<release version="%s"' % version in open(metainfo).read(),
              "the installed metainfo names the release %s" % version)
        desktop = os.path.join(share, "applications", "org.quarvel.Quarvel.desktop")
        check(subprocess.run(["desktop-file-validate", desktop]).returncode == 0,
              "desktop-file-validate passes on the installed desktop entry")
        man = tree.run_in(["zcat", "/usr/share/man/man6/quarvel.6.gz"], text=True)
        check(man.returncode == 0 and re.search(r"^\.TH QUARVEL 6 ", man.stdout, re.M),
              "the manual page is installed in section 6")

        korean = tree.run_in(["fc-list", ":lang=ko", "family"], text=True)
        check(korean.returncode == 0 and korean.stdout.strip(),
              "a Hangul font is there for the status texts: %s"
              % korean.stdout.strip().splitlines()[:1])

        bare = tree.run_in(["quarvel"], text=True, timeout=30)
        lines = bare.stderr.splitlines()
        check(bare.returncode == 1 and len(lines) == 1 and "graphical display" in lines[0]
              and not bare.stdout,
              "without a display, quarvel says so in one line and exits 1: %r" % bare.stderr)

        check(tree.apt_get("install", "--no-install-recommends", *TEST_TOOLS),
              "the test's own tools are installed in the tree: %s" % " ".join(TEST_TOOLS))
        play(tree)
    finally:
        tree.close()
    print("note - this run took %.0f s" % (time.monotonic() - started))
    failed = checks.count(False)
    print("%d passed, %d failed" % (len(checks) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
