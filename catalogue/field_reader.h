#pragma once
// The comma-separated field reader shared by the skill file and deck files.
// It reads CP932 bytes 16 KiB at a time and holds at most one field's bytes, so a
// huge or endless input costs memory in proportion to one field, never to the file.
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
// - two separators in a row give an empty field;
// - the end of the input ends a field, so blanks alone at the end are one empty field.

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>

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

class FieldReader
{
public:
    explicit FieldReader(QIODevice &device);

    // Hands every byte read from the device, once and in order, to `watch` as well.
    void watchBytes(std::function<void(QByteArrayView)> watch) { byteWatcher = std::move(watch); }

    // True when no character is left.
    bool atEnd();
    // The next `count` bytes left to read, or all there are; reads on until it has as
    // many (a pipe may hand over fewer at a time) and consumes none of them.
    QByteArrayView inputStart(qsizetype count);
    // Skips blanks and whole blank lines; true when nothing else is left.
    bool atEndSkippingBlankLines();

    // Both return false on failure and leave the reason in error().
    bool readText(QString &out);
    // An empty field gives 0.
    bool readNumber(std::int16_t &out);

    FieldError error() const { return lastError; }
    // True when the last field read began with a double quote that nothing closed
    // before its line ended, and its value took in a comma: the fields after it on its
    // line were read as part of it.
    bool openQuoteTookComma() const { return openQuote && quotedComma; }
    // Line (from 1) on which the last field began.
    int fieldLine() const { return startLine; }
    // Place (from 1) of the last field among the fields of its line.
    int fieldOnLine() const { return placeOnLine; }
    // Line (from 1) the reader stands on now.
    int currentLine() const { return line; }

private:
    // True while a byte is left at `pos`; reads the next chunk when the last is used up.
    bool byteAvailable();
    // Appends the device's next read to `chunk`; false when it gave nothing, and from
    // then on (the end, or a failure, kept in lastError).
    bool readChunk();
    bool fail(FieldError error);
    void skipBlanks();
    void consumeLineEnd();
    bool consumeSeparator();
    // Reads the next field's value bytes into `value`, leaving the reader on what follows them.
    bool readValue();
    // Appends bytes to `value` up to the next `stop`, CR or LF; false once more than
    // `limit` bytes have been taken without finding one.
    bool takeBytesUntil(char stop, qsizetype limit);
    bool finishField();

    QIODevice &device;
    QByteArray chunk;
    qsizetype pos = 0;
    bool deviceDone = false;

    QByteArray value;
    bool quoted = false;
    bool openQuote = false;
    bool quotedComma = false;
    qsizetype trailingBlanks = 0; // cut from the end of an unquoted value
    bool valueEndsInput = false;  // the empty last field after a final comma or blanks: nothing follows it
    bool afterComma = false;      // a comma just ended a field, so an empty last field may follow

    int line = 1;
    int startLine = 1;
    int placeOnLine = 0;
    std::function<void(QByteArrayView)> byteWatcher;
    FieldError lastError = FieldError::None;
};
