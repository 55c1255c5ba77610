#pragma once
// The comma-separated field reader shared by the skill file and deck files.
// It reads CP932 bytes in bounded chunks, so a huge or endless input costs
// memory in proportion to one field, never to the file.
//
// Fields are split on the bytes and only their values are decoded: every byte that
// can end a field (comma, quote, CR, LF, blank) lies below 0x40, and CP932 never
// takes such a byte as the second of a pair, so a value decodes on its own exactly
// as it would within the whole text.
//
// Rules, in the way a person editing the file by hand expects them:
// - blanks (space, tab) before a field are skipped;
// - a field in double quotes ends at the next double quote, or at a line end
//   (so a value never holds a line break); only blanks may follow the closing
//   quote before the separator;
// - any other field ends at the next comma or line end, and blanks at its end
//   are not part of the value;
// - CR LF, a lone CR and a lone LF each end a line;
// - two separators in a row give an empty field.

#include "catalogue/cp932.h"
#include "catalogue/text_pool.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <array>
#include <cstdint>

enum class FieldError {
    None,
    EndOfInput,     // a field was asked for where the input had already ended
    TooLong,        // longer than maxFieldLength characters
    TextAfterQuote, // something other than blanks between a closing quote and the separator
    NotANumber,
    OutOfRange,     // a whole number outside -32768..32767
    ReadFailed,     // the device reported an error
};

// Short Japanese reason for an error, for messages shown to the user.
QString FieldErrorText(FieldError error);

// Fields are stored in 16-bit-counted texts in the deck format's tradition.
constexpr qsizetype maxFieldLength = 32767;

enum class NumberParse { Ok, Empty, NotANumber, OutOfRange };

// A decimal whole number in the 16-bit signed range, with optional blanks
// around it and an optional sign.
NumberParse ParseInt16(QStringView text, std::int16_t &out);
// The same for a field's CP932 bytes.
NumberParse ParseInt16(QByteArrayView bytes, std::int16_t &out);

// A field's CP932 bytes as text, a lead byte left at the end becoming U+FFFD.
void DecodeField(QByteArrayView bytes, QString &out);

class FieldReader
{
public:
    explicit FieldReader(QIODevice &device);

    // True when no character is left.
    bool atEnd();
    // Skips blanks and whole blank lines; true when nothing else is left.
    bool atEndSkippingBlankLines();

    // Both return false on failure and leave the reason in error().
    bool readText(QString &out);
    // The same, taking the value from the pool.
    bool readText(QString &out, TextPool &pool);
    // An empty field gives 0.
    bool readNumber(std::int16_t &out);

    // The usual record line, for readers that want speed: exactly `count` fields (at
    // most maxLineFields), none quoted or starting with a blank or longer than the
    // limit, then a line end, all of it in the bytes at hand. Gives each field's
    // bytes, trailing blanks trimmed, without consuming anything; takeLine() then
    // consumes the line, as reading its fields one by one would. Returns nothing for
    // any other line. The bytes stay valid until the reader is next used.
    static constexpr int maxLineFields = 16;
    const QByteArrayView *peekLine(int count);
    void takeLine();

    FieldError error() const { return lastError; }
    // Line (from 1) on which the last field began.
    int fieldLine() const { return startLine; }
    // Line (from 1) the reader stands on now.
    int currentLine() const { return line; }

private:
    // True while a byte is left; refills only when the bytes are used up.
    bool have() { return pos < input.size() || fill(); }
    bool fill();
    bool fail(FieldError error);
    void skipBlanks();
    void consumeLineEnd();
    bool consumeSeparator();
    // A field is read in two steps: its value, whose bytes then lie in `input` from
    // `mark` on, and, once the caller has taken the value, what follows it.
    bool quickValue(QByteArrayView &bytes);
    bool scanValue();
    bool scanQuoted();
    bool scanPlain();
    bool finishField();
    QByteArrayView value() const;
    // A field's value bytes, quickly when it allows; `quick` says whether what
    // follows the value is consumed already (otherwise finishField does it).
    bool takeValue(QByteArrayView &bytes, bool &quick);
    bool takeText(QString &out, TextPool *pool);

    QIODevice &device;
    QByteArray input;
    qsizetype pos = 0;
    qsizetype mark = -1; // start of the value being read; a refill keeps it, -1 when none
    qsizetype peekedEnd = -1; // where the line peekLine found ends, its line end included
    std::array<QByteArrayView, maxLineFields> lineFields;
    qsizetype valueSize = 0;
    bool quoted = false;
    bool valueEndsInput = false; // the empty last field after a final comma: nothing follows it
    bool deviceDone = false;
    bool afterComma = false; // a comma just ended a field, so an empty last field may follow
    int line = 1;
    int startLine = 1;
    FieldError lastError = FieldError::None;
};
