#pragma once
// Tells a catalogue that an editor saved as UTF-8 or UTF-16 from the Shift_JIS one
// ぽるむ reads. Read as CP932, a UTF-8 file loads with every text garbled (so no
// category matches and every list stays empty), and a UTF-16 file fails on its first
// id: neither says what the player did.

#include <QByteArrayView>
#include <QStringDecoder>

enum class ForeignEncoding { None, Utf8, Utf16 };

// From the file's first bytes alone: a byte order mark, or the first character in
// UTF-16 form. A catalogue begins with an id (a digit, a blank, a sign, a quote, a
// comma or a line end), which UTF-16 writes as that byte beside a NUL; a Shift_JIS
// file never holds a NUL there that still loads, but for an empty id followed by a
// NUL. Needs the first three bytes, or all there are.
ForeignEncoding EncodingByFirstBytes(QByteArrayView start);

// Japanese text in UTF-8, found over the whole input. A file is UTF-8 when every byte
// of it forms valid UTF-8 and it holds a Japanese character (kana, kanji, full-width
// forms), all of which take three bytes there. Shift_JIS writes kana and the common
// kanji with a first byte from 0x81 to 0x9F, which UTF-8 never takes after a comma, a
// quote or a line end, so a real Shift_JIS catalogue is not valid UTF-8; half-width
// kana take one byte from 0xA1 to 0xDF and can pair into valid UTF-8 (ﾃｽ is C3 BD),
// but never into a three-byte character.
class Utf8Evidence
{
public:
    void feed(QByteArrayView bytes);
    // True when all that was fed is whole, valid UTF-8 holding Japanese text. Call once
    // the input has ended: a character cut off at its end is no valid UTF-8.
    bool endsAsUtf8();
    // Line (from 1) of the first Japanese character, as the field reader counts lines.
    int firstJapaneseLine() const { return japaneseLine; }

private:
    // Qt's own UTF-8 decoder judges validity, across the pieces it is fed.
    QStringDecoder decoder{QStringDecoder::Utf8};
    int japaneseLine = 0;
    int line = 1;
    bool afterCr = false;
};
