// GENERATED FILE - DO NOT EDIT. Written by tools/gen_cp932.py with the tables.
#pragma once
// SHA-256 of what every single byte, and every lead byte followed by each of the
// 256 bytes, must decode to; each decoding as its number of UTF-16 units (one
// byte), then the units, little-endian.

inline constexpr char cp932ExpectedDigest[] = "119f33d190544c0b7179c1e18d0285e3a35fe09d4e32b9a05ebcce93ff7a51f5";
