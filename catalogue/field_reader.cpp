#include "catalogue/field_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr qint64 chunkBytes = 16 * 1024;

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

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

// The first byte from `from` on that is `stop`, CR or LF, or `size` when there is none.
template <char stop>
qsizetype FindStop(const char *bytes, qsizetype from, qsizetype size)
{
    static_assert(stop > '\r' && std::uint8_t(stop) < 0x80);
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highBits = 0x8080808080808080u;
    qsizetype i = from;
    // Eight bytes at a time, flagging those at or below `stop`: letters, digits and
    // Japanese text never are, so only blanks, a little punctuation and the
    // separators themselves are looked at one by one.
    while (i + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        const std::uint64_t flagged = (word - ones * (std::uint8_t(stop) + 1)) & ~word & highBits;
        if (flagged == 0) {
            i += 8;
            continue;
        }
        // The first flagged byte in memory order; a borrow can flag a byte wrongly, so
        // the byte itself decides.
        const int k = (std::endian::native == std::endian::little ? std::countr_zero(flagged)
                                                                  : std::countl_zero(flagged))
                      / 8;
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

// Up to eight bytes from `at` as one number.
std::uint64_t Word(const char *at, qsizetype n)
{
    std::uint64_t word = 0;
    if (n >= 8) {
        std::memcpy(&word, at, sizeof word);
        return word;
    }
    for (qsizetype k = 0; k < n; ++k)
        word |= std::uint64_t(std::uint8_t(at[k])) << (8 * k);
    return word;
}

// Values are short: their first and last eight bytes and their length tell them
// apart well enough, and a collision costs only a longer probe. Whatever the input,
// the table's size and fill bound the probing.
std::uint32_t HashBytes(const char *data, qsizetype n)
{
    std::uint64_t h = Word(data, n) * 0x9E3779B97F4A7C15u;
    if (n > 8)
        h ^= Word(data + n - 8, 8) * 0xC2B2AE3D27D4EB4Fu;
    h ^= std::uint64_t(n) * 0x165667B19E3779F9u;
    return std::uint32_t(h >> 32) ^ std::uint32_t(h);
}

// Values are a few bytes long: a plain loop beats a call to memcmp.
bool SameBytes(const char *a, const char *b, qsizetype n)
{
    for (qsizetype k = 0; k < n; ++k) {
        if (a[k] != b[k])
            return false;
    }
    return true;
}

// The length of the value's text once it is complete, a lead byte at its end included.
qsizetype DecodedLength(QByteArrayView bytes)
{
    QString text;
    Decode(bytes, text);
    return text.size();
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

NumberParse ParseInt16(QByteArrayView bytes, std::int16_t &out)
{
    // Digits, signs and blanks are single bytes that decode to themselves, so a short
    // value of such bytes is parsed as it stands; anything else is decoded first.
    std::array<char16_t, 16> units{};
    if (bytes.size() <= qsizetype(units.size())
        && std::all_of(bytes.begin(), bytes.end(), [](char b) { return std::uint8_t(b) < 0x80; })) {
        std::copy(bytes.begin(), bytes.end(), units.begin());
        return ParseInt16(QStringView(units.data(), bytes.size()), out);
    }
    QString text;
    Decode(bytes, text);
    return ParseInt16(QStringView(text), out);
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

QString TextPool::get(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    if (n == 0)
        return {};
    if (n > maxPooledBytes) {
        QString text;
        Decode(bytes, text);
        return text;
    }
    const char *const data = bytes.data();
    const std::uint32_t hash = HashBytes(data, n);
    for (std::size_t i = hash & (cellCount - 1);; i = (i + 1) & (cellCount - 1)) {
        Cell &cell = cells[i];
        if (cell.byteCount == 0) {
            QString text;
            Decode(bytes, text);
            if (valueCount == maxValues)
                return text;
            ++valueCount;
            cell.bytesAt = std::uint16_t(bytesUsed);
            cell.byteCount = std::uint16_t(n);
            cell.textAt = std::uint16_t(textUsed);
            cell.textLength = std::uint16_t(text.size());
            std::copy(data, data + n, bytesStore.data() + bytesUsed);
            std::copy(text.utf16(), text.utf16() + text.size(), textStore.data() + textUsed);
            bytesUsed += n;
            textUsed += text.size();
        } else if (cell.byteCount != n || !SameBytes(data, bytesStore.data() + cell.bytesAt, n)) {
            continue;
        }
        return QString::fromRawData(reinterpret_cast<const QChar *>(textStore.data() + cell.textAt), cell.textLength);
    }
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

bool FieldReader::takeText(QString &out, TextPool *pool)
{
    out.clear();
    QByteArrayView bytes;
    const bool quick = quickValue(bytes);
    if (!quick) {
        if (!scanValue()) {
            mark = -1;
            return false;
        }
        // Taken before finishField, which may refill the input.
        bytes = value();
    }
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
    qsizetype at = pos;
    for (int f = 0; f < count; ++f) {
        if (IsBlank(data[at]) || data[at] == '"')
            return nullptr;
        const qsizetype end = FindStop<','>(data, at, size);
        if (end == size || end - at > maxFieldLength || (data[end] == ',') != (f + 1 < count))
            return nullptr;
        qsizetype valueEnd = end;
        while (valueEnd > at && IsBlank(data[valueEnd - 1]))
            --valueEnd;
        lineFields[f] = QByteArrayView(data + at, valueEnd - at);
        at = end + 1;
    }
    // The byte after a CR must be at hand to tell CR LF from a lone CR.
    if (data[at - 1] == '\r') {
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
    const bool quick = quickValue(bytes);
    if (!quick) {
        if (!scanValue()) {
            mark = -1;
            return false;
        }
        bytes = value();
    }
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
