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
extern const std::size_t otherFormCount;
extern const char16_t otherFormChars[];
extern const unsigned short otherFormCodes[];
} // namespace cp932::tables

namespace cp932 {

namespace {

constexpr char16_t leadMark = 0xFFFF;  // in tables::single: wait for a trail byte
constexpr char16_t unmapped = 0xFFFD;  // in tables::pairs: no character
constexpr char16_t escapeBase = 0xDC00;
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
        return unmapped;
    return tables::pairs[leadRow(lead)][second - trailFirst];
}

inline QChar escaped(unsigned lead)
{
    return QChar(char16_t(escapeBase + lead));
}

// The lead byte an escape stands for, or -1 when c is no escape. Every other byte
// decodes to a character of its own, so only lead bytes are ever escaped.
inline int escapedLead(char16_t c)
{
    const unsigned byte = unsigned(c) - escapeBase;
    return byte >= 0x80 && byte <= 0xFF && tables::single[byte] == leadMark ? int(byte) : -1;
}

} // namespace

void Decoder::decode(QByteArrayView bytes, QString &out)
{
    // Each byte gives at most one UTF-16 unit, and a lead byte held back from the
    // last chunk one more: room for all of them first, then trimmed to what was written.
    const qsizetype start = out.size();
    out.resize(start + bytes.size() + 1);
    QChar *const begin = out.data();
    QChar *end = begin + start;
    for (const char byte : bytes) {
        const unsigned b = static_cast<unsigned char>(byte);
        if (pendingLead >= 0) {
            const unsigned lead = unsigned(pendingLead);
            pendingLead = -1;
            const char16_t pair = pairChar(lead, b);
            if (pair != unmapped) {
                *end++ = QChar(pair);
                continue;
            }
            *end++ = escaped(lead); // and this byte starts afresh
        }
        const char16_t c = tables::single[b];
        if (c == leadMark)
            pendingLead = int(b);
        else
            *end++ = QChar(c);
    }
    out.resize(end - begin);
}

void Decoder::finish(QString &out)
{
    if (pendingLead >= 0) {
        out.append(escaped(unsigned(pendingLead)));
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

namespace {

inline unsigned firstByte(unsigned code)
{
    return code > 0xFF ? code >> 8 : code;
}

// A form of c, other than the one Windows prefers, whose first byte does not pair
// with `lead`; 0 when c has none. Windows' order among them decides.
unsigned FormNotPairingWith(unsigned lead, char16_t c)
{
    const char16_t *const chars = tables::otherFormChars;
    const char16_t *const charsEnd = chars + tables::otherFormCount;
    for (const char16_t *at = std::lower_bound(chars, charsEnd, c); at != charsEnd && *at == c; ++at) {
        const unsigned code = tables::otherFormCodes[at - chars];
        if (pairChar(lead, firstByte(code)) == unmapped)
            return code;
    }
    return 0;
}

} // namespace

bool encode(QStringView text, QByteArray &out, qsizetype *failedAt)
{
    const char16_t *const chars = tables::encodeChars;
    const char16_t *const charsEnd = chars + tables::encodeCount;
    const auto fail = [&](qsizetype at) {
        if (failedAt)
            *failedAt = at;
        return false;
    };

    out.reserve(out.size() + text.size());
    // The lead byte just written for an escape. Were the next byte to pair with it,
    // decoding would read one character where the text has two.
    int lead = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 && lead < 0) {
            out.append(char(c));
            continue;
        }
        unsigned code = 0;
        const int escapedByte = escapedLead(c);
        if (c < 0x80) {
            code = c;
        } else if (escapedByte >= 0) {
            code = unsigned(escapedByte);
        } else {
            // Surrogates (other than escapes) and U+FFFD are absent from the table, so
            // they fail here like any other character without a byte form.
            const char16_t *found = std::lower_bound(chars, charsEnd, c);
            if (found == charsEnd || *found != c)
                return fail(i);
            code = tables::encodeCodes[found - chars];
        }
        if (lead >= 0 && pairChar(unsigned(lead), firstByte(code)) != unmapped) {
            // Text decoded from bytes always has a form that fits: the one it was read from.
            code = FormNotPairingWith(unsigned(lead), c);
            if (code == 0)
                return fail(i - 1);
        }
        if (code > 0xFF)
            out.append(char(code >> 8));
        out.append(char(code & 0xFF));
        lead = escapedByte;
    }
    return true;
}

} // namespace cp932
