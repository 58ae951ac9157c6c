#!/usr/bin/env python3
"""Packs a folder into a .zip or .tar.gz archive that is the same bytes whenever the
files are: the folder is the archive's one top entry, members are sorted by name, every
time is the given one, owners are 0 with no names, modes are 0755 for folders and
executables and 0644 for other files.

  pack.py FOLDER OUT.zip|OUT.tar.gz --time UNIX_TIME
"""
import argparse
import gzip
import io
import os
import sys
import tarfile
import time
import zipfile

ZIP_EARLIEST = 315532800  # 1980-01-01, the first time a zip entry can hold


def members(folder):
    """(archive name, path, is folder) for the folder and everything in it, sorted."""
    top = os.path.basename(os.path.normpath(folder))
    out = [(top + "/", folder, True)]
    for root, dirs, files in os.walk(folder):
        rel = os.path.relpath(root, folder)
        prefix = top + "/" + ("" if rel == "." else rel.replace(os.sep, "/") + "/")
        out += [(prefix + d + "/", os.path.join(root, d), True) for d in dirs]
        out += [(prefix + f, os.path.join(root, f), False) for f in files]
    return sorted(out)


def mode(path, is_dir):
    return 0o755 if is_dir or os.stat(path).st_mode & 0o111 else 0o644


def write_zip(folder, out, when):
    stamp = time.gmtime(max(when, ZIP_EARLIEST))[:6]
    with zipfile.ZipFile(out, "w") as z:
        for name, path, is_dir in members(folder):
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3  # Unix, so the modes below are read
            info.external_attr = ((0o040000 if is_dir else 0o100000) | mode(path, is_dir)) << 16
            if is_dir:
                info.external_attr |= 0x10  # MS-DOS folder flag
                z.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    z.writestr(info, f.read(), compresslevel=9)


def write_tar_gz(folder, out, when):
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.USTAR_FORMAT) as t:
        for name, path, is_dir in members(folder):
            info = tarfile.TarInfo(name.rstrip("/"))
            info.mtime, info.mode = when, mode(path, is_dir)
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            if is_dir:
                info.type = tarfile.DIRTYPE
                t.addfile(info)
            else:
                info.size = os.path.getsize(path)
                with open(path, "rb") as f:
                    t.addfile(info, f)
    with open(out, "wb") as f, gzip.GzipFile(filename="", mode="wb", fileobj=f, mtime=0, compresslevel=9) as g:
        g.write(data.getvalue())


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("folder")
    p.add_argument("out")
    p.add_argument("--time", type=int, required=True)
    args = p.parse_args()
    if args.out.endswith(".zip"):
        write_zip(args.folder, args.out, args.time)
    elif args.out.endswith(".tar.gz"):
        write_tar_gz(args.folder, args.out, args.time)
    else:
        p.error("the archive must end in .zip or .tar.gz")
    return 0


if __name__ == "__main__":
    sys.exit(main())
