#include "catalogue/cp932.h"
#include "cp932_expected_digest.h"
#include "required_checks.h"

#include <QCryptographicHash>
#include <QMap>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <optional>

// The tables come from glibc's iconv, so that is what the decoder is held to, entry
// by entry; on Windows it is held to the system's own code page 932, where the files
// come from. Other iconv implementations carry different CP932 tables (and need their
// own library to link), so elsewhere the decoder is held to the digest of the same
// expected table that tools/gen_cp932.py wrote from glibc's iconv.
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

// A lead byte that starts no character decodes to its surrogate escape.
QString escape(int byte)
{
    return QString(QChar(char16_t(0xDC00 + byte)));
}

// Where Windows and glibc part: Windows gives these single bytes characters of its own.
const QMap<int, char16_t> windowsSingles{{0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};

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

QByteArray encoded(const QString &text)
{
    QByteArray bytes;
    return cp932::encode(text, bytes) ? bytes : QByteArray("(no byte form)");
}

// Whether the bytes write every character they decode to as the encoder writes it
// alone: the form Windows prefers. Each character takes as many bytes as that form.
bool inPreferredForm(const QByteArray &bytes)
{
    qsizetype at = 0;
    for (QChar c : cp932::decode(bytes)) {
        const QByteArray form = encoded(QString(c));
        if (bytes.mid(at, form.size()) != form)
            return false;
        at += form.size();
    }
    return at == bytes.size();
}

// Every single byte, then every lead byte followed by each of the 256 bytes, decoded
// and hashed as tools/gen_cp932.py hashes what they must decode to: each decoding as
// its number of UTF-16 units (one byte), then the units, little-endian.
QByteArray DecodingDigest()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&](const QByteArray &bytes) {
        const QString text = cp932::decode(bytes);
        hash.addData(QByteArray(1, char(text.size())));
        for (const QChar c : text) {
            const char unit[2] = {char(c.unicode() & 0xFF), char(c.unicode() >> 8)};
            hash.addData(QByteArrayView(unit, 2));
        }
    };
    for (int b = 0; b < 256; ++b)
        add(bytesOf({b}));
    for (int lead : leadBytes()) {
        for (int second = 0; second < 256; ++second)
            add(bytesOf({lead, second}));
    }
    return hash.result().toHex();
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
const QString referenceName = QStringLiteral("glibc's iconv");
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
const QString referenceName = QStringLiteral("Windows");
#endif

} // namespace

class TestCp932 : public QObject
{
    Q_OBJECT

private slots:
    void matchesExpectedDigest();
    void matchesReferenceSingleBytes();
    void matchesReferencePairs();

    void knownDecodings_data();
    void knownDecodings();
    void knownEncodings_data();
    void knownEncodings();

    void everyPairRoundTrips();
    void encodePrefersWindowsForm();
    void losslessRoundTrip_data();
    void losslessRoundTrip();
    void losslessOnEveryShortInput();

    void chunkBoundaries_data();
    void chunkBoundaries();
    void finishFlushesWaitingLead();
    void decodeAppends();

    void encodeFailure_data();
    void encodeFailure();
    void encodeFailureWithoutPosition();
    void encodeAppends();
};

// The whole table at once, on every platform, so that a digest gone stale shows here
// and not only where it stands in for iconv.
void TestCp932::matchesExpectedDigest()
{
    QCOMPARE(DecodingDigest(), QByteArray(cp932ExpectedDigest));
}

void TestCp932::matchesReferenceSingleBytes()
{
#ifdef PORUMU_HAVE_REFERENCE
    Reference conv;
    if (!conv.ok())
        SKIP_OR_FAIL(referenceName + QStringLiteral(" has no CP932 converter here (matchesExpectedDigest still checks the table)"));
    for (int b = 0; b < 256; ++b) {
        const QByteArray bytes = bytesOf({b});
        const QString ours = cp932::decode(bytes);
        const auto theirs = conv.single(bytes);
        // The reference's table, with the five bytes Windows adds where the reference
        // rejects them (glibc, Wine); a lone lead byte, which it rejects, stands as its escape.
        QString want;
        if (theirs)
            want = QString(QChar(char16_t(*theirs)));
        else if (windowsSingles.contains(b))
            want = QString(QChar(windowsSingles.value(b)));
        else
            want = escape(b);
        QVERIFY2(ours == want, qPrintable(QStringLiteral("byte %1: got %2, %3 says %4")
                                              .arg(hex(bytes), codePoints(ours), referenceName, codePoints(want))));
    }
#else
    // No reference to compare entry by entry: the table's digest stands in for it.
    QCOMPARE(DecodingDigest(), QByteArray(cp932ExpectedDigest));
#endif
}

void TestCp932::matchesReferencePairs()
{
#ifdef PORUMU_HAVE_REFERENCE
    Reference conv;
    if (!conv.ok())
        SKIP_OR_FAIL(referenceName + QStringLiteral(" has no CP932 converter here (matchesExpectedDigest still checks the table)"));
    int mapped = 0;
    for (int lead : leadBytes()) {
        for (int second = 0; second < 256; ++second) {
            const QByteArray bytes = bytesOf({lead, second});
            const QString ours = cp932::decode(bytes);
            const auto theirs = conv.single(bytes);
            const QString where = QStringLiteral("pair %1: got %2").arg(hex(bytes), codePoints(ours));
            if (theirs) {
                ++mapped;
                QVERIFY2(isTrail(second), qPrintable(where + QStringLiteral(", the reference accepts a non-trail byte")));
                QVERIFY2(*theirs <= 0xFFFF, qPrintable(where));
                QVERIFY2(ours == QString(QChar(char16_t(*theirs))),
                         qPrintable(where + QStringLiteral(", the reference says %1")
                                                .arg(codePoints(QString(QChar(char16_t(*theirs)))))));
                continue;
            }
            // Where the reference has no character, the lead byte is escaped and the second
            // byte decoded on its own, as the single byte it is.
            QVERIFY2(ours == escape(lead) + cp932::decode(bytesOf({second})), qPrintable(where));
        }
    }
    // Guards against a reference that quietly rejects everything.
    QVERIFY2(mapped > 9000, qPrintable(QString::number(mapped)));
#else
    // No reference to compare entry by entry: the table's digest stands in for it.
    QCOMPARE(DecodingDigest(), QByteArray(cp932ExpectedDigest));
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

    // glibc rejects these bytes; Windows gives them characters of their own, and so do we.
    QTest::newRow("0x80") << bytesOf({0x80}) << QString(QChar(0x0080));
    QTest::newRow("0xA0") << bytesOf({0xA0}) << QString(QChar(0xF8F0));
    QTest::newRow("0xFD") << bytesOf({0xFD}) << QString(QChar(0xF8F1));
    QTest::newRow("0xFE") << bytesOf({0xFE}) << QString(QChar(0xF8F2));
    QTest::newRow("0xFF") << bytesOf({0xFF}) << QString(QChar(0xF8F3));

    // Broken sequences: the lead byte is escaped, whatever follows decodes on its own.
    QTest::newRow("lead at end") << bytesOf({'a', 0x82}) << "a" + escape(0x82);
    QTest::newRow("lead before space") << bytesOf({0x81, 0x20}) << escape(0x81) + " ";
    QTest::newRow("lead before line end") << bytesOf({0x81, '\r', '\n'}) << escape(0x81) + "\r\n";
    QTest::newRow("lead before quote") << bytesOf({0x9F, '"', ','}) << escape(0x9F) + "\",";
    QTest::newRow("lead before delete") << bytesOf({0x81, 0x7F}) << escape(0x81) + "\x7F";
    QTest::newRow("unmapped pair, ASCII trail") << bytesOf({0x85, 0x40}) << escape(0x85) + "@";
    QTest::newRow("unmapped pair, high trail") << bytesOf({0x85, 0x80, 'x'}) << escape(0x85) + QChar(0x80) + "x";
    QTest::newRow("lead before non-trail high byte") << bytesOf({0x81, 0xFD, 'x'}) << escape(0x81) + QChar(0xF8F1) + "x";
    QTest::newRow("lead before lead at end") << bytesOf({0x81, 0xFD, 0x81}) << escape(0x81) + QChar(0xF8F1) + escape(0x81);
    QTest::newRow("unmapped pair, trail starts a pair") << bytesOf({0x85, 0x82, 0xA0}) << escape(0x85) + "あ";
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

    // The single bytes Windows adds, and escaped lead bytes, back as their bytes.
    QTest::newRow("U+0080") << QString(QChar(0x0080)) << bytesOf({0x80});
    QTest::newRow("U+F8F0") << QString(QChar(0xF8F0)) << bytesOf({0xA0});
    QTest::newRow("U+F8F3") << QString(QChar(0xF8F3)) << bytesOf({0xFF});
    QTest::newRow("escaped first lead") << escape(0x81) << bytesOf({0x81});
    QTest::newRow("escaped last lead") << escape(0xFC) << bytesOf({0xFC});
    QTest::newRow("escape before blank") << escape(0x9F) + " " << bytesOf({0x9F, 0x20});
    QTest::newRow("escape before unpaired trail") << escape(0x85) + "@" << bytesOf({0x85, 0x40});
    // Written in the preferred form the escaped byte and the next one would read as one
    // character (0xEE 0xFA, 0xEA 0x81), so the next character takes another of its forms.
    QTest::newRow("escape before kanji: NEC-selected") << escape(0xEE) + QChar(0x7E8A) << bytesOf({0xEE, 0xED, 0x40});
    QTest::newRow("escape before not sign: IBM") << escape(0xEA) + QChar(0xFFE2) << bytesOf({0xEA, 0xFA, 0x54});
    QTest::newRow("escape before not sign: NEC-selected")
        << escape(0xEE) + QChar(0xFFE2) << bytesOf({0xEE, 0xEE, 0xF9});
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

// Whatever the bytes, decoding loses nothing: the encoder writes them back, in the
// form Windows prefers where a character has two.
void TestCp932::losslessRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("written");

    const QByteArray windowsSingles = bytesOf({'a', 0x80, 0xA0, 0xFD, 0xFE, 0xFF, 'z'});
    QTest::newRow("windows single bytes") << windowsSingles << windowsSingles;
    const QByteArray broken = bytesOf({0x82, 0x20, 0x85, 0x40, 0x81, 0x7F, 0x9F, '"', 0x85, 0x80, 0xFC});
    QTest::newRow("broken sequences") << broken << broken;
    QTest::newRow("lead before a pair") << bytesOf({0x85, 0x82, 0xA0}) << bytesOf({0x85, 0x82, 0xA0});
    // Characters with two forms come back in the one Windows writes.
    QTest::newRow("NEC-selected kanji") << bytesOf({0xED, 0x40}) << bytesOf({0xFA, 0x5C});
    QTest::newRow("approximately equal, NEC row") << bytesOf({0x87, 0x90}) << bytesOf({0x81, 0xE0});
    QTest::newRow("not sign, IBM row") << bytesOf({0xFA, 0x54}) << bytesOf({0x81, 0xCA});
    // Unless an escaped byte before them would pair with that form.
    QTest::newRow("NEC-selected kanji after lone lead")
        << bytesOf({0xEE, 0xED, 0x40}) << bytesOf({0xEE, 0xED, 0x40});
    QTest::newRow("IBM not sign after lone lead") << bytesOf({0xEA, 0xFA, 0x54}) << bytesOf({0xEA, 0xFA, 0x54});
    QTest::newRow("NEC-selected not sign after lone lead")
        << bytesOf({0xEE, 0xEE, 0xF9}) << bytesOf({0xEE, 0xEE, 0xF9});
}

void TestCp932::losslessRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, written);
    const QString text = cp932::decode(bytes);
    QByteArray out;
    qsizetype failedAt = -1;
    QVERIFY2(cp932::encode(text, out, &failedAt), qPrintable(QString::number(failedAt)));
    QCOMPARE(hex(out), hex(written));
    QCOMPARE(codePoints(cp932::decode(out)), codePoints(text));
}

// Both promises over every input of up to two bytes, and over every escaped lead byte
// followed by every form of every character that has more than one.
void TestCp932::losslessOnEveryShortInput()
{
    QList<QByteArray> inputs{QByteArray()};
    for (int a = 0; a < 256; ++a) {
        inputs.append(bytesOf({a}));
        for (int b = 0; b < 256; ++b)
            inputs.append(bytesOf({a, b}));
    }
    QMap<char16_t, QList<QByteArray>> forms;
    for (int lead : leadBytes()) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const QString text = cp932::decode(bytesOf({lead, trail}));
            if (text.size() == 1)
                forms[text.front().unicode()].append(bytesOf({lead, trail}));
        }
    }
    int shared = 0;
    for (const QList<QByteArray> &list : std::as_const(forms)) {
        if (list.size() < 2)
            continue;
        ++shared;
        for (int lead : leadBytes()) {
            for (const QByteArray &form : list)
                inputs.append(bytesOf({lead}) + form);
        }
    }
    QVERIFY2(shared > 300, qPrintable(QString::number(shared)));

    int preferred = 0;
    for (const QByteArray &bytes : std::as_const(inputs)) {
        const QString text = cp932::decode(bytes);
        QByteArray out;
        QVERIFY2(cp932::encode(text, out), qPrintable(hex(bytes) + " -> " + codePoints(text)));
        QVERIFY2(cp932::decode(out) == text,
                 qPrintable(QStringLiteral("%1 -> %2 -> %3").arg(hex(bytes), hex(out), codePoints(cp932::decode(out)))));
        if (inPreferredForm(bytes)) {
            ++preferred;
            QVERIFY2(out == bytes, qPrintable(hex(bytes) + " -> " + hex(out)));
        }
    }
    QVERIFY2(preferred > 60000, qPrintable(QString::number(preferred)));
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
    QCOMPARE(out, "a" + escape(0x88));
    // Nothing is left waiting: a second finish adds nothing, and the next
    // input starts afresh instead of pairing with the old lead.
    decoder.finish(out);
    QCOMPARE(out, "a" + escape(0x88));
    decoder.decode(bytesOf({0x9F}), out);
    decoder.decode(QByteArrayView(), out);
    decoder.decode(bytesOf({0x40}), out);
    decoder.finish(out);
    QCOMPARE(out, "a" + escape(0x88) + QStringLiteral("\u6A97"));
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
    // Escapes stand for lead bytes only; any other byte decodes to a character.
    QTest::newRow("escape of 0x80") << QString(QChar(0xDC80)) << qsizetype(0);
    QTest::newRow("escape of katakana byte") << "a" + QString(QChar(0xDCB1)) << qsizetype(1);
    QTest::newRow("escape of ASCII byte") << QString(QChar(0xDC41)) << qsizetype(0);
    QTest::newRow("character with escape-like low half") << QStringLiteral("\U0001F481") << qsizetype(0);
    // An escaped lead byte before a character every form of which would pair with it:
    // no decoded text holds that, and it would read back as another character.
    QTest::newRow("escape pairing with ASCII") << "x" + escape(0x81) + "A" << qsizetype(1);
    QTest::newRow("escape pairing with escape") << escape(0x81) + escape(0x81) << qsizetype(0);
    QTest::newRow("escape pairing with katakana") << escape(0x88) + QChar(0xFF9F) << qsizetype(0);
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
