#include "catalogue/cp932.h"

#include <algorithm>
#include <cstddef>

// The tables live in cp932_tables.cpp, written by tools/gen_cp932.py.
namespace cp932::tables {
extern const char16_t single[256];
extern const char16_t pairs[60][189];
extern const std::size_t encodeCount;
extern const char16_t encodeChars[];
extern const unsigned short encodeCodes[];
} // namespace cp932::tables

namespace cp932 {

namespace {

constexpr char16_t leadMark = 0xFFFF;  // in tables::single: wait for a trail byte
constexpr char16_t replacement = 0xFFFD;
constexpr unsigned trailFirst = 0x40;
constexpr unsigned trailLast = 0xFC;

// Lead bytes 0x81-0x9F and 0xE0-0xFC, as rows 0-59 of tables::pairs.
inline unsigned leadRow(unsigned lead)
{
    return lead < 0xA0 ? lead - 0x81 : lead - 0xE0 + 31;
}

// What a lead byte and the byte after it decode to; U+FFFD when they make no
// character. The table row covers 0x40-0xFC, with U+FFFD in the 0x7F hole.
inline char16_t pairChar(unsigned lead, unsigned second)
{
    if (second < trailFirst || second > trailLast)
        return replacement;
    return tables::pairs[leadRow(lead)][second - trailFirst];
}

// A broken pair consumes its second byte, except an ASCII one: that is decoded
// again on its own, so a stray lead byte cannot swallow a quote or a line end.
inline bool consumesSecond(char16_t decoded, unsigned second)
{
    return decoded != replacement || second >= 0x80;
}

} // namespace

namespace {

// Decodes src[i..n) into dst, stopping early only at a lead byte that is the very
// last byte (its pair may still follow). Advances i; returns the end of what was written.
inline QChar *DecodeRun(const unsigned char *src, qsizetype n, qsizetype &from, QChar *dst)
{
    qsizetype i = from; // a local, so the loop keeps it in a register
    while (i < n) {
        const unsigned b = src[i++];
        const char16_t c = tables::single[b];
        if (c != leadMark) {
            *dst++ = QChar(c);
            continue;
        }
        if (i == n) {
            --i;
            break;
        }
        const unsigned second = src[i];
        const char16_t p = pairChar(b, second);
        *dst++ = QChar(p);
        if (consumesSecond(p, second))
            ++i;
    }
    from = i;
    return dst;
}

} // namespace

void Decoder::decode(QByteArrayView bytes, QString &out)
{
    const qsizetype n = bytes.size();
    if (n == 0)
        return;

    // Each byte yields at most one UTF-16 unit, plus one for a held-back lead
    // whose pair turned out broken.
    const qsizetype start = out.size();
    out.resize(start + n + 1);
    QChar *const begin = out.data();
    QChar *dst = begin + start;

    const auto *src = reinterpret_cast<const unsigned char *>(bytes.data());
    qsizetype i = 0;

    if (pendingLead >= 0) {
        const unsigned second = src[0];
        const char16_t c = pairChar(unsigned(pendingLead), second);
        *dst++ = QChar(c);
        if (consumesSecond(c, second))
            i = 1;
        pendingLead = -1;
    }

    dst = DecodeRun(src, n, i, dst);
    if (i < n)
        pendingLead = src[i];

    out.resize(dst - begin);
}

qsizetype decodeInto(QByteArrayView bytes, QChar *out)
{
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.data());
    qsizetype i = 0;
    QChar *end = DecodeRun(src, bytes.size(), i, out);
    if (i < bytes.size())
        *end++ = QChar(replacement);
    return end - out;
}

void Decoder::finish(QString &out)
{
    if (pendingLead >= 0) {
        out.append(QChar(replacement));
        pendingLead = -1;
    }
}

QString decode(QByteArrayView bytes)
{
    QString out;
    Decoder decoder;
    decoder.decode(bytes, out);
    decoder.finish(out);
    return out;
}

bool encode(QStringView text, QByteArray &out, qsizetype *failedAt)
{
    const char16_t *const chars = tables::encodeChars;
    const char16_t *const charsEnd = chars + tables::encodeCount;

    out.reserve(out.size() + text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out.append(char(c));
            continue;
        }
        // Surrogates (paired or not) and U+FFFD are absent from the table, so
        // they fail here like any other character without a byte form.
        const char16_t *found = std::lower_bound(chars, charsEnd, c);
        if (found == charsEnd || *found != c) {
            if (failedAt)
                *failedAt = i;
            return false;
        }
        const unsigned code = tables::encodeCodes[found - chars];
        if (code > 0xFF)
            out.append(char(code >> 8));
        out.append(char(code & 0xFF));
    }
    return true;
}

} // namespace cp932
