#!/usr/bin/env python3
"""Writes catalogue/cp932_tables.cpp from the system's glibc iconv "CP932".

Every single byte and every lead/trail pair is decoded through iconv; whatever
comes out as exactly one character goes into the tables. Five single bytes glibc
rejects, 0x80, 0xA0 and 0xFD-0xFF, are added as Windows converts them (U+0080 and
U+F8F0-U+F8F3), so that names holding them are written back as they were read.
Where a character has more than one byte form, the encoder gets the one Windows
writes, and the result is checked against Python's own 'cp932' codec. That codec
follows Windows except in one place: for the IBM extension characters it writes
NEC's copy (lead 0xED, 0xEE) where Windows writes the IBM form (0xFA-0xFC); the
check allows exactly that. The other forms of such characters are listed too, in
the order Windows prefers them, for the one place where the encoder cannot use the
first form (see catalogue/cp932.cpp).

It also writes tests/cp932_expected_digest.h: the SHA-256 of what every single byte
and every lead byte followed by any byte must decode to, so that tst_cp932 can hold
the decoder to the whole table where no glibc iconv is at hand (macOS, Windows).

Usage (from the repository root, on a glibc system):
    python3 tools/gen_cp932.py [output]      # default: catalogue/cp932_tables.cpp
"""

import ctypes
import ctypes.util
import errno
import hashlib
import os
import platform
import subprocess
import sys

LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
TRAIL_FIRST, TRAIL_LAST = 0x40, 0xFC  # 0x7F in between is not a trail byte
TRAIL_SLOTS = TRAIL_LAST - TRAIL_FIRST + 1
UNMAPPED = 0xFFFD
LEAD_MARK = 0xFFFF  # a noncharacter, so it can never be a real decoding

# Single bytes glibc does not decode, as Windows (and Python's codec) converts them.
WINDOWS_SINGLE = {0x80: 0x0080, 0xA0: 0xF8F0, 0xFD: 0xF8F1, 0xFE: 0xF8F2, 0xFF: 0xF8F3}
# Characters Python's codec encodes one way only (they never decode back to themselves).
# We refuse them rather than change the text silently.
PYTHON_ONE_WAY = {0x00A2: 0x8191, 0x00A3: 0x8192, 0x00AC: 0x81CA,
                  0x2016: 0x8161, 0x2212: 0x817C, 0x301C: 0x8160}

# Byte forms Windows is known to write, for the cases Python's codec cannot vouch for.
WINDOWS_KNOWN = {0x2170: 0xFA40, 0x7E8A: 0xFA5C, 0xFFE4: 0xFA55, 0xFF07: 0xFA56,
                 0xFFE2: 0x81CA, 0x2235: 0x81E6, 0x2160: 0x8754}


def die(message):
    sys.stderr.write("gen_cp932: " + message + "\n")
    sys.exit(1)


class Iconv:
    def __init__(self, source):
        name = ctypes.util.find_library("c")
        if not name:
            die("no C library found")
        self.libc = ctypes.CDLL(name, use_errno=True)
        self.libc.iconv_open.restype = ctypes.c_void_p
        self.libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.libc.iconv.restype = ctypes.c_size_t
        self.libc.iconv.argtypes = [ctypes.c_void_p,
                                    ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                                    ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
        self.cd = self.libc.iconv_open(b"UTF-32LE", source.encode())
        if self.cd in (None, ctypes.c_void_p(-1).value):
            die("iconv cannot open %s" % source)

    def decode(self, data):
        """Returns (code points, bytes left unconverted, errno or 0)."""
        self.libc.iconv(self.cd, None, None, None, None)
        inbuf = ctypes.create_string_buffer(data, len(data))
        outbuf = ctypes.create_string_buffer(64)
        inp = ctypes.cast(inbuf, ctypes.c_char_p)
        outp = ctypes.cast(outbuf, ctypes.c_char_p)
        inleft = ctypes.c_size_t(len(data))
        outleft = ctypes.c_size_t(len(outbuf))
        ctypes.set_errno(0)
        result = self.libc.iconv(self.cd, ctypes.byref(inp), ctypes.byref(inleft),
                                 ctypes.byref(outp), ctypes.byref(outleft))
        err = ctypes.get_errno() if result == ctypes.c_size_t(-1).value else 0
        raw = outbuf.raw[:len(outbuf) - outleft.value]
        points = [int.from_bytes(raw[i:i + 4], "little") for i in range(0, len(raw), 4)]
        return points, inleft.value, err

    def single(self, data):
        """The one character `data` decodes to in full, or None."""
        points, left, err = self.decode(data)
        return points[0] if err == 0 and left == 0 and len(points) == 1 else None


def reference_name():
    name, version = platform.libc_ver()
    if name != "glibc":
        die("this needs glibc's iconv (found %r)" % name)
    try:
        banner = subprocess.run(["iconv", "--version"], capture_output=True, text=True).stdout
        first = banner.splitlines()[0].strip() if banner else ""
    except OSError:
        first = ""
    return first or ("glibc " + version)


def preference(code):
    """Sort key: the byte form Windows writes is the smallest."""
    lead = code >> 8
    if code < 0x100:
        group = 0
    elif lead in (0xED, 0xEE):   # NEC's copy of the IBM extensions: last resort
        group = 4
    elif 0xFA <= lead <= 0xFC:   # IBM extensions
        group = 3
    elif lead == 0x87:           # NEC row 13
        group = 2
    else:                        # JIS X 0208 rows and the user-defined area
        group = 1
    return (group, code)


def build():
    conv = Iconv("CP932")

    single = []
    for byte in range(256):
        points, left, err = conv.decode(bytes([byte]))
        is_lead = byte in LEADS
        if err == errno.EINVAL and left == 1:
            if not is_lead:
                die("iconv waits for a trail byte after 0x%02X, which is not a lead byte" % byte)
            single.append(LEAD_MARK)
            continue
        if is_lead:
            die("iconv does not treat 0x%02X as a lead byte" % byte)
        ch = conv.single(bytes([byte]))
        if byte in WINDOWS_SINGLE:
            if ch is not None:
                die("iconv now decodes 0x%02X itself (to U+%04X); check WINDOWS_SINGLE" % (byte, ch))
            ch = WINDOWS_SINGLE[byte]
        if ch is not None and (ch > 0xFFFF or 0xD800 <= ch <= 0xDFFF or ch in (UNMAPPED, LEAD_MARK)):
            die("0x%02X decodes to U+%04X, which the decoder cannot tell apart" % (byte, ch))
        single.append(UNMAPPED if ch is None else ch)
    for byte in range(0x80):
        if single[byte] != byte:
            die("0x%02X does not decode to itself" % byte)
    # The decoder escapes lead bytes only; any other byte must be a character.
    for byte, ch in enumerate(single):
        if ch == UNMAPPED:
            die("0x%02X is neither a character nor a lead byte" % byte)

    double = []
    for lead in LEADS:
        row = []
        for trail in range(TRAIL_FIRST, TRAIL_LAST + 1):
            ch = None if trail == 0x7F else conv.single(bytes([lead, trail]))
            if ch is not None and (ch < 0x80 or ch > 0xFFFF or 0xD800 <= ch <= 0xDFFF
                                   or ch in (UNMAPPED, LEAD_MARK)):
                die("0x%02X%02X decodes to U+%04X, which the decoder cannot tell apart"
                    % (lead, trail, ch))
            row.append(UNMAPPED if ch is None else ch)
        double.append(row)

    forms = {}
    for byte, ch in enumerate(single):
        if ch not in (UNMAPPED, LEAD_MARK):
            forms.setdefault(ch, []).append(byte)
    for lead, row in zip(LEADS, double):
        for trail, ch in enumerate(row, TRAIL_FIRST):
            if ch != UNMAPPED:
                forms.setdefault(ch, []).append(lead << 8 | trail)
    encode = sorted((ch, min(codes, key=preference)) for ch, codes in forms.items())
    # The forms after the first, character by character, best first.
    others = [(ch, code) for ch, codes in sorted(forms.items())
              for code in sorted(codes, key=preference)[1:]]

    cross_check(encode)
    return single, double, encode, others


def cross_check(encode):
    ours = dict(encode)
    for ch, code in sorted(WINDOWS_KNOWN.items()):
        if ours.get(ch) != code:
            die("U+%04X: we encode %s, Windows writes 0x%04X"
                % (ch, "nothing" if ch not in ours else "0x%04X" % ours[ch], code))
    # Every character in NEC's copy of the IBM rows has an IBM form too, and
    # Windows never writes the copy.
    for ch, code in encode:
        if code >> 8 in (0xED, 0xEE):
            die("U+%04X: we encode 0x%04X, from rows Windows never writes" % (ch, code))
    for ch, code in encode:
        want = code.to_bytes(2 if code > 0xFF else 1, "big")
        try:
            theirs = chr(ch).encode("cp932")
        except UnicodeEncodeError:
            die("U+%04X: we encode 0x%s, Python's cp932 cannot encode it" % (ch, want.hex().upper()))
        if theirs == want:
            continue
        # Python keeps NEC's copy of an IBM extension character where Windows (and
        # browsers) write the IBM form; that is the one disagreement we accept.
        if len(theirs) == 2 and theirs[0] in (0xED, 0xEE) and 0xFA <= code >> 8 <= 0xFC \
                and theirs.decode("cp932") == chr(ch):
            continue
        die("U+%04X: we encode 0x%s, Python's cp932 gives 0x%s"
            % (ch, want.hex().upper(), theirs.hex().upper()))
    extra = {}
    for ch in range(0x10000):
        if 0xD800 <= ch <= 0xDFFF or ch in ours:
            continue
        try:
            extra[ch] = int.from_bytes(chr(ch).encode("cp932"), "big")
        except UnicodeEncodeError:
            pass
    expected = dict(PYTHON_ONE_WAY)
    if extra != expected:
        lines = ["U+%04X -> 0x%X" % item for item in sorted(set(extra.items()) ^ set(expected.items()))]
        die("Python's cp932 encodes a different set of extra characters than expected:\n  "
            + "\n  ".join(lines))


def append_forms(out, name, forms):
    """Three arrays: the count, the characters and their byte forms, in step."""
    out.append("extern const std::size_t %sCount;" % name)
    out.append("const std::size_t %sCount = %d;" % (name, len(forms)))
    for kind, column, index in (("char16_t", "Chars", 0), ("unsigned short", "Codes", 1)):
        out.append("extern const %s %s%s[];" % (kind, name, column))
        out.append("const %s %s%s[%d] = {" % (kind, name, column, len(forms)))
        for i in range(0, len(forms), 16):
            out.append("    " + " ".join("0x%04X," % item[index] for item in forms[i:i + 16]))
        out.append("};")
    out.append("")


def expected_decodings(single, double):
    """What each test input must decode to, in the order tst_cp932 feeds them: every
    single byte, then every lead byte followed by each of the 256 bytes."""
    def alone(byte):
        ch = single[byte]
        return [0xDC00 + byte] if ch == LEAD_MARK else [ch]  # a lead byte at the end is escaped

    decodings = [alone(byte) for byte in range(256)]
    for lead, row in zip(LEADS, double):
        for second in range(256):
            ch = row[second - TRAIL_FIRST] if TRAIL_FIRST <= second <= TRAIL_LAST else UNMAPPED
            # No pair: the lead byte is escaped and the second byte read on its own.
            decodings.append([ch] if ch != UNMAPPED else [0xDC00 + lead] + alone(second))
    return decodings


def table_digest(decodings):
    """Each decoding as its number of UTF-16 units (one byte), then the units, little-endian."""
    digest = hashlib.sha256()
    for units in decodings:
        digest.update(bytes([len(units)]))
        for unit in units:
            digest.update(unit.to_bytes(2, "little"))
    return digest.hexdigest()


def write_digest(path, single, double):
    out = [
        "// GENERATED FILE - DO NOT EDIT. Written by tools/gen_cp932.py with the tables.",
        "#pragma once",
        "// SHA-256 of what every single byte, and every lead byte followed by each of the",
        "// 256 bytes, must decode to; each decoding as its number of UTF-16 units (one",
        "// byte), then the units, little-endian.",
        "",
        "inline constexpr char cp932ExpectedDigest[] = \"%s\";" % table_digest(expected_decodings(single, double)),
    ]
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")


def write(path, single, double, encode, others):
    reference = reference_name()
    out = []
    out.append("// GENERATED FILE - DO NOT EDIT.")
    out.append("// Written by tools/gen_cp932.py from glibc iconv's \"CP932\" converter")
    out.append("// (%s), with the five single bytes Windows adds." % reference)
    out.append("// Change the script and run it again instead: python3 tools/gen_cp932.py")
    out.append("")
    out.append("#include <cstddef>")
    out.append("")
    out.append("namespace cp932::tables {")
    out.append("")
    out.append("// Each byte on its own; 0xFFFF marks a lead byte.")
    out.append("extern const char16_t single[256];")
    out.append("const char16_t single[256] = {")
    for i in range(0, 256, 16):
        out.append("    " + " ".join("0x%04X," % v for v in single[i:i + 16]))
    out.append("};")
    out.append("")
    out.append("// [lead index][trail - 0x40]; leads 0x81-0x9F then 0xE0-0xFC; 0xFFFD where nothing maps.")
    out.append("extern const char16_t pairs[%d][%d];" % (len(LEADS), TRAIL_SLOTS))
    out.append("const char16_t pairs[%d][%d] = {" % (len(LEADS), TRAIL_SLOTS))
    for lead, row in zip(LEADS, double):
        out.append("    { // 0x%02X" % lead)
        for i in range(0, TRAIL_SLOTS, 16):
            out.append("        " + " ".join("0x%04X," % v for v in row[i:i + 16]))
        out.append("    },")
    out.append("};")
    out.append("")
    out.append("// Encoding, sorted by character: the bytes Windows writes for each (one byte if < 0x100).")
    append_forms(out, "encode", encode)
    out.append("// Characters with more than one byte form: the forms after the encoder's own,")
    out.append("// sorted by character and, for each, in the order Windows prefers them.")
    append_forms(out, "otherForm", others)
    out.append("} // namespace cp932::tables")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "catalogue", "cp932_tables.cpp")
    single, double, encode, others = build()
    write(path, single, double, encode, others)
    write_digest(os.path.join(root, "tests", "cp932_expected_digest.h"), single, double)
    mapped = sum(v != UNMAPPED for row in double for v in row)
    print("wrote %s: %d single bytes, %d mapped pairs, %d encodable characters, %d other forms"
          % (path, sum(v not in (UNMAPPED, LEAD_MARK) for v in single), mapped, len(encode), len(others)))


if __name__ == "__main__":
    main()
