#!/usr/bin/env python3
"""The rooms of the source tree and their order: every product file may include files of
its own room and of the rooms below it, never one above it or beside it, and never a
test's file.

Usage: check-layers.py [SOURCE_DIR]   (default: the folder above this script)

Product files are the C++ sources, headers and resource scripts of the rooms below; tests
(*_test.cpp, tests/), fuzz targets (fuzz/) and benchmarks (*_bench.cpp) are not. Only
quoted includes are read (#include "room/file.h"); an include without a room is looked up
beside the file, then in resources/, then among the headers the build generates.
Exits 1 and names every include that breaks the order.
"""

import os
import re
import sys

# Top floor first. A room sees its own files and every room on a lower floor.
FLOORS = [
    ["launcher", "kitcheck"],                   # the programs
    ["guard", "config", "process", "cleanup"],  # what one run does
    ["log"],                                    # the launcher's log
    ["env"],                                    # the host's answers and the system seam
    ["resources"],                              # the string table, the manifest, the version
]

# Includes between rooms of one floor, each for its reason. Nothing else crosses a floor
# sideways.
BESIDE = {
    # kitcheck runs the launcher's own sequence with every effect recorded.
    ("kitcheck", "launcher"),
    # The guard reads the run-exclusion settings of the properties file.
    ("guard", "config"),
}

# Headers the build generates (into its own tree), by the room that holds their template.
GENERATED = {"launcher_version.h": "resources", "kitcheck_codes.inc": "kitcheck"}

# Not product code: never read, and never to be included by product code.
TEST_ROOMS = {"tests", "fuzz"}
SKIPPED_DIRS = {"build", "dist", "examples", "cmake", "scripts"}
SOURCE_SUFFIXES = (".cpp", ".h", ".rc", ".def")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ANGLE_TEST_INCLUDE = re.compile(r"^\s*#\s*include\s*<(gtest|gmock|benchmark)/")

FLOOR_OF = {room: level for level, rooms in enumerate(FLOORS) for room in rooms}


def is_test_file(name):
    stem = os.path.splitext(name)[0]
    return stem.endswith("_test") or stem.endswith("_bench") or stem.endswith("_fuzzer")


def product_files(root):
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if not os.path.isdir(path) or top.startswith(".") or top in SKIPPED_DIRS or top in TEST_ROOMS:
            continue
        for folder, dirs, files in os.walk(path):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES) and not is_test_file(name):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def room_of_include(root, including, target):
    """The room an include names, or None for a file that is not there to be found."""
    if "/" in target:
        return target.split("/", 1)[0]
    beside = os.path.join(root, os.path.dirname(including), target)
    if os.path.exists(beside):
        return including.split("/", 1)[0]
    if os.path.exists(os.path.join(root, "resources", target)):
        return "resources"
    return GENERATED.get(target)


def check(root):
    faults = []
    count = 0
    for rel in product_files(root):
        count += 1
        room = rel.split("/", 1)[0]
        if room not in FLOOR_OF:
            faults.append(f"{rel}: the room {room}/ has no place in the order (scripts/check-layers.py)")
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        for number, line in enumerate(lines, 1):
            where = f"{rel}:{number}"
            if ANGLE_TEST_INCLUDE.match(line):
                faults.append(f"{where}: product code includes a test framework: {line.strip()}")
                continue
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            other = room_of_include(root, rel, target)
            name = os.path.basename(target)
            if other in TEST_ROOMS or is_test_file(name):
                faults.append(f"{where}: product code includes a test's file \"{target}\"")
            elif other is None:
                faults.append(f"{where}: \"{target}\" is in no room")
            elif other not in FLOOR_OF:
                faults.append(f"{where}: \"{target}\" is in {other}/, which has no place in the order")
            elif other == room or FLOOR_OF[other] > FLOOR_OF[room]:
                continue
            elif FLOOR_OF[other] == FLOOR_OF[room]:
                if (room, other) not in BESIDE:
                    faults.append(f"{where}: {room}/ includes \"{target}\" of {other}/, a room beside it")
            else:
                faults.append(f"{where}: {room}/ includes \"{target}\" of {other}/, a room above it")
    return count, faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    count, faults = check(os.path.abspath(root))
    order = " -> ".join(", ".join(rooms) for rooms in FLOORS)
    for fault in faults:
        print(fault)
    if faults:
        print(f"layers: {len(faults)} include(s) out of order ({order})")
        return 1
    if count == 0:
        print(f"layers: no product files under {root}")
        return 1
    print(f"layers: {count} product files, every include in order ({order})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
