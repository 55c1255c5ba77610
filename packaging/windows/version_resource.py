#!/usr/bin/python3
"""Checks the version resource of porumu.exe, which Explorer shows in Properties:
the project's version in the fixed part and in FileVersion and ProductVersion, and
ぽるむ's names, read back as Unicode (the resource compiler's code page garbles them
otherwise).
    version_resource.py EXE VERSION
"""
import sys

import pefile


def main(exe, version):
    pe = pefile.PE(exe)
    problems = []
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        print(f"{exe} has no version resource", file=sys.stderr)
        return 1

    numbers = [int(n) for n in version.split(".")]
    numbers += [0] * (4 - len(numbers))
    packed = ((numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3])
    fixed = pe.VS_FIXEDFILEINFO[0]
    for name, got in (("FILEVERSION", (fixed.FileVersionMS, fixed.FileVersionLS)),
                      ("PRODUCTVERSION", (fixed.ProductVersionMS, fixed.ProductVersionLS))):
        if got != packed:
            shown = ".".join(str(n) for n in (got[0] >> 16, got[0] & 0xFFFF, got[1] >> 16, got[1] & 0xFFFF))
            problems.append(f"{name} is {shown}, not {version}")

    tables = {}
    for info in getattr(pe, "FileInfo", [[]])[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables[table.LangID.decode().upper()] = {
                    k.decode(): v.decode("utf-8", "replace") for k, v in table.entries.items()}
    strings = tables.get("041104B0")
    if strings is None:
        problems.append(f"no Japanese Unicode (041104B0) string table; found {sorted(tables)}")
        strings = {}
    expected = {
        "FileVersion": version,
        "ProductVersion": version,
        "ProductName": "ぽるむ",
        "OriginalFilename": "porumu.exe",
    }
    for key, value in expected.items():
        if strings.get(key) != value:
            problems.append(f"{key} is {strings.get(key)!r}, not {value!r}")
    if "ぽるむ" not in strings.get("FileDescription", ""):
        problems.append(f"FileDescription {strings.get('FileDescription')!r} does not name ぽるむ")

    for p in problems:
        print(f"{exe}: {p}", file=sys.stderr)
    if not problems:
        print(f"porumu.exe's version resource: {version}, "
              + ", ".join(f"{k} {strings[k]}" for k in ("ProductName", "FileDescription", "OriginalFilename")))
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
