// The CP932 codec on arbitrary bytes and arbitrary UTF-16: decoding accounts for
// every byte whatever the chunking, and encoding gives bytes that decode back.

#include "catalogue/cp932.h"
#include "fuzz_check.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr char16_t replacement = 0xFFFD;

// Every character the decoder produces has a byte form of its own that decodes
// back to it; its length, 1 or 2. The codec holds no state, so each character is
// checked once per run and remembered, which keeps long inputs fast.
int EncodedLength(QChar c)
{
    static std::array<std::int8_t, 0x10000> known{};
    std::int8_t &length = known[c.unicode()];
    if (length == 0) {
        QByteArray encoded;
        FUZZ_CHECK(cp932::encode(QStringView(&c, 1), encoded));
        FUZZ_CHECK(encoded.size() == 1 || encoded.size() == 2);
        FUZZ_CHECK(cp932::decode(encoded) == QString(c));
        length = std::int8_t(encoded.size());
    }
    return length;
}

void CheckDecode(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    const QString text = cp932::decode(bytes);

    // One or two bytes per character, never more, never fewer.
    FUZZ_CHECK(text.size() <= n);
    FUZZ_CHECK(2 * text.size() >= n);

    // Chunks of any size decode the same as the whole: a lead byte at the end of one
    // chunk waits for its trail byte. Byte by byte is the hardest case; an uneven
    // size chosen by the input covers the rest.
    QString byBytes;
    cp932::Decoder single;
    for (qsizetype i = 0; i < n; ++i)
        single.decode(bytes.sliced(i, 1), byBytes);
    single.finish(byBytes);
    FUZZ_CHECK(byBytes == text);

    if (n > 0) {
        const qsizetype step = 1 + std::uint8_t(bytes[0]) % 13;
        QString byChunks;
        cp932::Decoder chunked;
        for (qsizetype i = 0; i < n; i += step)
            chunked.decode(bytes.sliced(i, std::min(step, n - i)), byChunks);
        chunked.decode(QByteArrayView(), byChunks);
        chunked.finish(byChunks);
        FUZZ_CHECK(byChunks == text);
    }

    // Bytes below 0x40 are never a trail byte, so each one (a quote, a comma, a line
    // end) comes out as itself: a broken pair cannot swallow a field separator.
    int bytesBelow40[0x40] = {};
    int charsBelow40[0x40] = {};
    for (const char b : bytes) {
        if (std::uint8_t(b) < 0x40)
            ++bytesBelow40[std::uint8_t(b)];
    }
    qsizetype encodedLength = 0;
    qsizetype replacements = 0;
    for (const QChar c : text) {
        if (c.unicode() < 0x40)
            ++charsBelow40[c.unicode()];
        if (c.unicode() == replacement) {
            ++replacements;
            continue;
        }
        encodedLength += EncodedLength(c);
    }
    FUZZ_CHECK(std::memcmp(bytesBelow40, charsBelow40, sizeof bytesBelow40) == 0);
    // What the real characters did not use, the replacements did: one or two bytes each.
    FUZZ_CHECK(n - encodedLength >= replacements);
    FUZZ_CHECK(n - encodedLength <= 2 * replacements);

    // Decoding appends to what is already there.
    QString appended = QStringLiteral("x");
    cp932::Decoder again;
    again.decode(bytes, appended);
    again.finish(appended);
    FUZZ_CHECK(appended == QStringLiteral("x") + text);
}

void CheckEncode(QByteArrayView bytes)
{
    // The same bytes read as UTF-16 text, lone surrogates and all.
    const qsizetype units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    std::memcpy(text.data(), bytes.data(), std::size_t(units) * 2);

    QByteArray out("prefix");
    qsizetype failedAt = -1;
    if (cp932::encode(text, out, &failedAt)) {
        FUZZ_CHECK(out.startsWith("prefix"));
        const QByteArrayView encoded = QByteArrayView(out).sliced(6);
        FUZZ_CHECK(encoded.size() >= units && encoded.size() <= 2 * units);
        FUZZ_CHECK(cp932::decode(encoded) == text);
        return;
    }
    // The position names the first character without a byte form.
    FUZZ_CHECK(failedAt >= 0 && failedAt < units);
    QByteArray head;
    FUZZ_CHECK(cp932::encode(QStringView(text).first(failedAt), head));
    QByteArray culprit;
    FUZZ_CHECK(!cp932::encode(QStringView(text).sliced(failedAt, 1), culprit));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    CheckDecode(bytes);
    CheckEncode(bytes);
    return 0;
}
