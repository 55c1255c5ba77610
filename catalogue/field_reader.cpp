#include "catalogue/field_reader.h"

#include "catalogue/cp932.h"

#include <algorithm>

namespace {

constexpr qint64 chunkBytes = 16 * 1024;

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

QString FieldErrorText(FieldError error)
{
    switch (error) {
    case FieldError::None:
        return {};
    case FieldError::EndOfInput:
        return QStringLiteral("ファイルがレコードの途中で終わっています");
    case FieldError::TooLong:
        return QStringLiteral("項目が長すぎます（%1 文字まで）").arg(maxFieldLength);
    case FieldError::TextAfterQuote:
        return QStringLiteral("閉じる二重引用符の後に余計な文字があります");
    case FieldError::NotANumber:
        return QStringLiteral("整数ではありません");
    case FieldError::OutOfRange:
        return QStringLiteral("整数が -32768 から 32767 の範囲を超えています");
    case FieldError::ReadFailed:
        return QStringLiteral("ファイルを読み取れません");
    }
    return {};
}

NumberParse ParseInt16(QStringView text, std::int16_t &out)
{
    while (!text.isEmpty() && IsBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && IsBlank(text.back()))
        text.chop(1);
    if (text.isEmpty())
        return NumberParse::Empty;
    const bool negative = text.front() == u'-';
    if (negative || text.front() == u'+')
        text = text.sliced(1);
    if (text.isEmpty())
        return NumberParse::NotANumber;
    long value = 0;
    bool tooBig = false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return NumberParse::NotANumber;
        // Keep scanning after overflow so that "99999x" is still reported as no number.
        if (!tooBig) {
            value = value * 10 + (c.unicode() - u'0');
            tooBig = value > 32768;
        }
    }
    if (negative)
        value = -value;
    if (tooBig || value > 32767 || value < -32768)
        return NumberParse::OutOfRange;
    out = static_cast<std::int16_t>(value);
    return NumberParse::Ok;
}

FieldReader::FieldReader(QIODevice &device)
    : device(device)
{
}

bool FieldReader::readChunk()
{
    if (deviceDone)
        return false;
    const qsizetype kept = chunk.size();
    chunk.resize(kept + chunkBytes);
    const qint64 got = device.read(chunk.data() + kept, chunkBytes);
    chunk.resize(kept + std::max<qint64>(got, 0));
    if (got > 0 && byteWatcher)
        byteWatcher(QByteArrayView(chunk).sliced(kept));
    if (got < 0)
        lastError = FieldError::ReadFailed;
    if (got <= 0)
        deviceDone = true;
    return got > 0;
}

bool FieldReader::byteAvailable()
{
    while (pos >= chunk.size()) {
        // The chunk used up goes; its buffer is kept for the next.
        chunk.truncate(0);
        pos = 0;
        if (!readChunk())
            return false;
    }
    return true;
}

QByteArrayView FieldReader::inputStart(qsizetype count)
{
    while (chunk.size() - pos < count) {
        if (!readChunk())
            break;
    }
    return QByteArrayView(chunk).sliced(pos).first(std::min(count, chunk.size() - pos));
}

bool FieldReader::fail(FieldError error)
{
    // A device failure found while reading outranks what it caused.
    if (lastError != FieldError::ReadFailed)
        lastError = error;
    return false;
}

bool FieldReader::atEnd()
{
    return !byteAvailable();
}

bool FieldReader::atEndSkippingBlankLines()
{
    for (;;) {
        skipBlanks();
        if (!byteAvailable())
            return true;
        if (!IsLineEnd(chunk[pos]))
            return false;
        consumeLineEnd();
        afterComma = false;
    }
}

void FieldReader::skipBlanks()
{
    while (byteAvailable() && IsBlank(QLatin1Char(chunk[pos])))
        ++pos;
}

void FieldReader::consumeLineEnd()
{
    const bool cr = chunk[pos] == '\r';
    ++pos;
    if (cr && byteAvailable() && chunk[pos] == '\n')
        ++pos;
    ++line;
}

// Consumes the comma or line end that ends a field; the end of input ends one too.
bool FieldReader::consumeSeparator()
{
    afterComma = false;
    if (!byteAvailable())
        return true;
    if (chunk[pos] == ',') {
        ++pos;
        afterComma = true;
        return true;
    }
    if (IsLineEnd(chunk[pos])) {
        consumeLineEnd();
        return true;
    }
    return false;
}

bool FieldReader::takeBytesUntil(char stop, qsizetype limit)
{
    while (byteAvailable()) {
        const char *const begin = chunk.constData() + pos;
        const char *const end = chunk.constData() + chunk.size();
        const char *const found = std::find_if(begin, end, [stop](char c) { return c == stop || IsLineEnd(c); });
        value.append(begin, found - begin);
        pos += found - begin;
        if (found != end)
            return true;
        if (value.size() > limit)
            return false;
    }
    return true;
}

bool FieldReader::readValue()
{
    value.truncate(0);
    quoted = false;
    openQuote = false;
    quotedComma = false;
    trailingBlanks = 0;
    valueEndsInput = false;
    if (lastError == FieldError::ReadFailed)
        return false;
    // Leading blanks count against the length limit, so that a line of nothing but
    // blanks cannot keep the reader busy for the whole of a huge file.
    qsizetype blanks = 0;
    while (byteAvailable() && IsBlank(QLatin1Char(chunk[pos]))) {
        ++pos;
        if (++blanks > 2 * maxFieldLength)
            return fail(FieldError::TooLong);
    }
    // Fields never span lines, so a field on the line of the last one follows it there.
    placeOnLine = line == startLine && placeOnLine > 0 ? placeOnLine + 1 : 1;
    startLine = line;
    if (!byteAvailable()) {
        if (lastError == FieldError::ReadFailed)
            return false;
        // "…," at the very end still holds one empty last field, and so do blanks at
        // the very end: the end of the input ends a field as a line end does.
        if (afterComma || blanks > 0) {
            afterComma = false;
            valueEndsInput = true;
            return true;
        }
        return fail(FieldError::EndOfInput);
    }
    quoted = chunk[pos] == '"';
    if (quoted)
        ++pos;
    // A character takes one or two bytes, so past these byte counts the length checks
    // in readText must fail whatever the bytes hold: reading on would only cost memory.
    const qsizetype byteLimit = quoted ? 2 * maxFieldLength + 1 : 4 * maxFieldLength + 1;
    if (!takeBytesUntil(quoted ? '"' : ',', byteLimit))
        return fail(FieldError::TooLong);
    if (lastError == FieldError::ReadFailed)
        return false;
    quotedComma = quoted && value.contains(',');
    if (!quoted) {
        while (trailingBlanks < value.size() && IsBlank(QLatin1Char(value[value.size() - 1 - trailingBlanks])))
            ++trailingBlanks;
        value.chop(trailingBlanks);
    }
    return true;
}

bool FieldReader::finishField()
{
    if (valueEndsInput)
        return true;
    if (!quoted) {
        consumeSeparator();
        return true;
    }
    if (byteAvailable() && chunk[pos] == '"') {
        ++pos;
        skipBlanks();
    } else {
        openQuote = true;
    }
    // A line end inside quotes ends the field and is its separator.
    if (lastError == FieldError::ReadFailed)
        return false;
    if (!consumeSeparator())
        return fail(FieldError::TextAfterQuote);
    return true;
}

bool FieldReader::readText(QString &out)
{
    out.clear();
    if (!readValue())
        return false;
    out = cp932::decode(value);
    // The blanks cut from a plain value still count against twice the limit, so that
    // a field cannot grow without end behind a short value.
    if (out.size() > maxFieldLength || out.size() + trailingBlanks > 2 * maxFieldLength)
        return fail(FieldError::TooLong);
    return finishField();
}

bool FieldReader::readNumber(std::int16_t &out)
{
    QString text;
    if (!readText(text))
        return false;
    std::int16_t number = 0;
    switch (ParseInt16(text, number)) {
    case NumberParse::Ok:
        out = number;
        return true;
    case NumberParse::Empty:
        out = 0;
        return true;
    case NumberParse::NotANumber:
        return fail(FieldError::NotANumber);
    case NumberParse::OutOfRange:
        return fail(FieldError::OutOfRange);
    }
    return false;
}
