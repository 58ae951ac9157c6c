#!/usr/bin/env python3
"""The examples of the kit authors' guides, held to what the programs do.

Kit examples: every fenced block marked ```ini kit is a properties file. It is laid out as
setup.ini in a kit folder of its own, with the files named by the HTML comment on the line
before the block, and judged by the built kitcheck (--json). The comment may name:

    <!-- kitcheck: expect=CODE,CODE files=PATH,PATH host=windows args="A B" exit=2 -->

expect: the finding codes kitcheck must report, no more and no fewer (default: none);
files: empty files made in the kit folder (".exe" ones start with "MZ", as a Windows program does); host: the launcher whose rules judge the kit
(default: this host's); args: the launcher's arguments; exit: kitcheck's exit status
(default: 0 without findings, 1 with).
Every ```ini block must be a kit example, so none escapes the judgement.

Quoting tables: the Markdown table after <!-- quoting-table: KEY --> has a value of KEY in
its first column and, in its second, the arguments the child receives, each in its own code
span. Each row runs the built launcher in a kit whose program is the test child, which prints
its argument vector, and is judged by kitcheck under the Windows rules, whose vector is the
one the child's C runtime builds there.

Status tables: the Markdown table after <!-- status-table --> lists the launcher's own
statuses, one a row: the signed number, its 32-bit hexadecimal and unsigned forms, the low
eight bits POSIX keeps, "retry" or "fail", and the meaning. Its rows are held to the one list
in the code (env/launcher_status.h, given by --statuses): the same statuses, each form of
the number right, and the advice the list's action gives.

usage: doc_examples.py --kitcheck K --launcher L --child C [--statuses H] DOC.md...
"""
import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(\S*)(.*)$")
OPTIONS = re.compile(r"^<!--\s*kitcheck:(.*?)-->\s*$")
TABLE = re.compile(r"^<!--\s*quoting-table:\s*(\S+)\s*-->\s*$")
STATUS_TABLE = re.compile(r"^<!--\s*status-table\s*-->\s*$")
STATUS = re.compile(r"LAUNCHER_STATUS\(\s*(\w+)\s*,\s*(-?\d+)\s*,\s*(\w+)\s*,")
SPAN = re.compile(r"`([^`]*)`")


class Failures:
    def __init__(self):
        self.count = 0

    def fail(self, where, text):
        self.count += 1
        print("FAIL %s: %s" % (where, text))


def kit_examples(path, lines, failures):
    """(line number, options, text) of every kit example; fails on an unmarked ini block."""
    found = []
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        info = (m.group(1) + m.group(2)).split()
        start = i
        i += 1
        body = []
        while i < len(lines) and not lines[i].startswith("```"):
            body.append(lines[i])
            i += 1
        i += 1
        if not info or info[0] != "ini":
            continue
        where = "%s:%d" % (os.path.basename(path), start + 1)
        if "kit" not in info[1:]:
            failures.fail(where, "an ini block that is not marked as a kit example (```ini kit)")
            continue
        options = {}
        o = OPTIONS.match(lines[start - 1]) if start > 0 else None
        if o:
            for item in shlex.split(o.group(1)):
                key, _, value = item.partition("=")
                options[key] = value
        found.append((where, options, "\n".join(body) + "\n"))
    return found


def quoting_rows(path, lines):
    """(line number, key, value, arguments) of every row of every quoting table."""
    rows = []
    for n, line in enumerate(lines):
        m = TABLE.match(line)
        if not m:
            continue
        k = n + 3  # the header and its rule
        while k < len(lines) and lines[k].startswith("|"):
            cells = [c.strip() for c in lines[k].strip().strip("|").split(" | ")]
            value = SPAN.findall(cells[0])
            rows.append(("%s:%d" % (os.path.basename(path), k + 1), m.group(1),
                         value[0] if len(value) == 1 else None, SPAN.findall(cells[1])))
            k += 1
    return rows


def environment(tmp):
    """The child's world kept inside the test's folder: log, temporary and lock folders."""
    env = dict(os.environ)
    for name in ("HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMP", "TEMP", "TMPDIR"):
        env[name] = os.path.join(tmp, name.lower())
        os.makedirs(env[name], mode=0o700, exist_ok=True)
    return env


def kitcheck(args, kit, launcher, extra, host, env):
    command = [args.kitcheck, "--json"] + (["--host", host] if host else []) + [os.path.join(kit, launcher)] + extra
    run = subprocess.run(command, capture_output=True, env=env, cwd=env["HOME"], timeout=120)
    try:
        return run.returncode, json.loads(run.stdout.decode("utf-8", "replace")), command
    except ValueError:
        return run.returncode, None, command


def judge_kit(args, where, options, text, failures):
    with tempfile.TemporaryDirectory() as tmp:
        env = environment(tmp)
        kit = os.path.join(tmp, "my kit")  # a blank in the kit's folder, as users' folders have
        os.makedirs(kit)
        with open(os.path.join(kit, "setup.ini"), "w") as f:
            f.write(text)
        for name in filter(None, options.get("files", "").split(",")):
            path = os.path.join(kit, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                # A stand-in program: a Windows one starts with "MZ", which kitcheck looks for.
                if name.lower().endswith(".exe"):
                    f.write("MZ")
            os.chmod(path, 0o755)
        host = options.get("host", "")
        launcher = "setup_console.exe" if host == "windows" else "setup_console"
        want = sorted(filter(None, options.get("expect", "").split(",")))
        status, report, command = kitcheck(args, kit, launcher, shlex.split(options.get("args", "")), host, env)
        if report is None:
            failures.fail(where, "kitcheck printed no JSON (exit %d): %s" % (status, " ".join(command)))
            return
        got = sorted({f["code"] for f in report["findings"]})
        said = "; ".join("%s %s: %s" % (f["severity"], f["code"], f["message"]) for f in report["findings"])
        if got != want:
            failures.fail(where, "kitcheck finds %s, the guide says %s (%s)" % (got or "none", want or "none", said))
        elif status != int(options.get("exit", 1 if want else 0)):
            failures.fail(where, "kitcheck exits with %d (%s)" % (status, said or "no findings"))
        else:
            print("ok   %s: %s" % (where, ", ".join(want) or "no findings"))


def judge_row(args, where, key, value, want, failures):
    if value is None:
        failures.fail(where, "the first column holds no single value in a code span")
        return
    with tempfile.TemporaryDirectory() as tmp:
        env = environment(tmp)
        kit = os.path.join(tmp, "kit")
        os.makedirs(kit)
        with open(os.path.join(kit, "setup.ini"), "w") as f:
            f.write("[default]\nlaunchercmd=%s\n%s=%s\n" % (os.path.abspath(args.child), key, value))
        os.symlink(os.path.abspath(args.launcher), os.path.join(kit, "setup_console"))
        run = subprocess.run([os.path.join(kit, "setup_console")], capture_output=True, env=env, cwd=tmp,
                             timeout=120)
        lines = run.stdout.decode("utf-8", "replace").splitlines()
        got = [l.split("=", 1)[1] for l in lines if re.match(r"^arg\[[1-9][0-9]*\]=", l)]
        if run.returncode != 0 or got != want:
            failures.fail(where, "%s=%s: the launcher's child receives %s, the guide says %s (exit %d)"
                          % (key, value, got, want, run.returncode))
            return
        status, report, _ = kitcheck(args, kit, "setup_console.exe", [], "windows", env)
        windows = (report or {}).get("child") or {}
        got = (windows.get("argv") or [None])[1:]
        if got != want:
            failures.fail(where, "%s=%s: under the Windows rules the child receives %s, the guide says %s"
                          % (key, value, got, want))
            return
        print("ok   %s: %s=%s gives %s" % (where, key, value, want))


def launcher_statuses(header):
    """{status: action} of the launcher's own list, "retry" or "fail"."""
    text = open(header, encoding="utf-8").read()
    return {int(value): "retry" if action == "kRetry" else "fail" for _, value, action in STATUS.findall(text)}


def status_rows(path, lines):
    """(line number, cells) of every row of the tables marked <!-- status-table -->."""
    rows = []
    for i, line in enumerate(lines):
        if not STATUS_TABLE.match(line):
            continue
        j = i + 3  # the marker, the header row, the rule
        while j < len(lines) and lines[j].startswith("|"):
            rows.append(("%s:%d" % (os.path.basename(path), j + 1), [c.strip() for c in lines[j].strip("|").split("|")]))
            j += 1
    return rows


def judge_statuses(statuses, rows, failures):
    seen = set()
    for where, cells in rows:
        try:
            value = int(cells[0])
        except ValueError:
            failures.fail(where, "the first column is no status: %s" % cells[0])
            continue
        seen.add(value)
        if value not in statuses:
            failures.fail(where, "%d is none of the launcher's own statuses" % value)
            continue
        unsigned = value & 0xFFFFFFFF
        want = ["0x%08X" % unsigned, str(unsigned)]
        if cells[1:3] != want:
            failures.fail(where, "%d is %s as Windows shows it, the guide says %s" % (value, want, cells[1:3]))
        low = cells[3]
        if not (low == str(value & 0xFF) or (low.startswith("128 +") and value == -1073741510)):
            failures.fail(where, "%d keeps %d on POSIX, the guide says %s" % (value, value & 0xFF, low))
        if cells[4] != statuses[value]:
            failures.fail(where, "%d: the code says %s, the guide says %s" % (value, statuses[value], cells[4]))
        print("ok   %s: status %d" % (where, value))
    for value in sorted(set(statuses) - seen):
        failures.fail("status table", "the launcher's status %d is missing" % value)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kitcheck", required=True)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--child", required=True)
    parser.add_argument("--statuses", help="the header with the launcher's own statuses")
    parser.add_argument("docs", nargs="+")
    args = parser.parse_args()
    args.kitcheck, args.launcher, args.child = map(os.path.abspath, (args.kitcheck, args.launcher, args.child))
    failures = Failures()
    for doc in args.docs:
        lines = open(doc, encoding="utf-8").read().splitlines()
        examples = kit_examples(doc, lines, failures)
        rows = quoting_rows(doc, lines)
        statuses = status_rows(doc, lines)
        if not examples and not rows and not statuses:
            failures.fail(doc, "no kit example, quoting table or status table found")
        if statuses:
            if not args.statuses:
                failures.fail(doc, "a status table, and no --statuses to hold it to")
            else:
                judge_statuses(launcher_statuses(args.statuses), statuses, failures)
        for where, options, text in examples:
            judge_kit(args, where, options, text, failures)
        for where, key, value, want in rows:
            judge_row(args, where, key, value, want, failures)
    if failures.count:
        print("%d example(s) of the guides differ from the programs" % failures.count)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
