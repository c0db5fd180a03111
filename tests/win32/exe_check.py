#!/usr/bin/env python3
"""Checks quarvel.exe itself: its machine, its bitmap resources 101..111 (Korean,
4-bit, the pictures the build made, without their file headers), its manifest, its
version and that it imports only DLLs that every Windows has.

    exe_check.py PROGRAM x86|x64 VERSION BMP101 ... BMP111
"""

import re
import struct
import sys

MACHINES = {"x86": 0x14C, "x64": 0x8664}
KOREAN = 0x412
RT_BITMAP, RT_MANIFEST, RT_VERSION = 2, 24, 16
# DLLs of Windows itself (Windows 7 and later); nothing of a compiler's runtime.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "winmm.dll",
               "shell32.dll", "ole32.dll", "advapi32.dll", "msvcrt.dll"}


class Pe:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise AssertionError("not an MZ executable")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise AssertionError("no PE header")
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self.pe32plus = magic == 0x20B
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        directories = optional + (112 if self.pe32plus else 96)
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(16)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, vaddr, rsize, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((vaddr, max(vsize, rsize), raw))

    def offset(self, rva):
        for vaddr, size, raw in self.sections:
            if vaddr <= rva < vaddr + size:
                return raw + rva - vaddr
        raise AssertionError("address %#x is in no section" % rva)

    def string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        rva, _ = self.directories[1]
        names = []
        while True:
            entry = struct.unpack_from("<IIIII", self.data, self.offset(rva))
            if entry == (0, 0, 0, 0, 0):
                return names
            names.append(self.string(entry[3]))
            rva += 20

    def resources(self):
        """{(type, id, language): bytes}, for resources named by number."""
        base, _ = self.directories[2]
        found = {}

        def walk(rva, path):
            at = self.offset(base + rva)
            named, numbered = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + numbered):
                name, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                key = path + ((None if name & 0x80000000 else name),)
                if target & 0x80000000:
                    walk(target & 0x7FFFFFFF, key)
                else:
                    data_rva, size = struct.unpack_from("<II", self.data, self.offset(base + target))
                    start = self.offset(data_rva)
                    found[key] = self.data[start:start + size]

        walk(0, ())
        return found


def check(program, arch, version, bitmaps):
    with open(program, "rb") as exe:
        pe = Pe(exe.read())
    problems = []
    if pe.machine != MACHINES[arch]:
        problems.append("machine %#x, expected %#x" % (pe.machine, MACHINES[arch]))
    if pe.pe32plus != (arch == "x64"):
        problems.append("wrong optional header for %s" % arch)
    if pe.subsystem != 2:
        problems.append("subsystem %d, expected 2 (GUI)" % pe.subsystem)

    imports = [name.lower() for name in pe.imports()]
    foreign = sorted(set(imports) - SYSTEM_DLLS)
    if foreign:
        problems.append("imports DLLs that are not Windows' own: %s" % ", ".join(foreign))

    resources = pe.resources()
    for number, path in enumerate(bitmaps, start=101):
        languages = [key[2] for key in resources if key[:2] == (RT_BITMAP, number)]
        if languages != [KOREAN]:
            problems.append("bitmap %d in languages %s, expected only 0x412" % (number, languages))
            continue
        dib = resources[(RT_BITMAP, number, KOREAN)]
        header_size, width, height, planes, bits = struct.unpack_from("<IiiHH", dib, 0)
        if header_size != 40 or bits != 4 or planes != 1:
            problems.append("bitmap %d: header %d bytes, %d bits" % (number, header_size, bits))
        with open(path, "rb") as bmp:
            if dib != bmp.read()[14:]:
                problems.append("bitmap %d differs from %s without its file header" % (number, path))
    other_bitmaps = sorted(key[1] for key in resources if key[0] == RT_BITMAP
                           and not 101 <= (key[1] or 0) <= 100 + len(bitmaps))
    if other_bitmaps:
        problems.append("other bitmaps: %s" % other_bitmaps)

    manifests = [value for key, value in resources.items() if key[:2] == (RT_MANIFEST, 1)]
    if len(manifests) != 1:
        problems.append("%d manifests with id 1" % len(manifests))
    else:
        manifest = manifests[0].decode("utf-8")
        if not re.search(r'<requestedExecutionLevel\s+level="asInvoker"\s+uiAccess="false"\s*/>', manifest):
            problems.append("the manifest does not ask for asInvoker without UI access")
        if "Common-Controls" in manifest or "dependency" in manifest:
            problems.append("the manifest depends on an assembly (common controls?)")
        if not re.search(r"<dpiAware[^>]*>\s*true\s*</dpiAware>", manifest):
            problems.append("the manifest does not declare DPI awareness")

    versions = [value for key, value in resources.items() if key[0] == RT_VERSION]
    wanted = [int(part) for part in version.split(".")] + [0]
    if len(versions) != 1:
        problems.append("%d version resources" % len(versions))
    else:
        fixed = versions[0].find(struct.pack("<I", 0xFEEF04BD))
        ms, ls = struct.unpack_from("<II", versions[0], fixed + 8)
        found = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
        if found != wanted[:4]:
            problems.append("file version %s, expected %s" % (found, wanted[:4]))
    return problems


def main():
    program, arch, version, bitmaps = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    problems = check(program, arch, version, bitmaps)
    for problem in problems:
        print("%s: %s" % (program, problem))
    if problems:
        return 1
    print("%s: %s, %d Korean 4-bit bitmaps, asInvoker, system DLLs only, version %s"
          % (program, arch, len(bitmaps), version))
    return 0


if __name__ == "__main__":
    sys.exit(main())
