#pragma once
// Windows code page 932 (Shift_JIS as Windows writes it), both ways, on every platform.
// Qt's own Shift_JIS goes through ICU's IBM-943, which differs from Windows in places
// and is missing from builds without ICU, so ぽるむ carries its own generated tables.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace cp932 {

// Decodes a byte stream that arrives in chunks: a lead byte that ends one chunk
// waits for the trail byte at the start of the next. Invalid or cut-off sequences
// become U+FFFD; no byte is ever dropped silently.
class Decoder
{
public:
    void decode(QByteArrayView bytes, QString &out);
    // End of input: a lead byte still waiting becomes U+FFFD.
    void finish(QString &out);

private:
    int pendingLead = -1;
};

// Decodes a whole buffer.
QString decode(QByteArrayView bytes);

// Decodes a whole buffer into `out`, which has room for bytes.size() units (no
// more are ever written: a lead byte left at the end becomes one U+FFFD).
// Returns the number of units written.
qsizetype decodeInto(QByteArrayView bytes, QChar *out);

// Encodes text, choosing the byte form Windows chooses where a character has two.
// Returns false, with the position of the first character that has no byte form,
// when the text cannot be encoded; `out` is then incomplete.
bool encode(QStringView text, QByteArray &out, qsizetype *failedAt = nullptr);

} // namespace cp932
