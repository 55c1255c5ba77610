#!/usr/bin/python3
# Packs one folder into a zip or a gzipped tar that depends on the folder's names and
# bytes alone: the same folder gives the same archive wherever and whenever it is packed.
#   pack_archive.py zip|tar.gz FOLDER ARCHIVE        (SOURCE_DATE_EPOCH must be set)
# The archive holds FOLDER itself, under its own name, and everything in it:
# - entries in the order of their names' bytes, each folder before what it holds;
# - every time is SOURCE_DATE_EPOCH (the commit's), never a file's own or the clock's;
# - owner and group 0 without names; folders and programs 0755, other files 0644;
# - gzip with neither a file name nor a time, deflate at level 9 in both formats.
# Debian's python3 and zlib make the bytes; docs/release.md names their versions.

import gzip
import os
import stat
import sys
import tarfile
import time
import zipfile


def fail(message):
    print(f"pack_archive.py: {message}", file=sys.stderr)
    sys.exit(1)


def entries(folder):
    """(name in the archive, path on disk) for the folder and all it holds, in order."""
    top = os.path.basename(os.path.normpath(folder))
    found = [(top, folder)]
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            if os.path.islink(path):
                fail(f"{path} is a symbolic link; an archive for any system holds none")
            found.append((top + "/" + os.path.relpath(path, folder), path))
    # Sorting on the parts puts a folder before its contents and keeps the order the
    # same whatever the locale.
    return sorted(found, key=lambda e: [part.encode() for part in e[0].split("/")])


def mode_of(path):
    if os.path.isdir(path) or os.stat(path).st_mode & stat.S_IXUSR:
        return 0o755
    return 0o644


def pack_tar_gz(folder, archive, epoch):
    with open(archive, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as zipped, \
            tarfile.open(fileobj=zipped, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for name, path in entries(folder):
            info = tar.gettarinfo(path, arcname=name)
            info.mtime = epoch
            info.mode = mode_of(path)
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            if info.isfile():
                with open(path, "rb") as f:
                    tar.addfile(info, f)
            else:
                tar.addfile(info)


def pack_zip(folder, archive, epoch):
    # A zip holds local times in two-second steps from 1980; UTC keeps it the same
    # in every time zone.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(archive, "w") as z:
        for name, path in entries(folder):
            is_dir = os.path.isdir(path)
            info = zipfile.ZipInfo(name + "/" if is_dir else name, date_time=stamp)
            info.create_system = 3  # Unix, so that the mode below counts
            file_type = stat.S_IFDIR if is_dir else stat.S_IFREG
            info.external_attr = (file_type | mode_of(path)) << 16
            if is_dir:
                info.external_attr |= 0x10  # the MS-DOS folder flag
                z.writestr(info, b"")
            else:
                with open(path, "rb") as f:
                    z.writestr(info, f.read(), compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("zip", "tar.gz"):
        fail("usage: pack_archive.py zip|tar.gz FOLDER ARCHIVE")
    kind, folder, archive = sys.argv[1:]
    epoch_text = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch_text.isdigit():
        fail("SOURCE_DATE_EPOCH must be set to the commit's time in seconds")
    if not os.path.isdir(folder):
        fail(f"{folder} is not a folder")
    if os.path.exists(archive):
        os.remove(archive)
    (pack_zip if kind == "zip" else pack_tar_gz)(folder, archive, int(epoch_text))


if __name__ == "__main__":
    main()
