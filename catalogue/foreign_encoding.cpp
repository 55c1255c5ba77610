#include "catalogue/foreign_encoding.h"

namespace {

bool IsJapanese(char16_t c)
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
    // Shift_JIS fails on its first lead byte, and nothing after that can mend it.
    if (decoder.hasError())
        return;
    const QString text = decoder(bytes);
    for (const QChar c : text) {
        // Lines end as the field reader ends them: CR LF, a lone CR or a lone LF.
        if ((c == u'\n' && !afterCr) || c == u'\r')
            ++line;
        afterCr = c == u'\r';
        if (japaneseLine == 0 && IsJapanese(c.unicode()))
            japaneseLine = line;
    }
}

bool Utf8Evidence::endsAsUtf8()
{
    // The decoder keeps a character cut off at the end for the next piece; a line end
    // after it shows it as the error it is, and decodes as itself after a whole one.
    // (It decodes only once its result is taken as a string.)
    const QString lineEnd = decoder(QByteArrayView("\n"));
    Q_UNUSED(lineEnd)
    return !decoder.hasError() && japaneseLine > 0;
}
