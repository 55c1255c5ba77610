#pragma once
// Windows code page 932 (Shift_JIS as Windows writes it), both ways, on every platform.
// Qt's own Shift_JIS goes through ICU's IBM-943, which differs from Windows in places
// and is missing from builds without ICU, so ぽるむ carries its own generated tables.
//
// Nothing is lost on the way in: a lead byte that starts no character (the byte after
// it makes no pair with it, or the input ends) becomes its surrogate escape, U+DC00
// plus the byte, as lossless decoders elsewhere do. No CP932 text decodes to such a
// lone surrogate, a font shows it as its replacement glyph, and encode() writes it
// back as the byte. So a name read from skill.txt can be written to a deck file and
// read back as the same name, byte for byte.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace cp932 {

// Decodes a byte stream that arrives in chunks: a lead byte that ends one chunk
// waits for the trail byte at the start of the next. The byte after an escaped lead
// byte is decoded on its own, so a stray lead byte cannot swallow a quote or a line end.
class Decoder
{
public:
    void decode(QByteArrayView bytes, QString &out);
    // End of input: a lead byte still waiting becomes its escape.
    void finish(QString &out);

private:
    int pendingLead = -1;
};

// Decodes a whole buffer.
QString decode(QByteArrayView bytes);

// Encodes text, choosing the byte form Windows chooses where a character has two,
// and writing each escape from decode() back as its byte. What it writes, decode()
// reads back as the same text; so decode(encode(decode(b))) == decode(b) for all
// bytes b, and encode(decode(b)) == b when b writes every character as Windows does.
// Returns false, with the position of the first character that cannot be written,
// when the text cannot be encoded; `out` is then incomplete. That is a character
// without a byte form (U+FFFD, one outside the BMP, an escape of no lead byte), or an
// escaped lead byte that every form of the character after it would pair with.
bool encode(QStringView text, QByteArray &out, qsizetype *failedAt = nullptr);

} // namespace cp932
