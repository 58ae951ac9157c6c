#!/usr/bin/env python3
"""Checks one platform's archive in dist/ as scripts/release.sh wrote it: its name, its
line in SHA256SUMS, its members (one top folder holding the shipped programs, setup.ini
and KIT-LAYOUT.txt, sorted, one time, owner 0, modes 0755/0644), their bytes (the
programs as built in build/release-<platform>/bin, setup.ini as in examples/, KIT-LAYOUT.txt
as its section of docs/kits.md), and the programs themselves: Windows programs through
pe_check, POSIX programs stripped.

  dist_check.py --source DIR --platform windows-x86|windows-x64|native --version V
                --program NAME=DESCRIPTION... --version-header FILE
"""
import argparse
import calendar
import hashlib
import os
import platform
import struct
import sys
import tarfile
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe_check  # noqa: E402

# The manifest each shipped Windows program carries, as written in the source, and the
# execution level it asks for: the launcher runs installers, kitcheck changes nothing.
# Both carry the launcher's string table.
MANIFESTS = {
    "launcher": ("resources/launcher.manifest", "requireAdministrator"),
    "kitcheck": ("kitcheck/kitcheck.manifest", "asInvoker"),
}

class Report:
    def __init__(self):
        self.failed = 0

    def expect(self, ok, what, detail=""):
        print("%s: %s%s" % ("ok" if ok else "FAIL", what, "" if ok or not detail else " (" + detail + ")"))
        self.failed += 0 if ok else 1


# The Windows launcher's size, far from what a kit author would mind but far below what
# one use of the C++ streams costs (their locale code adds about 800 kB): a header that
# brings them in is caught here rather than in a reader's copy of the figures.
# The ceilings are the sizes measured (97,792 and 105,984 bytes) and a small margin.
MOST_BYTES = {"launcher": {"x86": 100 * 1024, "x64": 108 * 1024}}


def kit_layout(source):
    """The text of KIT-LAYOUT.txt: the fenced block between its two markers in docs/kits.md."""
    guide = open(os.path.join(source, "docs", "kits.md"), "rb").read()
    opening = b"<!-- KIT-LAYOUT.txt begins -->\n```text\n"
    begin = guide.index(opening) + len(opening)
    return guide[begin:guide.index(b"```\n<!-- KIT-LAYOUT.txt ends -->", begin)]


def read_members(path):
    """[(name, mode, time, uid, gid, data or None for a folder)] in archive order."""
    out = []
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as z:
            for i in z.infolist():
                mode = i.external_attr >> 16
                when = calendar.timegm(i.date_time + (0, 0, 0))
                out.append((i.filename.rstrip("/"), mode & 0o7777, when, 0, 0,
                            None if i.is_dir() else z.read(i)))
    else:
        with tarfile.open(path) as t:
            for i in t.getmembers():
                data = t.extractfile(i).read() if i.isfile() else None
                out.append((i.name, i.mode, i.mtime, i.uid, i.gid, data))
    return out


def elf_is_stripped(data):
    """Whether an ELF file has no symbol table and no debug sections."""
    if data[:4] != b"\x7fELF" or data[4] != 2:
        return False
    shoff = struct.unpack_from("<Q", data, 0x28)[0]
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    names_at = struct.unpack_from("<Q", data, shoff + shstrndx * shentsize + 0x18)[0]
    for i in range(shnum):
        name_off, kind = struct.unpack_from("<II", data, shoff + i * shentsize)
        name = data[names_at + name_off:data.index(b"\0", names_at + name_off)]
        if kind == 2 or name.startswith(b".debug"):  # SHT_SYMTAB
            return False
    return True


def elf_needs(data):
    """What a 64-bit little-endian ELF program needs of the machine's dynamic loader: its
    interpreter (PT_INTERP), whether it has a dynamic section, and the symbol versions it
    requires (SHT_GNU_verneed: ["libc.so.6 GLIBC_2.34", ...])."""
    phoff = struct.unpack_from("<Q", data, 0x20)[0]
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    interp, dynamic = None, False
    for i in range(phnum):
        kind, _, offset, _, _, size = struct.unpack_from("<IIQQQQ", data, phoff + i * phentsize)
        if kind == 3:  # PT_INTERP
            interp = data[offset:offset + size].rstrip(b"\0").decode()
        dynamic = dynamic or kind == 2  # PT_DYNAMIC
    shoff = struct.unpack_from("<Q", data, 0x28)[0]
    shentsize, shnum = struct.unpack_from("<HH", data, 0x3A)
    sections = [struct.unpack_from("<IIQQQQII", data, shoff + i * shentsize) for i in range(shnum)]
    versions = []
    for _, kind, _, _, offset, _, link, info in sections:
        if kind != 0x6FFFFFFE:  # SHT_GNU_verneed
            continue
        strings = sections[link][4]
        name = lambda at: data[strings + at:data.index(b"\0", strings + at)].decode()
        entry = offset
        for _ in range(info):
            _, count, file_at, aux, following = struct.unpack_from("<HHIII", data, entry)
            at = entry + aux
            for _ in range(count):
                _, _, _, name_at, aux_next = struct.unpack_from("<IHHII", data, at)
                versions.append("%s %s" % (name(file_at), name(name_at)))
                at += aux_next
            entry += following
    return interp, dynamic, versions


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--source", required=True)
    p.add_argument("--platform", required=True, choices=["windows-x86", "windows-x64", "native"])
    p.add_argument("--version", required=True)
    p.add_argument("--version-header", required=True)
    p.add_argument("--program", action="append", required=True, help="NAME=DESCRIPTION")
    args = p.parse_args()

    windows = args.platform.startswith("windows")
    host = "%s-%s" % (platform.system().lower(), platform.machine())
    top = "tarvok-launcher-%s-%s" % (args.version, args.platform if windows else host)
    archive = top + (".zip" if windows else ".tar.gz")
    dist = os.path.join(args.source, "dist")
    path = os.path.join(dist, archive)
    r = Report()
    if not os.path.exists(path):
        r.expect(False, "dist holds " + archive, "found: " + ", ".join(sorted(os.listdir(dist))))
        return 1

    data = open(path, "rb").read()
    sums = open(os.path.join(dist, "SHA256SUMS")).read().splitlines()
    line = "%s  %s" % (hashlib.sha256(data).hexdigest(), archive)
    r.expect(line in sums, "SHA256SUMS holds " + line)
    listed = sorted(l.split("  ", 1)[1] for l in sums)
    r.expect(listed == sorted(f for f in os.listdir(dist) if f != "SHA256SUMS"),
             "SHA256SUMS covers every file in dist", "lists " + ", ".join(listed))

    exe = ".exe" if windows else ""
    programs = dict(spec.split("=", 1) for spec in args.program)
    texts = {"setup.ini": open(os.path.join(args.source, "examples/setup.ini"), "rb").read(),
             "KIT-LAYOUT.txt": kit_layout(args.source)}
    want = sorted([top] + ["%s/%s%s" % (top, name, exe) for name in programs] + ["%s/%s" % (top, t) for t in texts])
    members = read_members(path)
    names = [m[0] for m in members]
    r.expect(names == want, "members in order: " + ", ".join(want), "found " + ", ".join(names))
    r.expect(len({m[2] for m in members}) == 1, "every member has one time", "times %s" % sorted({m[2] for m in members}))
    r.expect(all(m[3] == 0 and m[4] == 0 for m in members), "every member is owned by 0:0")
    for name, mode, _, _, _, content in members:
        base = os.path.basename(name)
        program = content is not None and base.endswith(exe) and base[:len(base) - len(exe)] in programs
        r.expect(mode == (0o755 if content is None or program else 0o644), "%s has mode %o" % (name, mode))

    contents = {m[0]: m[5] for m in members}
    for text, want in texts.items():
        r.expect(contents.get(top + "/" + text) == want,
                 "%s is %s as it stands" % (text, "examples/setup.ini" if text == "setup.ini"
                                            else "the KIT-LAYOUT.txt section of docs/kits.md"))
    bindir = os.path.join(args.source, "build", "release-" + args.platform, "bin")
    with tempfile.TemporaryDirectory() as tmp:
        for name, description in programs.items():
            content = contents.get("%s/%s%s" % (top, name, exe))
            if content is None:
                continue
            r.expect(content == open(os.path.join(bindir, name + exe), "rb").read(),
                     "%s%s is the program built in %s" % (name, exe, os.path.relpath(bindir, args.source)))
            if not windows:
                r.expect(elf_is_stripped(content), "%s is a stripped ELF program" % name)
                # Static: it runs on any Linux of its architecture, whatever its C library.
                interp, dynamic, versions = elf_needs(content)
                r.expect(interp is None and not dynamic and not versions,
                         "%s is linked statically: no interpreter, no dynamic section, no symbol versions "
                         "required" % name,
                         "interpreter %s, dynamic section %s, requires %s" % (interp, dynamic, ", ".join(versions)))
                continue
            most = MOST_BYTES.get(name, {}).get(args.platform.rsplit("-", 1)[-1])
            r.expect(most is None or len(content) <= most, "%s%s takes at most %d bytes" % (name, exe, most or 0),
                     "it takes %d" % len(content))
            extracted = os.path.join(tmp, name + exe)
            open(extracted, "wb").write(content)
            manifest, elevation = MANIFESTS.get(name, (None, None))
            check = argparse.Namespace(
                program=extracted, machine=args.platform.split("-")[1], version_header=args.version_header,
                description=description, elevation=elevation,
                manifest=os.path.join(args.source, manifest) if manifest else None,
                messages=os.path.join(args.source, "resources/messages.def") if manifest else None)
            r.failed += pe_check.check(check)
    print("%d checks failed" % r.failed if r.failed else "all checks passed")
    return 1 if r.failed else 0


if __name__ == "__main__":
    sys.exit(main())
