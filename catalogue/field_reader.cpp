#include "catalogue/field_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace {

constexpr qint64 chunkBytes = 16 * 1024;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// A value's text: its bytes decoded on their own, a lead byte left at the end
// becoming U+FFFD as it does at any field's end.
void Decode(QByteArrayView bytes, QString &out)
{
    cp932::Decoder decoder;
    decoder.decode(bytes, out);
    decoder.finish(out);
}

// The length the value had reached when its bytes ran out at the end of a chunk:
// a lead byte there still waits for the chunk that follows.
qsizetype LengthSoFar(QByteArrayView bytes)
{
    QString text;
    cp932::Decoder decoder;
    decoder.decode(bytes, text);
    return text.size();
}

// Eight bytes as one number, the first byte lowest, whatever the machine's byte order.
std::uint64_t LittleEndianWord(const char *at)
{
    std::uint64_t word;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, at, sizeof word);
    } else {
        word = 0;
        for (int k = 0; k < 8; ++k)
            word |= std::uint64_t(std::uint8_t(at[k])) << (8 * k);
    }
    return word;
}

// The high bit of every byte of `word` that is at or below `limit` (an ASCII byte
// above CR): letters, digits and Japanese text never are, so only blanks, a little
// punctuation and the separators themselves need looking at one by one. A borrow
// can flag a byte wrongly after a true one, never miss one, so the byte itself decides.
std::uint64_t AtOrBelow(std::uint64_t word, std::uint8_t limit)
{
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highBits = 0x8080808080808080u;
    return (word - ones * (limit + 1u)) & ~word & highBits;
}

// The first byte from `from` on that is `stop`, CR or LF, or `size` when there is none.
template <char stop>
qsizetype FindStop(const char *bytes, qsizetype from, qsizetype size)
{
    static_assert(stop > '\r' && std::uint8_t(stop) < 0x80);
    qsizetype i = from;
    while (i + 8 <= size) {
        const std::uint64_t flagged = AtOrBelow(LittleEndianWord(bytes + i), std::uint8_t(stop));
        if (flagged == 0) {
            i += 8;
            continue;
        }
        const int k = std::countr_zero(flagged) / 8; // the first flagged byte
        const char c = bytes[i + k];
        if (c == stop || IsLineEnd(c))
            return i + k;
        i += k + 1;
    }
    for (; i < size; ++i) {
        const char c = bytes[i];
        if (c == stop || IsLineEnd(c))
            return i;
    }
    return size;
}

// The length of the value's text once it is complete, a lead byte at its end included.
qsizetype DecodedLength(QByteArrayView bytes)
{
    QString text;
    Decode(bytes, text);
    return text.size();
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

void DecodeField(QByteArrayView bytes, QString &out)
{
    out.clear();
    if (bytes.isEmpty())
        return;
    // Room for one unit a byte (and the U+FFFD of a broken pair), taken at once, so
    // the value is allocated a single time.
    out.reserve(bytes.size() + 1);
    Decode(bytes, out);
}

namespace {

bool IsBlankUnit(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// Both forms share one parser. A field's bytes are parsed as they stand: digits,
// signs and blanks are single bytes that decode to themselves, and any byte of a
// pair (0x80 and up, or the trail of one) is no digit either way.
template <typename Unit>
NumberParse ParseDigits(const Unit *begin, const Unit *end, std::int16_t &out)
{
    auto unit = [](Unit c) { return char16_t(std::make_unsigned_t<Unit>(c)); };
    while (begin < end && IsBlankUnit(unit(*begin)))
        ++begin;
    while (end > begin && IsBlankUnit(unit(end[-1])))
        --end;
    if (begin == end)
        return NumberParse::Empty;
    const bool negative = unit(*begin) == u'-';
    if (negative || unit(*begin) == u'+')
        ++begin;
    if (begin == end)
        return NumberParse::NotANumber;
    long value = 0;
    bool tooBig = false;
    for (; begin < end; ++begin) {
        const char16_t c = unit(*begin);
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

} // namespace

NumberParse ParseInt16(QByteArrayView bytes, std::int16_t &out)
{
    return ParseDigits(bytes.data(), bytes.data() + bytes.size(), out);
}

NumberParse ParseInt16(QStringView text, std::int16_t &out)
{
    return ParseDigits(text.utf16(), text.utf16() + text.size(), out);
}

FieldReader::FieldReader(QIODevice &device)
    : device(device)
{
}

bool FieldReader::fill()
{
    while (pos >= input.size()) {
        if (deviceDone)
            return false;
        // What was read is done with, except the value being read: that stays, so a
        // value is always one piece of the input however the chunks fall.
        const qsizetype keep = mark >= 0 ? mark : pos;
        input.remove(0, keep);
        pos -= keep;
        if (mark >= 0)
            mark = 0;
        const qsizetype start = input.size();
        input.resize(start + chunkBytes);
        const qint64 got = device.read(input.data() + start, chunkBytes);
        input.resize(start + std::max<qint64>(got, 0));
        if (got < 0) {
            deviceDone = true;
            lastError = FieldError::ReadFailed;
            return false;
        }
        if (got == 0)
            deviceDone = true;
    }
    return true;
}

bool FieldReader::fail(FieldError error)
{
    mark = -1;
    // A device failure found while filling outranks what it caused.
    if (lastError != FieldError::ReadFailed)
        lastError = error;
    return false;
}

bool FieldReader::atEnd()
{
    return !have();
}

bool FieldReader::atEndSkippingBlankLines()
{
    for (;;) {
        skipBlanks();
        if (!have())
            return true;
        if (!IsLineEnd(input[pos]))
            return false;
        consumeLineEnd();
        afterComma = false;
    }
}

void FieldReader::skipBlanks()
{
    while (have() && IsBlank(input[pos]))
        ++pos;
}

void FieldReader::consumeLineEnd()
{
    const bool cr = input[pos] == '\r';
    ++pos;
    if (cr && have() && input[pos] == '\n')
        ++pos;
    ++line;
}

// Consumes the comma or line end that ends a field; the end of input ends one too.
bool FieldReader::consumeSeparator()
{
    afterComma = false;
    if (!have())
        return true;
    if (input[pos] == ',') {
        ++pos;
        afterComma = true;
        return true;
    }
    if (IsLineEnd(input[pos])) {
        consumeLineEnd();
        return true;
    }
    return false;
}

QByteArrayView FieldReader::value() const
{
    return mark < 0 ? QByteArrayView() : QByteArrayView(input).sliced(mark, valueSize);
}

bool FieldReader::scanValue()
{
    mark = -1;
    valueSize = 0;
    valueEndsInput = false;
    if (lastError == FieldError::ReadFailed)
        return false;
    // Leading blanks count against the length limit, so that a line of nothing but
    // blanks cannot keep the reader busy for the whole of a huge file.
    qsizetype blanks = 0;
    while (have() && IsBlank(input[pos])) {
        ++pos;
        if (++blanks > 2 * maxFieldLength)
            return fail(FieldError::TooLong);
    }
    startLine = line;
    if (!have()) {
        if (lastError == FieldError::ReadFailed)
            return false;
        // "…," at the very end still holds one empty last field.
        if (afterComma) {
            afterComma = false;
            valueEndsInput = true;
            return true;
        }
        return fail(FieldError::EndOfInput);
    }
    quoted = input[pos] == '"';
    return quoted ? scanQuoted() : scanPlain();
}

// Length limits count characters, which are never more than the bytes: only a value
// with more bytes than the limit needs decoding to be measured.
bool FieldReader::scanQuoted()
{
    ++pos; // opening quote
    mark = pos;
    for (;;) {
        const char *const bytes = input.constData();
        const qsizetype size = input.size();
        const qsizetype end = FindStop<'"'>(bytes, pos, size);
        pos = end;
        // A closing quote or a line end ends the value; so does the end of input.
        if (pos < size)
            break;
        if (pos - mark > maxFieldLength && LengthSoFar(QByteArrayView(input).sliced(mark, pos - mark)) > maxFieldLength)
            return fail(FieldError::TooLong);
        if (!have())
            break;
    }
    if (pos - mark > maxFieldLength && DecodedLength(QByteArrayView(input).sliced(mark, pos - mark)) > maxFieldLength)
        return fail(FieldError::TooLong);
    if (lastError == FieldError::ReadFailed)
        return false;
    valueSize = pos - mark;
    return true;
}

bool FieldReader::scanPlain()
{
    mark = pos;
    // Blanks at the end are trimmed below, so the limit on the value is checked then;
    // this looser bound, on the value with its blanks, keeps a field without end from growing.
    constexpr qsizetype looseLimit = 2 * maxFieldLength;
    for (;;) {
        const char *const bytes = input.constData();
        const qsizetype size = input.size();
        const qsizetype end = FindStop<','>(bytes, pos, size);
        pos = end;
        if (pos < size)
            break;
        if (pos - mark > looseLimit && LengthSoFar(QByteArrayView(input).sliced(mark, pos - mark)) > looseLimit)
            return fail(FieldError::TooLong);
        if (!have())
            break;
    }
    if (pos - mark > looseLimit && DecodedLength(QByteArrayView(input).sliced(mark, pos - mark)) > looseLimit)
        return fail(FieldError::TooLong);
    if (lastError == FieldError::ReadFailed)
        return false;
    qsizetype end = pos;
    while (end > mark && IsBlank(input[end - 1]))
        --end;
    valueSize = end - mark;
    if (valueSize > maxFieldLength && DecodedLength(value()) > maxFieldLength)
        return fail(FieldError::TooLong);
    return true;
}

bool FieldReader::finishField()
{
    mark = -1;
    if (valueEndsInput)
        return true;
    if (!quoted) {
        consumeSeparator();
        return true;
    }
    if (pos < input.size() && input[pos] == '"') {
        ++pos;
        skipBlanks();
    }
    // A line end inside quotes ends the field and is its separator.
    if (lastError == FieldError::ReadFailed)
        return false;
    if (!consumeSeparator())
        return fail(FieldError::TextAfterQuote);
    return true;
}

// The common field in one pass: unquoted, without leading blanks, and ending with
// its separator inside the input (a CR with the byte after it), so that nothing needs
// a refill, and too short to need measuring. Returns false, having changed nothing,
// for any other field.
bool FieldReader::quickValue(QByteArrayView &bytes)
{
    const qsizetype size = input.size();
    if (pos >= size || lastError == FieldError::ReadFailed)
        return false;
    const char *const data = input.constData();
    if (IsBlank(data[pos]) || data[pos] == '"')
        return false;
    const qsizetype end = FindStop<','>(data, pos, size);
    if (end >= size - (data[end] == '\r' ? 1 : 0) || end - pos > maxFieldLength)
        return false;
    qsizetype valueEnd = end;
    while (valueEnd > pos && IsBlank(data[valueEnd - 1]))
        --valueEnd;
    startLine = line;
    bytes = QByteArrayView(data + pos, valueEnd - pos);
    pos = end + 1;
    afterComma = data[end] == ',';
    if (!afterComma) {
        if (data[end] == '\r' && data[pos] == '\n')
            ++pos;
        ++line;
    }
    return true;
}

bool FieldReader::takeValue(QByteArrayView &bytes, bool &quick)
{
    quick = quickValue(bytes);
    if (quick)
        return true;
    if (!scanValue()) {
        mark = -1;
        return false;
    }
    // Taken before finishField, which may refill the input.
    bytes = value();
    return true;
}

bool FieldReader::takeText(QString &out, TextPool *pool)
{
    out.clear();
    QByteArrayView bytes;
    bool quick = false;
    if (!takeValue(bytes, quick))
        return false;
    if (!bytes.isEmpty()) {
        if (pool)
            out = pool->get(bytes);
        else
            DecodeField(bytes, out);
    }
    return quick || finishField();
}

const QByteArrayView *FieldReader::peekLine(int count)
{
    Q_ASSERT(count > 0 && count <= maxLineFields);
    peekedEnd = -1;
    const qsizetype size = input.size();
    if (pos >= size || lastError == FieldError::ReadFailed)
        return nullptr;
    const char *const data = input.constData();
    int f = 0;
    qsizetype fieldStart = pos;
    // Ends the current field at `at`, a comma or line end; false when the line is not
    // the usual kind after all.
    auto endField = [&](qsizetype at) {
        if (IsBlank(data[fieldStart]) || data[fieldStart] == '"' || at - fieldStart > maxFieldLength)
            return false;
        qsizetype valueEnd = at;
        while (valueEnd > fieldStart && IsBlank(data[valueEnd - 1]))
            --valueEnd;
        lineFields[f++] = QByteArrayView(data + fieldStart, valueEnd - fieldStart);
        fieldStart = at + 1;
        return true;
    };
    // One pass over the line, eight bytes at a time, looking only at the bytes at or
    // below ',': the commas, the line end, blanks and a little punctuation.
    qsizetype i = pos;
    qsizetype lineEnd = -1;
    while (lineEnd < 0 && i < size) {
        std::uint64_t flagged;
        if (i + 8 <= size) {
            flagged = AtOrBelow(LittleEndianWord(data + i), std::uint8_t(','));
        } else {
            // The last few bytes, one flag each.
            flagged = 0;
            for (qsizetype k = 0; k < size - i; ++k)
                flagged |= std::uint64_t(std::uint8_t(data[i + k]) <= ',') << (8 * k + 7);
        }
        for (; flagged != 0; flagged &= flagged - 1) {
            const qsizetype at = i + std::countr_zero(flagged) / 8;
            const char c = data[at];
            if (c == ',') {
                if (f + 1 == count || !endField(at))
                    return nullptr;
            } else if (IsLineEnd(c)) {
                if (f + 1 != count || !endField(at))
                    return nullptr;
                lineEnd = at;
                break;
            }
        }
        i += 8;
    }
    if (lineEnd < 0)
        return nullptr;
    qsizetype at = lineEnd + 1;
    // The byte after a CR must be at hand to tell CR LF from a lone CR.
    if (data[lineEnd] == '\r') {
        if (at == size)
            return nullptr;
        if (data[at] == '\n')
            ++at;
    }
    peekedEnd = at;
    return lineFields.data();
}

void FieldReader::takeLine()
{
    Q_ASSERT(peekedEnd > pos);
    pos = peekedEnd;
    peekedEnd = -1;
    startLine = line;
    ++line;
    afterComma = false;
}

bool FieldReader::readText(QString &out)
{
    return takeText(out, nullptr);
}

bool FieldReader::readText(QString &out, TextPool &pool)
{
    return takeText(out, &pool);
}

bool FieldReader::readNumber(std::int16_t &out)
{
    QByteArrayView bytes;
    bool quick = false;
    if (!takeValue(bytes, quick))
        return false;
    std::int16_t number = 0;
    const NumberParse parsed = ParseInt16(bytes, number);
    // A field that does not end properly outranks a bad number.
    if (!quick && !finishField())
        return false;
    switch (parsed) {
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
