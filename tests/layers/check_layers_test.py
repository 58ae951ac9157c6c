#!/usr/bin/env python3
"""The layering check against copies of this source tree with one include out of order:
each copy must fail, naming the file, and the tree as it stands must pass.

Usage: check_layers_test.py SOURCE_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(sys.argv[1])
CHECK = os.path.join(SOURCE, "scripts", "check-layers.py")
SKIP = shutil.ignore_patterns(".git", "build", "dist", "*.jar")


def run(tree):
    r = subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def edit(tree, rel, change):
    path = os.path.join(tree, rel)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    changed = change(text)
    assert changed != text, f"{rel}: the case changed nothing"
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(changed)


def add_include(rel, header):
    """Puts an include after the file's first one."""
    return lambda tree: edit(tree, rel, lambda t: re.sub(r'(#include "[^"]+"\n)', r'\1#include "' + header + '"\n', t, 1))


def seam_moved_up(tree):
    """The system seam back in the launcher's room, every include following it."""
    os.rename(os.path.join(tree, "env", "system.h"), os.path.join(tree, "launcher", "run_effects.h"))
    for folder, _, files in os.walk(tree):
        for name in files:
            if name.endswith((".cpp", ".h")):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                if '"env/system.h"' in text:
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(text.replace('"env/system.h"', '"launcher/run_effects.h"'))


def new_room(tree):
    os.makedirs(os.path.join(tree, "util"))
    with open(os.path.join(tree, "util", "strings.h"), "w", encoding="utf-8") as f:
        f.write("#pragma once\n")


# (name, the change, the file and the fault the check must name)
CASES = [
    ("the system seam moved back up", seam_moved_up,
     ("env/env_calls.cpp", 'env/ includes "launcher/run_effects.h" of launcher/, a room above it')),
    ("env writing the log again", add_include("env/env_calls.cpp", "log/logger.h"),
     ("env/env_calls.cpp", 'env/ includes "log/logger.h" of log/, a room above it')),
    ("a room beside its own", add_include("config/settings.cpp", "process/exe_proc.h"),
     ("config/settings.cpp", 'config/ includes "process/exe_proc.h" of process/, a room beside it')),
    ("a test helper in product code", add_include("guard/mutex_obj.cpp", "tests/support/test_process.h"),
     ("guard/mutex_obj.cpp", "product code includes a test's file \"tests/support/test_process.h\"")),
    ("the test framework in product code",
     lambda tree: edit(tree, "process/capture.cpp", lambda t: "#include <gtest/gtest.h>\n" + t),
     ("process/capture.cpp", "product code includes a test framework")),
    ("a room with no place in the order", new_room, ("util/strings.h", "the room util/ has no place in the order")),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory(prefix="layers-") as work:
        rc, out = run(SOURCE)
        if rc != 0:
            print(f"FAIL: the tree as it stands does not pass:\n{out}")
            failures += 1
        for number, (name, change, want) in enumerate(CASES):
            tree = os.path.join(work, str(number))
            shutil.copytree(SOURCE, tree, ignore=SKIP)
            change(tree)
            rc, out = run(tree)
            where, fault = want
            named = any(line.startswith(where + ":") and fault in line for line in out.splitlines())
            if rc == 1 and named:
                print(f"ok: {name}")
            else:
                print(f"FAIL: {name}: exit {rc}, wanted 1 and {where}: {fault} in:\n{out}")
                failures += 1
    print(f"{len(CASES) + 1 - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
