#!/usr/bin/python3
# Checks that an archive of a release carries nothing of the machine or the moment it
# was made on, reading it back with the standard readers, not with the packer's code:
#   check_archive.py ARCHIVE [--forbid TEXT]...     (SOURCE_DATE_EPOCH must be set)
# - every entry's time is SOURCE_DATE_EPOCH (a zip's to its two-second step);
# - entries in the order of their names' bytes, owners 0 without names, modes 0755
#   or 0644; a gzip header with neither a file name nor a time;
# - files and folders only: no symbolic or hard link, named pipe or device, which
#   unpack differently, or not at all, from one system to another;
# - every Windows program and DLL inside (.exe, .dll) has SOURCE_DATE_EPOCH as its
#   header's time;
# - no file holds any TEXT (a build folder, a cache path), in UTF-8 or UTF-16.
# Prints each fault and exits 1 if there is any.

import os
import stat
import struct
import sys
import tarfile
import time
import zipfile

faults = []


def fault(text):
    faults.append(text)


def pe_time(data):
    """The TimeDateStamp of a PE file's header, or None if data is no PE file."""
    if len(data) < 0x40 or data[:2] != b"MZ":
        return None
    (at,) = struct.unpack_from("<I", data, 0x3C)
    if data[at:at + 4] != b"PE\0\0":
        return None
    (stamp,) = struct.unpack_from("<I", data, at + 8)
    return stamp


def check_contents(name, data, epoch, forbidden):
    if name.lower().endswith((".exe", ".dll")):
        stamp = pe_time(data)
        if stamp is None:
            fault(f"{name}: not a PE file")
        elif stamp != epoch:
            fault(f"{name}: the PE header's time is {stamp}, not {epoch}")
    for text in forbidden:
        for form in (text.encode("utf-8"), text.encode("utf-16-le")):
            if form in data:
                fault(f"{name} holds {text!r}")
                break


def check_order(names):
    keys = [[part.encode() for part in n.rstrip("/").split("/")] for n in names]
    if keys != sorted(keys):
        fault("entries are not in the order of their names")


TAR_KINDS = {
    tarfile.SYMTYPE: "a symbolic link",
    tarfile.LNKTYPE: "a hard link",
    tarfile.FIFOTYPE: "a named pipe (FIFO)",
    tarfile.CHRTYPE: "a character device",
    tarfile.BLKTYPE: "a block device",
}

ZIP_KINDS = {
    stat.S_IFLNK: "a symbolic link",
    stat.S_IFIFO: "a named pipe (FIFO)",
    stat.S_IFSOCK: "a socket",
    stat.S_IFCHR: "a character device",
    stat.S_IFBLK: "a block device",
}


def check_tar_gz(path, epoch, forbidden):
    with open(path, "rb") as f:
        header = f.read(10)
    # RFC 1952: flags at byte 3 (8 is a file name), the time at bytes 4 to 7.
    if header[:2] != b"\x1f\x8b":
        fault("not a gzip file")
        return
    if header[3] & 0x08:
        fault("the gzip header holds a file name")
    if struct.unpack_from("<I", header, 4)[0] != 0:
        fault("the gzip header holds a time")
    with tarfile.open(path, "r:gz") as tar:
        members = tar.getmembers()
        check_order([m.name for m in members])
        for m in members:
            # The packer writes REGTYPE for every file; the other regular types
            # (contiguous, old-style) would be some other tool's doing.
            if m.type not in (tarfile.REGTYPE, tarfile.DIRTYPE):
                kind = TAR_KINDS.get(m.type, f"an entry of type {m.type!r}")
                target = f" to {m.linkname}" if m.issym() or m.islnk() else ""
                fault(f"{m.name}: {kind}{target}, not a file or a folder")
            if m.mtime != epoch:
                fault(f"{m.name}: time {m.mtime}, not {epoch}")
            if (m.uid, m.gid, m.uname, m.gname) != (0, 0, "", ""):
                fault(f"{m.name}: owner {m.uid}:{m.gid} ({m.uname}:{m.gname}), not 0:0 without names")
            if m.mode not in (0o755, 0o644):
                fault(f"{m.name}: mode {m.mode:o}")
            if m.isfile():
                check_contents(m.name, tar.extractfile(m).read(), epoch, forbidden)


def check_zip(path, epoch, forbidden):
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    stamp = stamp[:5] + (stamp[5] // 2 * 2,)
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        check_order([i.filename for i in infos])
        for i in infos:
            if i.date_time != stamp:
                fault(f"{i.filename}: time {i.date_time}, not {stamp}")
            if i.extra:
                fault(f"{i.filename}: carries extra fields (times, owners)")
            mode = (i.external_attr >> 16) & 0o7777
            if mode not in (0o755, 0o644):
                fault(f"{i.filename}: mode {mode:o}")
            # Unzip on Unix makes a symbolic link of an entry by this type, whatever
            # its name; a folder's type should go with a folder's name, and a file's
            # with a file's, or unpackers disagree on what the entry is.
            file_type = stat.S_IFMT(i.external_attr >> 16)
            if file_type not in (stat.S_IFREG, stat.S_IFDIR):
                kind = ZIP_KINDS.get(file_type, f"an entry of file type {file_type:o}")
                fault(f"{i.filename}: {kind}, not a file or a folder")
            elif file_type == stat.S_IFDIR and not i.is_dir():
                fault(f"{i.filename}: a folder's type under a file's name")
            elif file_type == stat.S_IFREG and i.is_dir():
                fault(f"{i.filename}: a file's type under a folder's name")
            if not i.is_dir():
                check_contents(i.filename, z.read(i), epoch, forbidden)


def main():
    args = sys.argv[1:]
    forbidden = []
    archive = None
    while args:
        arg = args.pop(0)
        if arg == "--forbid" and args:
            text = args.pop(0)
            if text:
                forbidden.append(text)
        elif archive is None and not arg.startswith("--"):
            archive = arg
        else:
            archive = None
            break
    epoch_text = os.environ.get("SOURCE_DATE_EPOCH", "")
    if archive is None or not epoch_text.isdigit():
        print("usage: SOURCE_DATE_EPOCH=SECONDS check_archive.py ARCHIVE [--forbid TEXT]...", file=sys.stderr)
        return 2
    epoch = int(epoch_text)
    if archive.endswith(".zip"):
        check_zip(archive, epoch, forbidden)
    elif archive.endswith(".tar.gz"):
        check_tar_gz(archive, epoch, forbidden)
    else:
        print(f"check_archive.py: {archive} is neither .zip nor .tar.gz", file=sys.stderr)
        return 2
    name = os.path.basename(archive)
    for text in faults:
        print(f"{name}: {text}", file=sys.stderr)
    if not faults:
        print(f"{name}: every time the commit's, entries and modes by rule"
              + (", no file naming " + ", ".join(forbidden) if forbidden else ""))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
