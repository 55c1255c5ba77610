#!/usr/bin/python3
# Names the first entry at which two archives of a release differ, reading both with
# Python's own readers: the first name that one lacks, or whose bytes, time, mode or
# owner differ. Tells a verifier where to look in diffoscope's report.
#   first_difference.py A B      (both .zip, or both .tar.gz)
# Prints the entry and what differs, or "no entry differs" when only the archives'
# own framing does; exits 0 either way, 2 when they cannot be read.

import sys
import tarfile
import zipfile


def zip_entries(path):
    with zipfile.ZipFile(path) as z:
        return [(i.filename, (z.read(i), i.date_time, i.external_attr, i.extra)) for i in z.infolist()]


def tar_entries(path):
    found = []
    with tarfile.open(path, "r:gz") as tar:
        for m in tar.getmembers():
            data = tar.extractfile(m).read() if m.isfile() else b""
            found.append((m.name, (data, m.mtime, m.mode, m.type, m.uid, m.gid, m.uname, m.gname)))
    return found


def first_difference(a, b):
    for at in range(max(len(a), len(b))):
        if at >= len(a):
            return f"{b[at][0]}: only in the second"
        if at >= len(b):
            return f"{a[at][0]}: only in the first"
        (name_a, facts_a), (name_b, facts_b) = a[at], b[at]
        if name_a != name_b:
            return f"{name_a}: in the first where the second has {name_b}"
        if facts_a[0] != facts_b[0]:
            return f"{name_a}: its bytes"
        if facts_a != facts_b:
            return f"{name_a}: its time, mode or owner"
    return "no entry differs"


def main():
    if len(sys.argv) != 3:
        print("usage: first_difference.py A B", file=sys.stderr)
        return 2
    a, b = sys.argv[1:]
    if a.endswith(".zip") and b.endswith(".zip"):
        read = zip_entries
    elif a.endswith(".tar.gz") and b.endswith(".tar.gz"):
        read = tar_entries
    else:
        print("first_difference.py: both must be .zip or both .tar.gz", file=sys.stderr)
        return 2
    try:
        print(first_difference(read(a), read(b)))
    except (OSError, zipfile.BadZipFile, tarfile.TarError) as e:
        print(f"first_difference.py: {e}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
