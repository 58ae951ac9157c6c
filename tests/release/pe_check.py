#!/usr/bin/env python3
"""Static check of a shipped Windows program, read from its bytes (no Windows needed):
its PE headers, the DLLs it imports, and its resources (the version resource, and where
given the manifest with the execution level it asks for, and the string table).

  pe_check.py PROGRAM.exe --machine x86|x64 --version-header launcher_version.h
              --description TEXT [--manifest FILE --elevation LEVEL] [--messages FILE]

Prints one line per check and ends with status 1 when any failed.
"""
import argparse
import os
import re
import struct
import sys

MACHINES = {"x86": (0x14C, 0x10B, "PE32"), "x64": (0x8664, 0x20B, "PE32+")}
SUBSYSTEM_CONSOLE = 3
RT_STRING, RT_VERSION, RT_MANIFEST = 6, 16, 24
# DLLs every Windows system has: what a self-contained program may import.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "shell32.dll", "advapi32.dll", "msvcrt.dll", "ntdll.dll",
    "gdi32.dll", "ole32.dll", "oleaut32.dll", "shlwapi.dll", "version.dll", "ws2_32.dll",
    "bcrypt.dll", "crypt32.dll", "secur32.dll", "userenv.dll", "comctl32.dll", "psapi.dll",
}


class PeFile:
    """The parts of a PE image the checks read."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        (self.machine, sections, self.timestamp, _, _, optsize, _) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        self.subsystem = struct.unpack_from("<H", data, opt + 68)[0]
        dirs = opt + (96 if self.magic == 0x10B else 112)
        self.directories = [struct.unpack_from("<II", data, dirs + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(sections):
            name, vsize, va, rawsize, rawptr = struct.unpack_from("<8sIIII", data, opt + optsize + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode(), va, max(vsize, rawsize), rawptr))

    def offset(self, rva):
        for _, va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError("address %#x is in no section" % rva)

    def cstring(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("latin-1")

    def imports(self):
        rva, _ = self.directories[1]
        names, at = [], self.offset(rva) if rva else None
        while at is not None:
            entry = struct.unpack_from("<IIIII", self.data, at)
            if entry == (0, 0, 0, 0, 0):
                break
            names.append(self.cstring(entry[3]))
            at += 20
        return names

    def resources(self):
        """{(type, name, language): bytes} for every resource with numeric identifiers."""
        rva, _ = self.directories[2]
        out = {}
        if not rva:
            return out
        base = self.offset(rva)

        def walk(at, path):
            named, ids = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + ids):
                ident, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                key = path + (ident if not ident & 0x80000000 else "name",)
                if target & 0x80000000:
                    walk(base + (target & 0x7FFFFFFF), key)
                else:
                    data_rva, size = struct.unpack_from("<II", self.data, base + target)
                    start = self.offset(data_rva)
                    out[key] = self.data[start:start + size]

        walk(base, ())
        return out


def string_table(resources):
    """{id: text} from the RT_STRING blocks: block n holds strings 16(n-1) .. 16n-1."""
    table = {}
    for (rtype, block, _), raw in resources.items():
        if rtype != RT_STRING:
            continue
        at = 0
        for i in range(16):
            (length,) = struct.unpack_from("<H", raw, at)
            at += 2
            if length:
                table[(block - 1) * 16 + i] = raw[at:at + 2 * length].decode("utf-16-le")
            at += 2 * length
    return table


def version_info(raw):
    """(fixed file info words, {string name: value}) of a VS_VERSIONINFO resource."""

    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", raw, at)
        end = raw.index(b"\0\0", at + 6)
        while (end - at - 6) % 2:
            end = raw.index(b"\0\0", end + 1)
        key = raw[at + 6:end].decode("utf-16-le")
        value_at = (end + 2 + 3) & ~3
        value_size = value_length * 2 if kind == 1 else value_length
        children_at = (value_at + value_size + 3) & ~3
        return key, raw[value_at:value_at + value_size], children_at, at + length

    key, fixed, child, end = node(0)
    if key != "VS_VERSION_INFO":
        raise ValueError("not a version resource: %r" % key)
    words = struct.unpack_from("<13I", fixed)
    strings = {}
    while child < end:
        name, _, sub, child_end = node(child)
        if name == "StringFileInfo":
            table_at = sub
            while table_at < child_end:
                _, _, entry, table_end = node(table_at)
                while entry < table_end:
                    k, v, _, entry_end = node(entry)
                    strings[k] = v.decode("utf-16-le").rstrip("\0")
                    entry = (entry_end + 3) & ~3
                table_at = (table_end + 3) & ~3
        child = (child_end + 3) & ~3
    return words, strings


def read_defines(header):
    """The #define NAME "text" and NAME number lines of the generated version header."""
    defines = {}
    for m in re.finditer(r'^#define (\w+) (?:"(.*)"|(\d+))$', open(header).read(), re.M):
        defines[m.group(1)] = m.group(2) if m.group(2) is not None else int(m.group(3))
    return defines


def read_messages(path):
    """{id: text} from the LAUNCHER_MESSAGE(id, "text") list, C escapes resolved."""
    text = open(path, encoding="latin-1").read()
    out = {}
    for m in re.finditer(r'^LAUNCHER_MESSAGE\((\d+), "((?:[^"\\]|\\.)*)"\)', text, re.M):
        out[int(m.group(1))] = m.group(2).encode("latin-1").decode("unicode_escape")
    return out


class Checks:
    def __init__(self, program):
        self.program, self.failed = program, 0

    def expect(self, ok, what, detail=""):
        print("%s: %s: %s%s" % ("ok" if ok else "FAIL", os.path.basename(self.program), what,
                                "" if ok or not detail else " (" + detail + ")"))
        self.failed += 0 if ok else 1


def check(args):
    c = Checks(args.program)
    pe = PeFile(open(args.program, "rb").read())
    machine, magic, kind = MACHINES[args.machine]
    c.expect(pe.machine == machine and pe.magic == magic, kind + " for " + args.machine,
             "machine %#x, optional header %#x" % (pe.machine, pe.magic))
    c.expect(pe.subsystem == SUBSYSTEM_CONSOLE, "console subsystem", "subsystem %d" % pe.subsystem)
    c.expect(pe.timestamp == 0, "no link time in the header", "time stamp %#x" % pe.timestamp)
    imports = pe.imports()
    foreign = [d for d in imports if d.lower() not in SYSTEM_DLLS]
    c.expect(imports and not foreign, "imports only system DLLs: " + ", ".join(imports), "not system: " + ", ".join(foreign))

    res = pe.resources()
    versions = [raw for (rtype, _, _), raw in res.items() if rtype == RT_VERSION]
    c.expect(len(versions) == 1, "one version resource", "%d found" % len(versions))
    if versions:
        d = read_defines(args.version_header)
        words, strings = version_info(versions[0])
        number = (d["LAUNCHER_VERSION_MAJOR"] << 16 | d["LAUNCHER_VERSION_MINOR"],
                  d["LAUNCHER_VERSION_PATCH"] << 16 | d["LAUNCHER_VERSION_TWEAK"])
        c.expect(words[0] == 0xFEEF04BD and words[2:4] == number and words[4:6] == number,
                 "file and product version numbers %s" % d["LAUNCHER_VERSION"], "words %r" % (words[2:6],))
        name = os.path.basename(args.program)
        want = {
            "FileVersion": d["LAUNCHER_VERSION"], "ProductVersion": d["LAUNCHER_VERSION"],
            "FileDescription": args.description, "ProductName": d["LAUNCHER_PRODUCT_NAME"],
            "CompanyName": d["LAUNCHER_COMPANY_NAME"], "LegalCopyright": d["LAUNCHER_COPYRIGHT"],
            "OriginalFilename": name, "InternalName": os.path.splitext(name)[0],
        }
        for key, value in want.items():
            c.expect(strings.get(key) == value, "version %s %r" % (key, value), "found %r" % strings.get(key))

    if args.manifest:
        manifests = [raw for (rtype, _, _), raw in res.items() if rtype == RT_MANIFEST]
        expected = open(args.manifest, "rb").read()
        c.expect(manifests == [expected], "the manifest as written in " + os.path.basename(args.manifest))
        level = ('level="%s"' % args.elevation).encode()
        c.expect(len(manifests) == 1 and level in manifests[0], "the manifest asks for execution level " + args.elevation)
    if args.messages:
        table, expected = string_table(res), read_messages(args.messages)
        c.expect(expected and table == expected, "the string table as listed in %s (%d texts)" %
                 (os.path.basename(args.messages), len(expected)),
                 "differs at ids %s" % sorted(k for k in set(table) | set(expected) if table.get(k) != expected.get(k)))
    return c.failed


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("program")
    p.add_argument("--machine", choices=sorted(MACHINES), required=True)
    p.add_argument("--version-header", required=True)
    p.add_argument("--description", required=True)
    p.add_argument("--manifest")
    p.add_argument("--elevation", help="the execution level the manifest asks for (with --manifest)")
    p.add_argument("--messages")
    args = p.parse_args()
    return 1 if check(args) else 0


if __name__ == "__main__":
    sys.exit(main())
