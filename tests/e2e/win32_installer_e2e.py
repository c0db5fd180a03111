#!/usr/bin/env python3
"""End to end, black box: the Windows installer under Wine, in a fresh prefix. It installs
silently for all users: the files, the Start menu shortcut and the entry in Add or Remove
Programs are there; the installed game starts, shows its window and writes a best score;
installing again upgrades in place; the quiet uninstall removes everything the installer
made and keeps the best score. The same for the current user only, and for all users
into a folder given with /D=. Before all that, the installer's own PE make-up is checked
as the program's is.

With --other-installer, the installers of both architectures instead, in one 64-bit
prefix: each installed over the other, in both orders and both modes, leaves one copy,
of its own architecture, in its own folder, with one entry and one shortcut that starts
it; its uninstall then leaves nothing, and the best score stays.

    win32_installer_e2e.py --installer SETUP.exe --arch x86|x64 --program quarvel.exe
                           [--other-installer SETUP.exe --other-program quarvel.exe]
                           --probe win32_probe.exe --sources DIR --version VERSION
                           --output DIR

A prepared, never used Wine prefix is taken from $QUARVEL_WINE_TEMPLATE when it names one.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "win32"))
import exe_check  # noqa: E402
import win32_e2e  # noqa: E402
from win32_e2e import check  # noqa: E402
from xdesk import wait_for  # noqa: E402

KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Quarvel"
INSTALLED = ["BGM.mid", "LICENSE.txt", "README.txt", "THIRD-PARTY-NOTICES.txt", "Uninstall.exe",
             "quarvel.exe"]


def read(path):
    with open(path, "rb") as data:
        return data.read()


class Setup:
    def __init__(self, args, game):
        self.args = args
        self.built = args.program
        self.game = game
        drive = os.path.join(game.prefix, "drive_c")
        self.folders = {
            "AllUsers": os.path.join(drive, "Program Files (x86)" if args.arch == "x86"
                                     else "Program Files", "Quarvel"),
            "CurrentUser": os.path.join(self.user_folder(), "AppData", "Local", "Programs",
                                        "Quarvel"),
        }
        self.shortcuts = {
            "AllUsers": os.path.join(drive, "ProgramData", "Microsoft", "Windows", "Start Menu",
                                     "Programs", "Quarvel.lnk"),
            "CurrentUser": os.path.join(self.user_folder(), "AppData", "Roaming", "Microsoft",
                                        "Windows", "Start Menu", "Programs", "Quarvel.lnk"),
        }
        self.hives = {"AllUsers": "HKLM", "CurrentUser": "HKCU"}

    def user_folder(self):
        users = [folder for folder in glob.glob(os.path.join(self.game.prefix, "drive_c",
                                                             "users", "*"))
                 if os.path.basename(folder) != "Public" and os.path.isdir(folder)]
        return users[0]

    def wine(self, *args, timeout=120):
        return subprocess.run(["wine"] + list(args), env=self.game.env, capture_output=True,
                              timeout=timeout)

    def entry(self, mode, view="/reg:64"):
        """The uninstall entry's values, or None: in the 64-bit registry, where both
        architectures keep it."""
        result = self.wine("reg", "query", "%s\\%s" % (self.hives[mode], KEY), view)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            found = re.match(r"\s+(\S+)\s+(REG_\w+)\s+(.*?)\s*$", line)
            if found:
                values[found.group(1)] = found.group(3)
        return values

    def install(self, mode, what, folder=None):
        options = ["/S"] if mode == "AllUsers" else ["/S", "/CurrentUser"]
        if folder is not None:
            options.append("/D=" + self.windows_path(folder))
        result = self.wine(self.args.installer, *options)
        check(result.returncode == 0, "%s: setup.exe %s ends with 0" % (what, " ".join(options)))

    def check_installed(self, mode, folder):
        check(os.path.isdir(folder) and sorted(os.listdir(folder)) == INSTALLED,
              "%s holds exactly %s" % (folder, ", ".join(INSTALLED)))
        program = os.path.dirname(self.built)
        check(read(os.path.join(folder, "quarvel.exe")) == read(self.built) and
              read(os.path.join(folder, "THIRD-PARTY-NOTICES.txt")) ==
              read(os.path.join(program, "win32", "THIRD-PARTY-NOTICES.txt")) and
              read(os.path.join(folder, "BGM.mid")) == read(os.path.join(program, "BGM.mid")) and
              read(os.path.join(folder, "LICENSE.txt")) ==
              read(os.path.join(self.args.sources, "LICENSE")).replace(b"\n", b"\r\n"),
              "the program, the tune, the notices and the licence (with Windows' line ends) are "
              "the built ones")
        other = [name for name in self.folders if name != mode]
        check(not any(os.path.exists(place) for place in self.places() if place != folder)
              and not any(self.entry(name) for name in other)
              and not self.entry("AllUsers", "/reg:32"),
              "nothing is installed elsewhere, for the other mode or in the machine's 32-bit "
              "registry")

        shortcut = self.shortcuts[mode]
        check(os.path.isfile(shortcut), "the Start menu has the shortcut Quarvel.lnk")
        link = read(shortcut)
        target = self.windows_path(os.path.join(folder, "quarvel.exe"))
        check(target.lower().encode("utf-16-le") in link.lower() or
              target.lower().encode("ascii", "replace") in link.lower(),
              "the shortcut starts %s" % target)

        entry = self.entry(mode)
        check(entry is not None, "Add or Remove Programs has the entry %s\\%s"
              % (self.hives[mode], KEY))
        uninstaller = self.windows_path(os.path.join(folder, "Uninstall.exe"))
        wanted = {
            "DisplayName": "Quarvel",
            "DisplayVersion": self.args.version,
            "Publisher": "The Quarvel developers",
            "DisplayIcon": target,
            "InstallLocation": self.windows_path(folder),
            "UninstallString": '"%s" /%s' % (uninstaller, mode),
            "QuietUninstallString": '"%s" /%s /S' % (uninstaller, mode),
            "NoModify": "0x1",
            "NoRepair": "0x1",
        }
        for name, value in wanted.items():
            check(entry.get(name, "").lower() == value.lower(),
                  "its %s is %s: %s" % (name, value, entry.get(name)))
        size = int(entry.get("EstimatedSize", "0"), 16)
        files = sum(os.path.getsize(os.path.join(folder, name)) for name in INSTALLED)
        check(files // 1024 - 2 <= size <= files // 1024 + 8,
              "its EstimatedSize %d KB is the installed files' size" % size)
        return entry

    def places(self):
        """Every folder either architecture installs into by default."""
        drive = os.path.join(self.game.prefix, "drive_c")
        return list(self.folders.values()) + [os.path.join(drive, "Program Files (x86)", "Quarvel"),
                                              os.path.join(drive, "Program Files", "Quarvel")]

    def start_from_shortcut(self, mode):
        """The shortcut opened as the Start menu opens it: the game's window appears."""
        # start returns once the game has started; the game holds no pipe of the test's.
        result = subprocess.run(["wine", "start", self.windows_path(self.shortcuts[mode])],
                                env=self.game.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, timeout=120)
        window = self.game.desk.find_window("Quarvel", timeout=60)
        check(result.returncode == 0 and window is not None,
              "the shortcut starts the game: its window appears")
        self.game.desk.close_window(window)
        check(wait_for(lambda: self.game.desk.find_window("Quarvel", timeout=0.5) is None, 20),
              "and closing the window ends it")

    def windows_path(self, path):
        relative = os.path.relpath(path, os.path.join(self.game.prefix, "drive_c"))
        return "C:\\" + relative.replace("/", "\\")

    def uninstall(self, mode, folder, entry):
        quiet = re.match(r'"([^"]+)"\s*(.*)$', entry["QuietUninstallString"])
        result = self.wine(quiet.group(1), *quiet.group(2).split())
        check(result.returncode == 0, "the quiet uninstall string ends with 0")
        # The uninstaller goes on from a copy of itself in the temporary folder.
        gone = wait_for(lambda: not os.path.exists(folder) and self.entry(mode) is None, 60,
                        step=0.5)
        check(gone, "the uninstall removes %s and the entry" % folder)
        check(not os.path.exists(self.shortcuts[mode]), "and the shortcut")


def check_installer_pe(args):
    with open(args.installer, "rb") as exe:
        pe = exe_check.Pe(exe.read())
    check(pe.machine == exe_check.MACHINES[args.arch] and pe.pe32plus == (args.arch == "x64")
          and pe.subsystem == 2, "the installer is a %s Windows GUI program" % args.arch)
    imports = sorted({name.lower() for name in pe.imports()})
    check(set(imports) <= exe_check.SYSTEM_DLLS,
          "it imports only Windows' own DLLs: %s" % ", ".join(imports))


def play(setup, folder):
    """The installed game starts, shows its window and, hit, writes the best score."""
    game = setup.game
    windows = os.path.join(game.prefix, "drive_c", "windows", "Score.ini")
    with open(windows, "wb") as older:
        older.write(b"[RankScore]\r\nScore=%d\r\n" % win32_e2e.OLDER_BEST)
    game.args.program = os.path.join(folder, "quarvel.exe")
    game.start()
    win32_e2e.check_window(game)
    game.desk.key("space")
    notice, saved = win32_e2e.check_hit(game)
    win32_e2e.dismiss_notice(game, notice)
    game.desk.close_window(game.window)
    check(game.process.wait(20) == 0, "closing the window ends the installed game with 0")
    os.remove(windows)
    return saved


def check_mode(setup, mode, chosen=None):
    """Installs in `mode`, into the `chosen` folder or the mode's own, upgrades without
    naming the folder, and uninstalls."""
    game = setup.game
    folder = chosen or setup.folders[mode]
    setup.install(mode, "a fresh install", chosen)
    entry = setup.check_installed(mode, folder)
    saved = play(setup, folder) if game.score_file() is None else read(game.score_file())

    # An older copy's files are replaced in its folder, under the same entry.
    with open(os.path.join(folder, "quarvel.exe"), "wb") as older:
        older.write(b"an older quarvel.exe")
    setup.install(mode, "installing again")
    check(setup.check_installed(mode, folder) == entry,
          "the upgrade keeps the folder and the entry")

    setup.uninstall(mode, folder, entry)
    check(game.score_file() is not None and read(game.score_file()) == saved,
          "the best score in %s is kept" % game.score_file())


def check_over_each_other(setups, mode):
    """The first installed, then the second over it, then the second uninstalled."""
    first, second = setups
    score = os.path.join(first.user_folder(), "AppData", "Local", "Quarvel", "Score.ini")
    os.makedirs(os.path.dirname(score), exist_ok=True)
    kept = b"[RankScore]\r\nScore=77\r\n"
    with open(score, "wb") as best:
        best.write(kept)
    what = "%s over %s, %s" % (second.args.arch, first.args.arch, mode)
    first.install(mode, "%s: the %s installer" % (what, first.args.arch))
    first.check_installed(mode, first.folders[mode])
    second.install(mode, "%s: then the %s installer" % (what, second.args.arch))
    entry = second.check_installed(mode, second.folders[mode])
    second.start_from_shortcut(mode)
    second.uninstall(mode, second.folders[mode], entry)
    check(not any(os.path.exists(place) for place in second.places()) and
          not any(second.entry(name) for name in second.folders) and
          not second.entry("AllUsers", "/reg:32"),
          "%s: no copy, no entry is left" % what)
    check(read(score) == kept, "%s: the best score in Score.ini is kept" % what)


def main():
    parser = argparse.ArgumentParser()
    for name in ("installer", "arch", "program", "probe", "sources", "output", "version"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--other-installer", help="the other architecture's installer")
    parser.add_argument("--other-program", help="the other architecture's quarvel.exe")
    args = parser.parse_args()
    shutil.rmtree(args.output, ignore_errors=True)
    os.makedirs(args.output)
    if not os.path.isfile(args.installer):
        print("FAILED: no %s: build the windows_installer target first" % args.installer)
        return 1
    folder = tempfile.mkdtemp(prefix="quarvel-win32-setup-", dir=args.output)
    game = win32_e2e.Game(args, folder)

    def test():
        check_installer_pe(args)
        setup = Setup(args, game)
        if args.other_installer:
            other = argparse.Namespace(**vars(args))
            other.installer, other.program = args.other_installer, args.other_program
            other.arch = "x86" if args.arch == "x64" else "x64"
            check_installer_pe(other)
            both = [setup, Setup(other, game)]
            for mode in ("AllUsers", "CurrentUser"):
                check_over_each_other(both, mode)
                check_over_each_other(both[::-1], mode)
            return
        for mode in ("AllUsers", "CurrentUser"):
            check_mode(setup, mode)
        check_mode(setup, "AllUsers", os.path.join(game.prefix, "drive_c", "Games", "Quarvel"))

    return win32_e2e.run_game_test(game, folder, test)


if __name__ == "__main__":
    sys.exit(main())
