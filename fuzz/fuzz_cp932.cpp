// The CP932 codec on arbitrary bytes and arbitrary UTF-16: decoding is lossless
// whatever the chunking, and encoding gives bytes that decode back.

#include "catalogue/cp932.h"
#include "fuzz_check.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Every character the decoder produces has a byte form of its own that decodes back
// to it: one or two bytes, the form Windows prefers. The codec holds no state, so
// each character is checked once per run and remembered, which keeps long inputs fast.
QByteArrayView FormOf(QChar c)
{
    struct Form
    {
        std::int8_t length = 0;
        char bytes[2] = {};
    };
    static std::array<Form, 0x10000> known{};
    Form &form = known[c.unicode()];
    if (form.length == 0) {
        QByteArray encoded;
        FUZZ_CHECK(cp932::encode(QStringView(&c, 1), encoded));
        FUZZ_CHECK(encoded.size() == 1 || encoded.size() == 2);
        FUZZ_CHECK(cp932::decode(encoded) == QString(c));
        form.length = std::int8_t(encoded.size());
        std::memcpy(form.bytes, encoded.constData(), std::size_t(encoded.size()));
    }
    return QByteArrayView(form.bytes, form.length);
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
    // Each character stands for as many bytes as its own form takes, and the input
    // writes it in that form exactly where Windows would have.
    qsizetype at = 0;
    bool preferredForm = true;
    for (const QChar c : text) {
        if (c.unicode() < 0x40)
            ++charsBelow40[c.unicode()];
        const QByteArrayView form = FormOf(c);
        FUZZ_CHECK(at + form.size() <= n);
        if (bytes.sliced(at, form.size()) != form)
            preferredForm = false;
        at += form.size();
    }
    FUZZ_CHECK(at == n);
    FUZZ_CHECK(std::memcmp(bytesBelow40, charsBelow40, sizeof bytesBelow40) == 0);

    // Nothing is lost: the text encodes, and its bytes decode to the same text; where
    // the input already wrote every character as Windows does, they are the input.
    QByteArray written;
    qsizetype failedAt = -1;
    FUZZ_CHECK(cp932::encode(text, written, &failedAt));
    FUZZ_CHECK(cp932::decode(written) == text);
    FUZZ_CHECK(written.size() == n);
    if (preferredForm)
        FUZZ_CHECK(written == bytes);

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
    // The position names the first character that cannot be written: one without a
    // byte form, or an escaped lead byte that the character after it would pair with.
    FUZZ_CHECK(failedAt >= 0 && failedAt < units);
    QByteArray head;
    FUZZ_CHECK(cp932::encode(QStringView(text).first(failedAt), head));
    QByteArray culprit;
    if (cp932::encode(QStringView(text).sliced(failedAt, 1), culprit)) {
        FUZZ_CHECK(failedAt + 1 < units);
        const char16_t c = text[failedAt].unicode();
        FUZZ_CHECK(c >= 0xDC80 && c <= 0xDCFF);
        QByteArray both;
        FUZZ_CHECK(!cp932::encode(QStringView(text).sliced(failedAt, 2), both));
        QByteArray next;
        FUZZ_CHECK(cp932::encode(QStringView(text).sliced(failedAt + 1, 1), next));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    CheckDecode(bytes);
    CheckEncode(bytes);
    return 0;
}
