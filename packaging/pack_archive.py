#!/usr/bin/python3
# Packs one folder into a zip or a gzipped tar that depends on the folder's names and
# bytes alone: the same folder gives the same archive wherever and whenever it is packed.
#   pack_archive.py zip|tar.gz FOLDER ARCHIVE        (SOURCE_DATE_EPOCH must be set)
# The archive holds FOLDER itself, under its own name, and everything in it:
# - entries in the order of their names' bytes, each folder before what it holds;
# - every time is SOURCE_DATE_EPOCH (the commit's), never a file's own or the clock's;
# - owner and group 0 without names; folders and programs 0755, other files 0644;
# - files and folders only: every file as its bytes, even one hard-linked to another;
#   a symbolic link, a named pipe, a socket or a device stops the packer before it
#   writes anything;
# - gzip with neither a file name nor a time, deflate at level 9 in both formats.
# Debian's python3 and zlib make the bytes; docs/release.md names their versions.

import gzip
import io
import os
import stat
import sys
import tarfile
import time
import zipfile


def fail(message):
    print(f"pack_archive.py: {message}", file=sys.stderr)
    sys.exit(1)


KINDS = (
    (stat.S_ISLNK, "a symbolic link"),
    (stat.S_ISFIFO, "a named pipe (FIFO)"),
    (stat.S_ISSOCK, "a socket"),
    (stat.S_ISCHR, "a character device"),
    (stat.S_ISBLK, "a block device"),
)


def refusal(path, mode):
    kind = next((text for test, text in KINDS if test(mode)), "neither a file nor a folder")
    return f"{path} is {kind}; an archive for any system holds only files and folders"


def walk_error(error):
    # os.walk would skip a folder it cannot read, leaving a quietly smaller archive.
    fail(f"cannot read {error.filename}: {error.strerror}")


def entries(folder):
    """(name in the archive, path on disk, lstat result) for the folder and all it
    holds, in order. Everything is looked at before anything is opened: opening a
    named pipe would wait for a writer forever."""
    top = os.path.basename(os.path.normpath(folder))
    found = [(top, folder, os.stat(folder))]
    refused = []
    for root, dirs, files in os.walk(folder, onerror=walk_error):
        for name in dirs + files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            if stat.S_ISREG(st.st_mode) or stat.S_ISDIR(st.st_mode):
                found.append((top + "/" + os.path.relpath(path, folder), path, st))
            else:
                refused.append(refusal(path, st.st_mode))
    if refused:
        for text in sorted(refused):
            print(f"pack_archive.py: {text}", file=sys.stderr)
        sys.exit(1)
    # Sorting on the parts puts a folder before its contents and keeps the order the
    # same whatever the locale.
    return sorted(found, key=lambda e: [part.encode() for part in e[0].split("/")])


def mode_of(st):
    if stat.S_ISDIR(st.st_mode) or st.st_mode & stat.S_IXUSR:
        return 0o755
    return 0o644


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def pack_tar_gz(found, archive, epoch):
    with open(archive, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as zipped, \
            tarfile.open(fileobj=zipped, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for name, path, st in found:
            # Built here rather than by gettarinfo, which makes a second name of an
            # inode a hard link entry: the archive would then depend on how the folder
            # was laid out, and not every unpacker makes such links.
            info = tarfile.TarInfo(name)
            info.mtime = epoch
            info.mode = mode_of(st)
            if stat.S_ISDIR(st.st_mode):
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                data = read_file(path)
                # The size of the bytes read, not of the earlier stat, so the header
                # always matches what follows it.
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))


def pack_zip(found, archive, epoch):
    # A zip holds local times in two-second steps from 1980; UTC keeps it the same
    # in every time zone.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(archive, "w") as z:
        for name, path, st in found:
            is_dir = stat.S_ISDIR(st.st_mode)
            info = zipfile.ZipInfo(name + "/" if is_dir else name, date_time=stamp)
            info.create_system = 3  # Unix, so that the mode below counts
            file_type = stat.S_IFDIR if is_dir else stat.S_IFREG
            info.external_attr = (file_type | mode_of(st)) << 16
            if is_dir:
                info.external_attr |= 0x10  # the MS-DOS folder flag
                z.writestr(info, b"")
            else:
                z.writestr(info, read_file(path), compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("zip", "tar.gz"):
        fail("usage: pack_archive.py zip|tar.gz FOLDER ARCHIVE")
    kind, folder, archive = sys.argv[1:]
    epoch_text = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch_text.isdigit():
        fail("SOURCE_DATE_EPOCH must be set to the commit's time in seconds")
    if not os.path.isdir(folder):
        fail(f"{folder} is not a folder")
    # Gone before anything can fail, so that a refused folder leaves no archive, not
    # even an older one that could pass for this one.
    if os.path.lexists(archive):
        os.remove(archive)
    found = entries(folder)
    try:
        (pack_zip if kind == "zip" else pack_tar_gz)(found, archive, int(epoch_text))
    except BaseException:
        # A half-written archive must not be taken for a whole one.
        if os.path.lexists(archive):
            os.remove(archive)
        raise


if __name__ == "__main__":
    main()
