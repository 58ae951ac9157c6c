#!/usr/bin/env python3
"""Checks one platform's archive in dist/ as scripts/release.sh wrote it: its name, its
line in SHA256SUMS, its members (one top folder holding the shipped programs, setup.ini,
KIT-LAYOUT.txt, CHANGELOG.md, docs/ with the operations, kit and kitcheck guides, and
example-kit/ with the launcher named setup_console, its setup.ini and its script; sorted,
one time, owner 0, modes 0755/0644), their bytes (the programs as built in
build/release-<platform>/bin, the texts as in the source, KIT-LAYOUT.txt as its section of
docs/kits.md; in a Windows archive with CR LF line ends and a Windows Java home in
setup.ini), the programs themselves (Windows programs through pe_check, POSIX programs
stripped), and the example kit run as it stands (Windows: under Wine, WINEPREFIX given):
status 0, its script's output, the version in the log right after the header, the same
version as kitcheck --version.

  dist_check.py --source DIR --platform windows-x86|windows-x64|native --version V
                --program NAME=DESCRIPTION... --version-header FILE
"""
import argparse
import calendar
import re
import subprocess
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
# The ceilings are the sizes measured and a small margin: 97,792 and 105,984 bytes once;
# 112,128 and 119,296 with the shared-machine mends (random names and private access lists
# for the pipe, the log and the script, the lock places), the exact folders from the
# system and the window that hears the session's end.
MOST_BYTES = {"launcher": {"x86": 112 * 1024, "x64": 119 * 1024}}


def kit_layout(source):
    """The text of KIT-LAYOUT.txt: the fenced block between its two markers in docs/kits.md."""
    guide = open(os.path.join(source, "docs", "kits.md"), "rb").read()
    opening = b"<!-- KIT-LAYOUT.txt begins -->\n```text\n"
    begin = guide.index(opening) + len(opening)
    return guide[begin:guide.index(b"```\n<!-- KIT-LAYOUT.txt ends -->", begin)]


# The source of each text an archive holds beside the programs, by its name there.
TEXTS = {
    "setup.ini": "examples/setup.ini",
    "CHANGELOG.md": "CHANGELOG.md",
    "docs/operations.md": "docs/operations.md",
    "docs/kits.md": "docs/kits.md",
    "docs/kitcheck.md": "docs/kitcheck.md",
}
# The example kit of each system: its texts and its script, by their names there.
EXAMPLE_KIT = {
    "windows": {"example-kit/setup.ini": "examples/kit/windows/setup.ini",
                "example-kit/install.cmd": "examples/kit/windows/install.cmd"},
    "posix": {"example-kit/setup.ini": "examples/kit/posix/setup.ini",
              "example-kit/install.sh": "examples/kit/posix/install.sh"},
}
WINDOWS_JAVA_HOME = b"JAVA_HOME=C:\\Program Files\\Java\\jre"


def as_shipped(name, data, windows):
    """A text as a Windows or POSIX archive holds it."""
    if not windows:
        return data
    if name == "setup.ini":
        data = re.sub(rb"(?m)^JAVA_HOME=.*$", WINDOWS_JAVA_HOME.replace(b"\\", b"\\\\"), data)
    return data.replace(b"\n", b"\r\n")


def run_to_end(command, cwd, env):
    """(status, standard output) of a program run to its end; (None, "") when it does not end.
    The output goes through a file: a Wine service that the program's start brought up
    would hold a pipe open long after the program has ended."""
    with tempfile.TemporaryFile() as out:
        try:
            status = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.DEVNULL, timeout=300).returncode
        except subprocess.TimeoutExpired:
            return None, ""
        out.seek(0)
        return status, out.read().decode("utf-8", "replace")


def run_example_kit(r, kit, source, version, windows, exe):
    """Runs the extracted example kit as its user would, and kitcheck --version beside it."""
    launcher = os.path.join(kit, "setup_console" + exe)
    log = os.path.join(kit, "run.log")
    env = dict(os.environ, HOME=kit, XDG_DATA_HOME=os.path.join(kit, "data"), TMPDIR=kit)
    if windows:
        if not env.get("WINEPREFIX"):
            r.expect(False, "the example kit runs under Wine", "no WINEPREFIX given")
            return
        run = ["bash", os.path.join(os.path.abspath(source), "scripts", "wine-run.sh")]
        log_arg = "Z:" + log.replace("/", "\\")
    else:
        run = []
        log_arg = log
    status, out = run_to_end(run + [launcher, "-applogloc", log_arg, "hello", "two words"], kit, env)
    if status is None:
        r.expect(False, "the example kit ends")
        return
    r.expect(status == 0, "the example kit ends with 0", "status %d: %s" % (status, out))
    said = "Example install: arguments: -applogloc %s hello \"two words\"" % log_arg if windows else \
        "Example install: 4 arguments: -applogloc %s hello two words" % log_arg
    r.expect(said in out.replace("\r", ""), "the example kit's script says: " + said, "it wrote: " + out)
    lines = open(log, "rb").read().decode("utf-8", "replace").replace("\r", "").split("\n") if os.path.exists(log) else []
    header = [i for i, l in enumerate(lines) if l.startswith("Launcher started")]
    entry = "INFO: Launcher::version=" + version
    r.expect(len(header) == 1 and header[0] + 4 < len(lines) and lines[header[0] + 4] == entry,
             "the log names the version right after its header: " + entry, "log: %s" % lines[:12])
    r.expect("INFO: Launcher::main=0" in lines, "the log ends the run with INFO: Launcher::main=0")
    _, said = run_to_end(run + [os.path.join(os.path.dirname(kit), "kitcheck" + exe), "--version"], kit, env)
    said = said.replace("\r", "")
    r.expect(said == "kitcheck %s\n" % version, "kitcheck --version says the same version", said)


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
    texts = {name: as_shipped(name, open(os.path.join(args.source, source), "rb").read(), windows)
             for name, source in TEXTS.items()}
    texts["KIT-LAYOUT.txt"] = as_shipped("KIT-LAYOUT.txt", kit_layout(args.source), windows)
    for name, source in EXAMPLE_KIT["windows" if windows else "posix"].items():
        texts[name] = as_shipped(name, open(os.path.join(args.source, source), "rb").read(), windows)
    executables = ["%s%s" % (name, exe) for name in programs] + ["example-kit/setup_console" + exe]
    if not windows:
        executables.append("example-kit/install.sh")
    folders = ["docs", "example-kit"]
    want = sorted([top] + ["%s/%s" % (top, m) for m in set(texts) | set(executables) | set(folders)])
    members = read_members(path)
    names = [m[0] for m in members]
    r.expect(names == want, "members in order: " + ", ".join(want), "found " + ", ".join(names))
    r.expect(len({m[2] for m in members}) == 1, "every member has one time", "times %s" % sorted({m[2] for m in members}))
    r.expect(all(m[3] == 0 and m[4] == 0 for m in members), "every member is owned by 0:0")
    for name, mode, _, _, _, content in members:
        executable = content is None or name[len(top) + 1:] in executables
        r.expect(mode == (0o755 if executable else 0o644), "%s has mode %o" % (name, mode))

    contents = {m[0]: m[5] for m in members}
    for text, want in texts.items():
        r.expect(contents.get(top + "/" + text) == want,
                 "%s is %s as it stands%s" % (text, "its section of docs/kits.md" if text == "KIT-LAYOUT.txt"
                                              else "its source", ", with CR LF line ends" if windows else ""))
        got = contents.get(top + "/" + text) or b""
        bare = got.replace(b"\r\n", b"").count(b"\n") if windows else got.count(b"\r\n")
        r.expect(bare == 0, "%s has %s line ends only" % (text, "CR LF" if windows else "LF"))
    if windows:
        r.expect(WINDOWS_JAVA_HOME in contents.get(top + "/setup.ini", b""),
                 "the Windows setup.ini names a Windows Java home")
    r.expect(contents.get(top + "/example-kit/setup_console" + exe) == contents.get(top + "/launcher" + exe),
             "example-kit/setup_console%s is the shipped launcher" % exe)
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
        # The example kit as its user runs it, from the archive's own files.
        unpacked = os.path.join(tmp, "unpacked")
        for name, mode, _, _, _, content in members:
            where = os.path.join(unpacked, name)
            if content is None:
                os.makedirs(where, exist_ok=True)
            else:
                os.makedirs(os.path.dirname(where), exist_ok=True)
                open(where, "wb").write(content)
                os.chmod(where, mode)
        run_example_kit(r, os.path.join(unpacked, top, "example-kit"), args.source, args.version, windows, exe)
    print("%d checks failed" % r.failed if r.failed else "all checks passed")
    return 1 if r.failed else 0


if __name__ == "__main__":
    sys.exit(main())
