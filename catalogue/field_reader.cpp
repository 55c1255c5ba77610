#include "catalogue/field_reader.h"

namespace {

constexpr qint64 chunkBytes = 16 * 1024;

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool IsLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

QStringView TrimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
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
    const QStringView digits = TrimBlanks(text);
    if (digits.isEmpty())
        return NumberParse::Empty;
    qsizetype i = 0;
    const bool negative = digits[0] == u'-';
    if (negative || digits[0] == u'+')
        ++i;
    if (i == digits.size())
        return NumberParse::NotANumber;
    long value = 0;
    bool tooBig = false;
    for (; i < digits.size(); ++i) {
        const char16_t c = digits[i].unicode();
        if (c < u'0' || c > u'9')
            return NumberParse::NotANumber;
        // Keep scanning after overflow so that "99999x" is still reported as no number.
        if (!tooBig) {
            value = value * 10 + (c - u'0');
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

bool FieldReader::fill()
{
    while (pos >= buffer.size()) {
        if (deviceDone)
            return false;
        buffer.clear();
        pos = 0;
        char chunk[chunkBytes];
        const qint64 got = device.read(chunk, chunkBytes);
        if (got < 0) {
            deviceDone = true;
            lastError = FieldError::ReadFailed;
            return false;
        }
        if (got == 0) {
            deviceDone = true;
            decoder.finish(buffer);
        } else {
            decoder.decode(QByteArrayView(chunk, got), buffer);
        }
    }
    return true;
}

bool FieldReader::fail(FieldError error)
{
    // A device failure found while filling outranks what it caused.
    if (lastError != FieldError::ReadFailed)
        lastError = error;
    return false;
}

bool FieldReader::atEnd()
{
    return !fill();
}

bool FieldReader::atEndSkippingBlankLines()
{
    for (;;) {
        skipBlanks();
        if (!fill())
            return true;
        if (!IsLineEnd(buffer[pos]))
            return false;
        consumeLineEnd();
        afterComma = false;
    }
}

void FieldReader::skipBlanks()
{
    while (fill() && IsBlank(buffer[pos]))
        ++pos;
}

bool FieldReader::atLineEnd()
{
    return fill() && IsLineEnd(buffer[pos]);
}

void FieldReader::consumeLineEnd()
{
    const bool cr = buffer[pos] == u'\r';
    ++pos;
    if (cr && fill() && buffer[pos] == u'\n')
        ++pos;
    ++line;
}

// Consumes the comma or line end that ends a field; the end of input ends one too.
bool FieldReader::consumeSeparator()
{
    afterComma = false;
    if (!fill())
        return true;
    if (buffer[pos] == u',') {
        ++pos;
        afterComma = true;
        return true;
    }
    if (IsLineEnd(buffer[pos])) {
        consumeLineEnd();
        return true;
    }
    return false;
}

bool FieldReader::readQuoted(QString &out)
{
    ++pos; // opening quote
    while (fill()) {
        qsizetype end = pos;
        while (end < buffer.size() && buffer[end] != u'"' && !IsLineEnd(buffer[end]))
            ++end;
        out.append(QStringView(buffer).sliced(pos, end - pos));
        pos = end;
        if (out.size() > maxFieldLength)
            return fail(FieldError::TooLong);
        if (pos < buffer.size()) {
            if (buffer[pos] == u'"') {
                ++pos;
                skipBlanks();
            }
            // A line end inside quotes ends the field and is its separator.
            break;
        }
    }
    if (lastError == FieldError::ReadFailed)
        return false;
    if (!consumeSeparator())
        return fail(FieldError::TextAfterQuote);
    return true;
}

bool FieldReader::readPlain(QString &out)
{
    while (fill()) {
        qsizetype end = pos;
        while (end < buffer.size() && buffer[end] != u',' && !IsLineEnd(buffer[end]))
            ++end;
        out.append(QStringView(buffer).sliced(pos, end - pos));
        pos = end;
        // Blanks at the end are trimmed later, so the limit on the value is checked
        // then; this looser bound only keeps a field without end from growing.
        if (out.size() > 2 * maxFieldLength)
            return fail(FieldError::TooLong);
        if (pos < buffer.size())
            break;
    }
    if (lastError == FieldError::ReadFailed)
        return false;
    qsizetype end = out.size();
    while (end > 0 && IsBlank(out[end - 1]))
        --end;
    out.truncate(end);
    if (out.size() > maxFieldLength)
        return fail(FieldError::TooLong);
    consumeSeparator();
    return true;
}

bool FieldReader::readText(QString &out)
{
    out.clear();
    if (lastError == FieldError::ReadFailed)
        return false;
    // Leading blanks count against the length limit, so that a line of nothing but
    // blanks cannot keep the reader busy for the whole of a huge file.
    qsizetype blanks = 0;
    while (fill() && IsBlank(buffer[pos])) {
        ++pos;
        if (++blanks > 2 * maxFieldLength)
            return fail(FieldError::TooLong);
    }
    startLine = line;
    if (!fill()) {
        if (lastError == FieldError::ReadFailed)
            return false;
        // "…," at the very end still holds one empty last field.
        if (afterComma) {
            afterComma = false;
            return true;
        }
        return fail(FieldError::EndOfInput);
    }
    if (buffer[pos] == u'"')
        return readQuoted(out);
    return readPlain(out);
}

bool FieldReader::readNumber(std::int16_t &out)
{
    QString text;
    if (!readText(text))
        return false;
    switch (ParseInt16(text, out)) {
    case NumberParse::Ok:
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
