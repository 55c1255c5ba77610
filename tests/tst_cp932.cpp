#include "catalogue/cp932.h"

#include <QMap>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <optional>

// The tables come from glibc's iconv, so that is what the decoder is held to; on
// Windows it is held to the system's own code page 932, where the files come from.
// Other iconv implementations carry different CP932 tables (and need their own
// library to link), so elsewhere the comparison is skipped.
#if __has_include(<iconv.h>) && defined(__GLIBC__)
#include <iconv.h>
#define PORUMU_HAVE_GLIBC_ICONV 1
#define PORUMU_HAVE_REFERENCE 1
#elif defined(_WIN32)
#include <windows.h>
#define PORUMU_HAVE_WINDOWS_CP932 1
#define PORUMU_HAVE_REFERENCE 1
#endif

namespace {

constexpr char16_t replacement = 0xFFFD;

QList<int> leadBytes()
{
    QList<int> leads;
    for (int b = 0x81; b <= 0x9F; ++b)
        leads.append(b);
    for (int b = 0xE0; b <= 0xFC; ++b)
        leads.append(b);
    return leads;
}

bool isTrail(int b)
{
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v));
    return bytes;
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString codePoints(const QString &text)
{
    QStringList parts;
    for (QChar c : text)
        parts.append(QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper());
    return parts.join(QLatin1Char(' '));
}

#ifdef PORUMU_HAVE_GLIBC_ICONV
class Iconv
{
public:
    Iconv() : cd(iconv_open("UTF-32LE", "CP932")) {}
    ~Iconv()
    {
        if (ok())
            iconv_close(cd);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    bool ok() const { return cd != iconv_t(-1); }

    // The one character `bytes` converts to in full, or nothing.
    std::optional<char32_t> single(const QByteArray &bytes)
    {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        QByteArray in = bytes;
        char out[16];
        char *inPtr = in.data();
        char *outPtr = out;
        size_t inLeft = size_t(in.size());
        size_t outLeft = sizeof out;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0)
            return std::nullopt;
        if (sizeof out - outLeft != 4)
            return std::nullopt;
        const auto *u = reinterpret_cast<const unsigned char *>(out);
        return char32_t(u[0]) | char32_t(u[1]) << 8 | char32_t(u[2]) << 16 | char32_t(u[3]) << 24;
    }

private:
    iconv_t cd;
};
using Reference = Iconv;
const char referenceName[] = "iconv";
#endif

#ifdef PORUMU_HAVE_WINDOWS_CP932
class WindowsCp932
{
public:
    bool ok() const { return IsValidCodePage(932); }

    // The one character `bytes` converts to in full, or nothing.
    std::optional<char32_t> single(const QByteArray &bytes)
    {
        wchar_t out[4];
        const int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.constData(), int(bytes.size()), out, 4);
        if (n != 1)
            return std::nullopt;
        return char32_t(out[0]);
    }
};
using Reference = WindowsCp932;
const char referenceName[] = "Windows";

// Windows gives these bytes private characters; glibc rejects them, and so do we.
bool isWindowsPrivateByte(int b)
{
    return b == 0x80 || b == 0xA0 || b >= 0xFD;
}
#endif

} // namespace

class TestCp932 : public QObject
{
    Q_OBJECT

private slots:
    void matchesReferenceSingleBytes();
    void matchesReferencePairs();

    void knownDecodings_data();
    void knownDecodings();
    void knownEncodings_data();
    void knownEncodings();

    void everyPairRoundTrips();
    void encodePrefersWindowsForm();

    void chunkBoundaries_data();
    void chunkBoundaries();
    void finishFlushesWaitingLead();
    void decodeAppends();

    void encodeFailure_data();
    void encodeFailure();
    void encodeFailureWithoutPosition();
    void encodeAppends();
};

void TestCp932::matchesReferenceSingleBytes()
{
#ifdef PORUMU_HAVE_REFERENCE
    Reference conv;
    if (!conv.ok())
        QSKIP("no CP932 converter here");
    for (int b = 0; b < 256; ++b) {
#ifdef PORUMU_HAVE_WINDOWS_CP932
        if (isWindowsPrivateByte(b))
            continue; // knownDecodings holds them to U+FFFD
#endif
        const QByteArray bytes = bytesOf({b});
        const QString ours = cp932::decode(bytes);
        const auto theirs = conv.single(bytes);
        // A lone lead byte and a byte the reference rejects both stand as one U+FFFD.
        const QString want = theirs ? QString(QChar(char16_t(*theirs))) : QString(QChar(replacement));
        QVERIFY2(ours == want, qPrintable(QStringLiteral("byte %1: got %2, %3 says %4")
                                              .arg(hex(bytes), codePoints(ours), QLatin1String(referenceName),
                                                   codePoints(want))));
    }
#else
    QSKIP("neither glibc's iconv nor Windows is here");
#endif
}

void TestCp932::matchesReferencePairs()
{
#ifdef PORUMU_HAVE_REFERENCE
    Reference conv;
    if (!conv.ok())
        QSKIP("no CP932 converter here");
    const QString says = QStringLiteral(", %1 says ").arg(QLatin1String(referenceName));
    int mapped = 0;
    for (int lead : leadBytes()) {
        for (int second = 0; second < 256; ++second) {
            const QByteArray bytes = bytesOf({lead, second});
            const QString ours = cp932::decode(bytes);
            const auto theirs = conv.single(bytes);
            const QString where = QStringLiteral("pair %1: got %2").arg(hex(bytes), codePoints(ours));
            if (theirs) {
                ++mapped;
                QVERIFY2(isTrail(second),
                         qPrintable(where + says + QStringLiteral("it is a pair, with a non-trail byte")));
                QVERIFY2(*theirs <= 0xFFFF, qPrintable(where));
                QVERIFY2(ours == QString(QChar(char16_t(*theirs))),
                         qPrintable(where + says + codePoints(QString(QChar(char16_t(*theirs))))));
                continue;
            }
            QVERIFY2(!ours.isEmpty() && ours.front() == QChar(replacement),
                     qPrintable(where + says + QStringLiteral("nothing")));
            // The broken pair is one U+FFFD; an ASCII second byte then stands for itself.
            const QString rest = second < 0x80 ? QString(QChar(char16_t(second))) : QString();
            QVERIFY2(ours.mid(1) == rest, qPrintable(where));
        }
    }
    // Guards against a converter that quietly rejects everything.
    QVERIFY2(mapped > 9000, qPrintable(QString::number(mapped)));
#else
    QSKIP("neither glibc's iconv nor Windows is here");
#endif
}

void TestCp932::knownDecodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // Where Windows parts from JIS-based Shift_JIS tables.
    QTest::newRow("0x5C stays a backslash") << bytesOf({0x5C}) << QStringLiteral("\\");
    QTest::newRow("0x7E stays a tilde") << bytesOf({0x7E}) << QStringLiteral("~");
    QTest::newRow("0x1A control") << bytesOf({0x1A}) << QString(QChar(0x1A));
    QTest::newRow("0x1C control") << bytesOf({0x1C}) << QString(QChar(0x1C));
    QTest::newRow("0x7F delete") << bytesOf({0x7F}) << QString(QChar(0x7F));
    QTest::newRow("0x815C horizontal bar") << bytesOf({0x81, 0x5C}) << QString(QChar(0x2015));
    QTest::newRow("0x815F fullwidth backslash") << bytesOf({0x81, 0x5F}) << QString(QChar(0xFF3C));
    QTest::newRow("0x8160 fullwidth tilde") << bytesOf({0x81, 0x60}) << QString(QChar(0xFF5E));
    QTest::newRow("0x8161 parallel") << bytesOf({0x81, 0x61}) << QString(QChar(0x2225));
    QTest::newRow("0x817C fullwidth minus") << bytesOf({0x81, 0x7C}) << QString(QChar(0xFF0D));
    QTest::newRow("0x8191 fullwidth cent") << bytesOf({0x81, 0x91}) << QString(QChar(0xFFE0));
    QTest::newRow("0x8192 fullwidth pound") << bytesOf({0x81, 0x92}) << QString(QChar(0xFFE1));
    QTest::newRow("0x81CA fullwidth not") << bytesOf({0x81, 0xCA}) << QString(QChar(0xFFE2));
    QTest::newRow("NEC row 13 circled one") << bytesOf({0x87, 0x40}) << QString(QChar(0x2460));
    QTest::newRow("NEC row 13 roman one") << bytesOf({0x87, 0x54}) << QString(QChar(0x2160));
    QTest::newRow("IBM small roman one") << bytesOf({0xFA, 0x40}) << QString(QChar(0x2170));
    QTest::newRow("IBM kanji") << bytesOf({0xFA, 0x5C}) << QString(QChar(0x7E8A));
    QTest::newRow("NEC-selected IBM kanji") << bytesOf({0xED, 0x40}) << QString(QChar(0x7E8A));
    QTest::newRow("NEC-selected IBM small roman one") << bytesOf({0xEE, 0xEF}) << QString(QChar(0x2170));
    QTest::newRow("user-defined first") << bytesOf({0xF0, 0x40}) << QString(QChar(0xE000));
    QTest::newRow("user-defined last") << bytesOf({0xF9, 0xFC}) << QString(QChar(0xE757));

    QTest::newRow("half-width katakana first") << bytesOf({0xA1}) << QString(QChar(0xFF61));
    QTest::newRow("half-width katakana last") << bytesOf({0xDF}) << QString(QChar(0xFF9F));
    QTest::newRow("kana and kanji")
        << bytesOf({0x83, 0x4A, 0x81, 0x5B, 0x83, 0x68, 0x8A, 0xBF, 0x8E, 0x9A})
        << QStringLiteral("カード漢字");
    QTest::newRow("a lead byte value as trail") << bytesOf({0x81, 0x81}) << QStringLiteral("＝");

    // Windows gives these bytes private characters; glibc rejects them, and so do we.
    QTest::newRow("0x80") << bytesOf({0x80}) << QString(QChar(replacement));
    QTest::newRow("0xA0") << bytesOf({0xA0}) << QString(QChar(replacement));
    QTest::newRow("0xFD") << bytesOf({0xFD}) << QString(QChar(replacement));
    QTest::newRow("0xFE") << bytesOf({0xFE}) << QString(QChar(replacement));
    QTest::newRow("0xFF") << bytesOf({0xFF}) << QString(QChar(replacement));

    // Broken sequences.
    QTest::newRow("lead at end") << bytesOf({'a', 0x82}) << QStringLiteral("a\uFFFD");
    QTest::newRow("lead before space") << bytesOf({0x81, 0x20}) << QStringLiteral("\uFFFD ");
    QTest::newRow("lead before line end") << bytesOf({0x81, '\r', '\n'}) << QStringLiteral("\uFFFD\r\n");
    QTest::newRow("lead before quote") << bytesOf({0x9F, '"', ','}) << QStringLiteral("\uFFFD\",");
    QTest::newRow("lead before delete") << bytesOf({0x81, 0x7F}) << QStringLiteral("\uFFFD\x7F");
    QTest::newRow("unmapped pair, ASCII trail") << bytesOf({0x85, 0x40}) << QStringLiteral("\uFFFD@");
    QTest::newRow("unmapped pair, high trail") << bytesOf({0x85, 0x80, 'x'}) << QStringLiteral("\uFFFDx");
    QTest::newRow("lead before non-trail high byte") << bytesOf({0x81, 0xFD, 'x'}) << QStringLiteral("\uFFFDx");
    QTest::newRow("lead before lead at end") << bytesOf({0x81, 0xFD, 0x81}) << QStringLiteral("\uFFFD\uFFFD");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestCp932::knownDecodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString got = cp932::decode(bytes);
    QVERIFY2(got == text, qPrintable(QStringLiteral("got %1, want %2").arg(codePoints(got), codePoints(text))));
}

void TestCp932::knownEncodings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("ASCII") << QStringLiteral("A,\\~\x7F") << bytesOf({'A', ',', 0x5C, 0x7E, 0x7F});
    QTest::newRow("program name") << QStringLiteral("ぽるむ") << bytesOf({0x82, 0xDB, 0x82, 0xE9, 0x82, 0xDE});
    QTest::newRow("half-width katakana") << QStringLiteral("ｱﾟ") << bytesOf({0xB1, 0xDF});
    QTest::newRow("fullwidth backslash") << QString(QChar(0xFF3C)) << bytesOf({0x81, 0x5F});
    QTest::newRow("fullwidth tilde") << QString(QChar(0xFF5E)) << bytesOf({0x81, 0x60});
    QTest::newRow("horizontal bar") << QString(QChar(0x2015)) << bytesOf({0x81, 0x5C});
    QTest::newRow("user-defined") << QString(QChar(0xE000)) << bytesOf({0xF0, 0x40});

    // Characters with several byte forms: JIS rows first, then NEC row 13, then
    // the IBM rows, and NEC's copy of the IBM rows never.
    QTest::newRow("not sign: JIS over IBM and NEC-selected") << QString(QChar(0xFFE2)) << bytesOf({0x81, 0xCA});
    QTest::newRow("because: JIS over NEC and IBM") << QString(QChar(0x2235)) << bytesOf({0x81, 0xE6});
    QTest::newRow("approximately equal: JIS over NEC") << QString(QChar(0x2252)) << bytesOf({0x81, 0xE0});
    QTest::newRow("roman one: NEC over IBM") << QString(QChar(0x2160)) << bytesOf({0x87, 0x54});
    QTest::newRow("numero: NEC over IBM") << QString(QChar(0x2116)) << bytesOf({0x87, 0x82});
    QTest::newRow("small roman one: IBM over NEC-selected") << QString(QChar(0x2170)) << bytesOf({0xFA, 0x40});
    QTest::newRow("kanji: IBM over NEC-selected") << QString(QChar(0x7E8A)) << bytesOf({0xFA, 0x5C});
    QTest::newRow("fullwidth apostrophe: IBM over NEC-selected") << QString(QChar(0xFF07)) << bytesOf({0xFA, 0x56});
    QTest::newRow("broken bar: IBM over NEC-selected") << QString(QChar(0xFFE4)) << bytesOf({0xFA, 0x55});
    QTest::newRow("compatibility kanji: IBM over NEC-selected") << QString(QChar(0xFA0E)) << bytesOf({0xFA, 0x90});
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestCp932::knownEncodings()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QByteArray got;
    qsizetype failedAt = -1;
    QVERIFY2(cp932::encode(text, got, &failedAt), qPrintable(QString::number(failedAt)));
    QCOMPARE(hex(got), hex(bytes));
}

void TestCp932::everyPairRoundTrips()
{
    // Every byte form the decoder knows, grouped by character.
    QMap<char16_t, QList<QByteArray>> forms;
    for (int b = 0; b < 256; ++b) {
        const QByteArray bytes = bytesOf({b});
        const QString text = cp932::decode(bytes);
        QCOMPARE(text.size(), 1);
        if (text.front() != QChar(replacement))
            forms[text.front().unicode()].append(bytes);
    }
    for (int lead : leadBytes()) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!isTrail(trail))
                continue;
            const QByteArray bytes = bytesOf({lead, trail});
            const QString text = cp932::decode(bytes);
            if (text.size() == 1 && text.front() != QChar(replacement))
                forms[text.front().unicode()].append(bytes);
        }
    }
    QVERIFY(forms.size() > 9000);

    for (auto it = forms.cbegin(); it != forms.cend(); ++it) {
        const QString text(QChar(it.key()));
        QByteArray encoded;
        qsizetype failedAt = -1;
        QVERIFY2(cp932::encode(text, encoded, &failedAt), qPrintable(codePoints(text)));
        QVERIFY2(cp932::decode(encoded) == text,
                 qPrintable(QStringLiteral("%1 -> %2").arg(codePoints(text), hex(encoded))));
        QVERIFY2(it.value().contains(encoded),
                 qPrintable(QStringLiteral("%1 -> %2").arg(codePoints(text), hex(encoded))));
        if (it.value().size() == 1)
            QCOMPARE(hex(encoded), hex(it.value().front()));
    }
}

void TestCp932::encodePrefersWindowsForm()
{
    // Windows writes a JIS row when it can, then NEC row 13, then the IBM rows;
    // NEC's copy of the IBM rows (0xED, 0xEE) only when nothing else exists.
    const auto rank = [](const QByteArray &bytes) {
        const int lead = bytes.size() == 2 ? uchar(bytes[0]) : 0;
        if (lead == 0xED || lead == 0xEE)
            return 3;
        if (lead >= 0xFA)
            return 2;
        if (lead == 0x87)
            return 1;
        return 0;
    };
    QMap<char16_t, QList<QByteArray>> forms;
    for (int lead : leadBytes()) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const QByteArray bytes = bytesOf({lead, trail});
            const QString text = cp932::decode(bytes);
            if (isTrail(trail) && text.size() == 1 && text.front() != QChar(replacement))
                forms[text.front().unicode()].append(bytes);
        }
    }
    int shared = 0;
    for (auto it = forms.cbegin(); it != forms.cend(); ++it) {
        if (it.value().size() < 2)
            continue;
        ++shared;
        QList<QByteArray> sorted = it.value();
        std::stable_sort(sorted.begin(), sorted.end(), [&](const QByteArray &a, const QByteArray &b) {
            return rank(a) < rank(b);
        });
        QByteArray encoded;
        QVERIFY(cp932::encode(QString(QChar(it.key())), encoded));
        QVERIFY2(encoded == sorted.front(),
                 qPrintable(QStringLiteral("%1 -> %2, want %3")
                                .arg(codePoints(QString(QChar(it.key()))), hex(encoded), hex(sorted.front()))));
    }
    // The NEC and IBM rows share hundreds of characters; fewer means broken pairs.
    QVERIFY2(shared > 300, qPrintable(QString::number(shared)));
}

void TestCp932::chunkBoundaries_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("kana, kanji, ASCII, half-width")
        << bytesOf({'N', 'o', '.', 0x82, 0xDB, 0x82, 0xE9, 0x82, 0xDE, ',', 0x8A, 0xBF, 0xB1, 0xFA, 0x40, '\r', '\n'});
    QTest::newRow("broken pairs")
        << bytesOf({0x81, '"', 0x85, 0x80, 0x81, 0xFD, 0xE0, 0x0A, 0x81, 0x81, 0xFF, 0x9F});
    QTest::newRow("leads back to back") << bytesOf({0x81, 0x81, 0x81, 0x81, 0x81});
}

void TestCp932::chunkBoundaries()
{
    QFETCH(QByteArray, bytes);
    const QString whole = cp932::decode(bytes);

    // Every single split point, and every chunk size (down to one byte at a time).
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        cp932::Decoder decoder;
        QString out;
        decoder.decode(QByteArrayView(bytes).first(cut), out);
        decoder.decode(QByteArrayView(bytes).sliced(cut), out);
        decoder.finish(out);
        QVERIFY2(out == whole, qPrintable(QStringLiteral("cut at %1: %2 vs %3")
                                              .arg(cut).arg(codePoints(out), codePoints(whole))));
    }
    for (qsizetype step = 1; step <= bytes.size(); ++step) {
        cp932::Decoder decoder;
        QString out;
        for (qsizetype at = 0; at < bytes.size(); at += step)
            decoder.decode(QByteArrayView(bytes).sliced(at, qMin(step, bytes.size() - at)), out);
        decoder.finish(out);
        QVERIFY2(out == whole, qPrintable(QStringLiteral("chunks of %1: %2 vs %3")
                                              .arg(step).arg(codePoints(out), codePoints(whole))));
    }
}

void TestCp932::finishFlushesWaitingLead()
{
    cp932::Decoder decoder;
    QString out;
    decoder.decode(bytesOf({'a', 0x88}), out);
    QCOMPARE(out, QStringLiteral("a"));
    decoder.finish(out);
    QCOMPARE(out, QStringLiteral("a\uFFFD"));
    // Nothing is left waiting: a second finish adds nothing, and the next
    // input starts afresh instead of pairing with the old lead.
    decoder.finish(out);
    QCOMPARE(out, QStringLiteral("a\uFFFD"));
    decoder.decode(bytesOf({0x9F}), out);
    decoder.decode(QByteArrayView(), out);
    decoder.decode(bytesOf({0x40}), out);
    decoder.finish(out);
    QCOMPARE(out, QStringLiteral("a\uFFFD\u6A97"));
}

void TestCp932::decodeAppends()
{
    cp932::Decoder decoder;
    QString out = QStringLiteral("前");
    decoder.decode(bytesOf({0x82, 0xA0, 'z'}), out);
    QCOMPARE(out, QStringLiteral("前あz"));
}

void TestCp932::encodeFailure_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("failedAt");

    QTest::newRow("e acute") << QStringLiteral("caf\u00E9") << qsizetype(3);
    QTest::newRow("emoji") << QStringLiteral("ab\U0001F600c") << qsizetype(2);
    QTest::newRow("lone high surrogate") << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")) << qsizetype(1);
    QTest::newRow("lone low surrogate") << QString(QChar(0xDC00)) << qsizetype(0);
    QTest::newRow("replacement character") << QStringLiteral("x\uFFFD") << qsizetype(1);
    QTest::newRow("first of two") << QStringLiteral("ぽ\u00E9\u00E8") << qsizetype(1);
    // Windows writes no byte for these without best-fit guessing, and taking a
    // look-alike would change the text when it is read back.
    QTest::newRow("cent sign") << QStringLiteral("\u00A2") << qsizetype(0);
    QTest::newRow("not sign") << QStringLiteral("\u00AC") << qsizetype(0);
    QTest::newRow("yen sign") << QStringLiteral("\u00A5") << qsizetype(0);
    QTest::newRow("wave dash") << QStringLiteral("A\u301C") << qsizetype(1);
    QTest::newRow("minus sign") << QStringLiteral("\u2212") << qsizetype(0);
    QTest::newRow("em dash") << QStringLiteral("\u2014") << qsizetype(0);
    QTest::newRow("U+0080") << QString(QChar(0x80)) << qsizetype(0);
}

void TestCp932::encodeFailure()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, failedAt);
    QByteArray out;
    qsizetype at = -1;
    QVERIFY(!cp932::encode(text, out, &at));
    QCOMPARE(at, failedAt);
}

void TestCp932::encodeFailureWithoutPosition()
{
    QByteArray out;
    QVERIFY(!cp932::encode(QStringLiteral("\u00E9"), out, nullptr));
    QVERIFY(!cp932::encode(QStringLiteral("\u00E9"), out));
}

void TestCp932::encodeAppends()
{
    QByteArray out("<");
    QVERIFY(cp932::encode(QStringLiteral("あ>"), out));
    QCOMPARE(hex(out), hex(bytesOf({'<', 0x82, 0xA0, '>'})));
}

QTEST_GUILESS_MAIN(TestCp932)
#include "tst_cp932.moc"
