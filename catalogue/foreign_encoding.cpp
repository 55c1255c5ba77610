#include "catalogue/foreign_encoding.h"

namespace {

bool IsJapanese(char32_t c)
{
    return (c >= 0x3000 && c <= 0x30FF)    // punctuation, hiragana, katakana
        || (c >= 0x3400 && c <= 0x4DBF)    // kanji, extension A
        || (c >= 0x4E00 && c <= 0x9FFF)    // kanji
        || (c >= 0xF900 && c <= 0xFAFF)    // compatibility kanji
        || (c >= 0xFF00 && c <= 0xFFEF);   // full-width forms and half-width kana
}

bool IsAscii(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x01 && b <= 0x7F;
}

} // namespace

ForeignEncoding EncodingByFirstBytes(QByteArrayView start)
{
    if (start.startsWith("\xEF\xBB\xBF"))
        return ForeignEncoding::Utf8;
    if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF"))
        return ForeignEncoding::Utf16;
    if (start.size() >= 2 && ((IsAscii(start[0]) && start[1] == 0) || (start[0] == 0 && IsAscii(start[1]))))
        return ForeignEncoding::Utf16;
    return ForeignEncoding::None;
}

void Utf8Evidence::feed(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (!valid)
            return;
        const auto b = static_cast<unsigned char>(c);
        if (pending == 0) {
            if (b < 0x80) {
                // Lines end as the field reader ends them: CR LF, a lone CR or a lone LF.
                if (b == '\n' && !afterCr)
                    ++line;
                if (b == '\r')
                    ++line;
                afterCr = b == '\r';
                continue;
            }
            afterCr = false;
            sequenceLine = line;
            if (b >= 0xC2 && b <= 0xDF) {
                pending = 1;
                codePoint = b & 0x1F;
                smallest = 0x80;
            } else if (b >= 0xE0 && b <= 0xEF) {
                pending = 2;
                codePoint = b & 0x0F;
                smallest = 0x800;
            } else if (b >= 0xF0 && b <= 0xF4) {
                pending = 3;
                codePoint = b & 0x07;
                smallest = 0x10000;
            } else {
                valid = false;
            }
            continue;
        }
        if ((b & 0xC0) != 0x80) {
            valid = false;
            continue;
        }
        codePoint = (codePoint << 6) | (b & 0x3F);
        if (--pending > 0)
            continue;
        if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            valid = false;
        else if (japaneseLine == 0 && IsJapanese(codePoint))
            japaneseLine = sequenceLine;
    }
}
