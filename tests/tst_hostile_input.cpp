// Files that fight back: skill.txt and deck files that arrive a few bytes at a time,
// devices that fail part way, and inputs without end. The readers must come to the
// same result however the bytes arrive, never take a failed read for a complete
// file, and stop early on input that can only end in an error.

#include "catalogue/field_reader.h"
#include "catalogue/skill_file.h"
#include "deck/deck_file.h"
#include "fake_window.h"
#include "generated_catalogue.h"
#include "test_support.h"
#include "trickle_device.h"

#include <QBuffer>
#include <QtTest>

#include <memory>

namespace {

// Read sizes to try: every boundary, a few uneven patterns, and a bigger one.
const QList<QList<int>> readPatterns = {{1}, {2}, {3}, {5, 1, 2}, {16}};

QString Lines(QString text, const QString &lineEnd)
{
    return text.replace(QStringLiteral("\r\n"), lineEnd);
}

QByteArray Cat(std::initializer_list<QByteArray> parts)
{
    QByteArray all;
    for (const QByteArray &part : parts)
        all += part;
    return all;
}

struct SkillOutcome
{
    std::optional<SkillFileError> error;
    QStringList names; // of the records read, in order, up to the first empty one
    QStringList records; // every field of those records
};

SkillOutcome LoadSkills(QIODevice &device)
{
    auto table = std::make_unique<SkillTable>();
    SkillOutcome outcome;
    outcome.error = LoadSkillTable(device, *table);
    for (const SkillRecord &r : *table) {
        if (r.name.isEmpty())
            break;
        outcome.names << r.name;
        outcome.records << QStringList{QString::number(r.id), r.kto, r.category, r.name, r.cost, r.strOrDef, r.lim,
                                       r.range, QString::number(r.extra), r.kata, r.info1, r.info2}
                               .join(u'|');
    }
    return outcome;
}

QString Describe(const SkillOutcome &o)
{
    if (o.error)
        return QStringLiteral("line %1 field %2: %3").arg(o.error->line).arg(o.error->field).arg(o.error->reason);
    return QStringLiteral("ok: ") + o.names.join(u'|');
}

SkillTable DeckTable()
{
    return MakeTable({{QStringLiteral("攻撃"), QStringLiteral("念弾")}, {QStringLiteral("守備"), QStringLiteral("光線")}});
}

// Deck contents as a list, trailing empty slots left off.
QList<int> Values(const Deck &deck)
{
    QList<int> values(deck.begin(), deck.end());
    while (!values.isEmpty() && values.back() == 0)
        values.pop_back();
    return values;
}

// A sequential device that gives a prefix, then repeats a pattern up to a limit,
// so an input "without end" costs no memory; a reader that does not stop early
// reads all of it.
class EndlessDevice : public QIODevice
{
public:
    EndlessDevice(QByteArray prefix, QByteArray pattern, qint64 limit)
        : prefix(std::move(prefix))
        , pattern(std::move(pattern))
        , limit(limit)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 delivered() const { return done; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, limit - done);
        for (qint64 i = 0; i < n; ++i) {
            const qint64 at = done + i;
            data[i] = at < prefix.size() ? prefix[at] : pattern[(at - prefix.size()) % pattern.size()];
        }
        done += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray prefix;
    QByteArray pattern;
    qint64 limit;
    qint64 done = 0;
};

} // namespace

class TestHostileInput : public QObject
{
    Q_OBJECT

private slots:
    void skillInPieces_data();
    void skillInPieces();
    void deckInPieces_data();
    void deckInPieces();
    void readFailure_data();
    void readFailure();
    void endlessInputStops_data();
    void endlessInputStops();
};

void TestHostileInput::skillInPieces_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected"); // as Describe() gives it

    const QString records =
        FillerLine() + SkillLine(1, "念動", "攻撃", "念弾") + SkillLine(2, "光学", "守備", "光線");
    const QString ok3 = QStringLiteral("ok: アジエル粒子|念弾|光線");
    QTest::newRow("crlf-line-ends") << Sjis(records) << ok3;
    QTest::newRow("lone-cr-line-ends") << Sjis(Lines(records, "\r")) << ok3;
    QTest::newRow("lone-lf-line-ends") << Sjis(Lines(records, "\n")) << ok3;
    QTest::newRow("mixed-blank-lines")
        << Sjis(FillerLine() + "\r\n\n\r\r\n" + SkillLine(1, "念動", "攻撃", "念弾")) << "ok: アジエル粒子|念弾";

    // A lead byte with no trail byte becomes its escape; the comma, quote or line end
    // after it is still itself.
    QTest::newRow("stray-lead-before-comma")
        << Cat({Sjis(FillerLine() + "1,念動,攻撃,念"), "\x82", Sjis(",2,3,0,近,0,,一行目,二行目\r\n")})
        << QStringLiteral("ok: アジエル粒子|念") + QChar(0xDC82);
    QTest::newRow("stray-lead-before-line-end")
        << Cat({Sjis(FillerLine() + "1,念動,攻撃,念弾,2,3,0,近,0,,一行目,二行目"), "\x82",
                Sjis("\r\n" + SkillLine(2, "光学", "守備", "光線"))})
        << ok3;
    QTest::newRow("stray-lead-before-quote")
        << Cat({Sjis(FillerLine() + "1,念動,攻撃,"), "\x82", Sjis("\"念弾\",2,3,0,近,0,,一行目,二行目\r\n")})
        << QStringLiteral("ok: アジエル粒子|") + QChar(0xDC82) + QStringLiteral("\"念弾\"");

    // UTF-8's mark is told apart however few bytes a read hands over.
    QTest::newRow("utf8-mark") << QByteArray("\xEF\xBB\xBF") + Sjis(records)
                               << "line 1 field 1: ファイルが UTF-8 で保存されています。Shift_JIS で保存し直してください";
    QTest::newRow("utf8-mark-cut-short") << QByteArray("\xEF\xBB") << "line 1 field 1: 整数ではありません";
    // So is UTF-16's first character, a byte beside a NUL; and UTF-8 without a mark,
    // judged on the whole file, whatever the reads.
    QTest::newRow("utf16le-no-mark") << Utf16Bytes(records, false, false)
                                     << "line 1 field 1: ファイルが UTF-16 で保存されています。Shift_JIS で保存し直してください";
    QTest::newRow("utf16be-no-mark") << Utf16Bytes(records, true, false)
                                     << "line 1 field 1: ファイルが UTF-16 で保存されています。Shift_JIS で保存し直してください";
    // UTF-8 throughout but for a character cut off at the very end: no UTF-8 file, so
    // it loads as the bytes it is.
    QTest::newRow("utf8-cut-at-end")
        << QString("0,-,-,filler,-,-,0,-,0,,,\r\n1,a,b,c,2,3,0,d,0,,e,念念").toUtf8().chopped(1) << "ok: filler|c";
    QTest::newRow("utf8-no-mark") << records.toUtf8()
                                  << "line 1 field 0: ファイルが UTF-8 で保存されています。Shift_JIS で保存し直してください";

    // Line numbers count CR LF once however the pair is split between reads.
    QTest::newRow("error-line-after-mixed-line-ends")
        << Sjis(FillerLine() + "\n\r\r\nx,-,-,a,-,-,0,-,0,,,\r\n") << "line 5 field 1: 整数ではありません";
    QTest::newRow("error-line-after-lone-cr-records")
        << Sjis(Lines(FillerLine() + SkillLine(1, "念動", "攻撃", "念弾"), "\r") + "2,光学,守備,光線,2,3,0,近,x,,a,b\r")
        << "line 3 field 9: 整数ではありません";

    // Lines of every shape the quick reading of a usual line must either read exactly
    // as field-by-field reading does, or leave to it: separators on both sides of
    // eight-byte boundaries, blanks and punctuation that sort below the comma, a
    // quote inside a plain field, a field that opens with a blank or a quote.
    const QString filler = FillerLine();
    QTest::newRow("commas-around-word-boundaries")
        << Sjis(filler + "1,念動,攻撃,ab,2,3,0,近,0,,一行目,二行目\r\n" + "22,念動,攻撃,abcdefg,2,3,0,近,0,,1234567,8\r\n"
                + "3,念動,攻撃,abcdefgh,22,333,0,近,4444,,一行目です,二\r\n")
        << "ok: アジエル粒子|ab|abcdefg|abcdefgh";
    QTest::newRow("trailing-blanks-and-low-punctuation")
        << Sjis(filler + "1,念動 ,攻撃\t,念弾!#  ,2 ,3,0,近,0 ,(型) ,一行目+*&,二行目 \r\n")
        << "ok: アジエル粒子|念弾!#";
    QTest::newRow("quote-inside-plain-field")
        << Sjis(filler + "1,念動,攻撃,念\"弾,2,3,0,近,0,,一\"行目,二行目\r\n") << "ok: アジエル粒子|念\"弾";
    QTest::newRow("leading-blank-and-quoted-fields")
        << Sjis(filler + "1, 念動,攻撃,\"念弾\",2,3,0,近,0,, 一行目,\"二行目\"\r\n") << "ok: アジエル粒子|念弾";
    QTest::newRow("thirteen-fields-on-a-line")
        << Sjis(filler + "1,念動,攻撃,念弾,2,3,0,近,0,,一行目,二行目,5\r\n") << "line 2 field 2: ファイルがレコードの途中で終わっています";
    QTest::newRow("eleven-fields-then-next-line")
        << Sjis(filler + "1,念動,攻撃,念弾,2,3,0,近,0,,一行目\r\n二行目\r\n") << "ok: アジエル粒子|念弾";
}

void TestHostileInput::skillInPieces()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);

    QBuffer whole(&file);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    QCOMPARE(Describe(LoadSkills(whole)), expected);

    QVERIFY(whole.seek(0));
    const SkillOutcome wholeOutcome = LoadSkills(whole);
    for (const QList<int> &pattern : readPatterns) {
        TrickleDevice pieces(file, pattern);
        const SkillOutcome outcome = LoadSkills(pieces);
        const QString got = Describe(outcome);
        QVERIFY2(got == expected, qPrintable(QStringLiteral("reads of %1: %2")
                                                 .arg(QString::number(pattern.front()), got)));
        QCOMPARE(outcome.records, wholeOutcome.records);
    }
}

void TestHostileInput::deckInPieces_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<int>>("deck");

    QTest::newRow("crlf-line-ends") << Sjis("念弾 *2\r\n光線\r\n") << QList<int>{1, 1, 2};
    QTest::newRow("lone-cr-line-ends") << Sjis("念弾 *2\r光線\r") << QList<int>{1, 1, 2};
    // CR, CR LF, LF: three empty entries, however the CR LF is split.
    QTest::newRow("mixed-empty-lines") << Sjis("\r\r\n\n光線") << QList<int>{0, 0, 0, 2};
    QTest::newRow("stray-lead-before-line-end") << Cat({Sjis("念"), "\x82", Sjis("\r\n光線\r\n")}) << QList<int>{0, 2};
    // The count mark after a stray lead byte still counts; the name is unknown.
    QTest::newRow("stray-lead-before-count-mark") << Cat({Sjis("念弾"), "\x82", Sjis(" *2\r\n光線")})
                                                  << QList<int>{0, 0, 2};
}

void TestHostileInput::deckInPieces()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, deck);
    const SkillTable table = DeckTable();

    QList<QIODevice *> devices;
    QBuffer whole(&file);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    devices << &whole;
    std::vector<std::unique_ptr<TrickleDevice>> pieces;
    for (const QList<int> &pattern : readPatterns) {
        pieces.push_back(std::make_unique<TrickleDevice>(file, pattern));
        devices << pieces.back().get();
    }
    for (QIODevice *device : devices) {
        Deck d{};
        FakeWindow window;
        QVERIFY(ReadDeckFile(*device, d, table, window));
        QCOMPARE(Values(d), deck);
        for (int k = 0; k < slotCount; ++k)
            QCOMPARE(window.slotState[k].caption, table[d[k]].name);
    }
}

void TestHostileInput::readFailure_data()
{
    QTest::addColumn<bool>("skill"); // skill.txt, or else a deck file
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("failAfter"); // bytes delivered before every read fails
    QTest::addColumn<int>("line");      // where a skill.txt error is reported
    QTest::addColumn<int>("field");

    const QByteArray skills = Sjis(FillerLine() + SkillLine(1, "念動", "攻撃", "念弾"));
    const int firstLine = int(Sjis(FillerLine()).size());
    // A failure between records belongs to no record: no line, no field.
    QTest::newRow("skill-fails-at-once") << true << skills << 0 << 0 << 0;
    QTest::newRow("skill-fails-between-records") << true << skills << firstLine << 0 << 0;
    // A failure inside a record is reported at the field being read: line 2, the name.
    QTest::newRow("skill-fails-inside-record")
        << true << skills << firstLine + int(Sjis("1,念動,攻撃,念").size()) << 2 << 4;
    // Every byte arrived, but the device failed where it should have reported the end.
    QTest::newRow("skill-fails-instead-of-end") << true << skills << int(skills.size()) << 0 << 0;

    const QByteArray deck = Sjis("念弾 *2\r\n光線\r\n");
    QTest::newRow("deck-fails-at-once") << false << deck << 0 << 0 << 0;
    QTest::newRow("deck-fails-inside-name") << false << deck << int(Sjis("念弾 *2\r\n光").size()) << 0 << 0;
    QTest::newRow("deck-fails-between-lines") << false << deck << int(Sjis("念弾 *2\r\n").size()) << 0 << 0;
    QTest::newRow("deck-fails-instead-of-end") << false << deck << int(deck.size()) << 0 << 0;
}

void TestHostileInput::readFailure()
{
    QFETCH(bool, skill);
    QFETCH(QByteArray, file);
    QFETCH(int, failAfter);
    QFETCH(int, line);
    QFETCH(int, field);

    for (const QList<int> &pattern : readPatterns) {
        TrickleDevice device(file, pattern, failAfter);
        if (skill) {
            const SkillOutcome o = LoadSkills(device);
            QVERIFY2(o.error, qPrintable(Describe(o)));
            QCOMPARE(o.error->line, line);
            QCOMPARE(o.error->field, field);
            QCOMPARE(o.error->reason, QStringLiteral("ファイルを読み取れません"));
        } else {
            Deck d{};
            FakeWindow window;
            QVERIFY(!ReadDeckFile(device, d, DeckTable(), window));
        }
    }
}

void TestHostileInput::endlessInputStops_data()
{
    QTest::addColumn<bool>("skill");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("pattern"); // repeated without end
    QTest::addColumn<QString>("error");      // skill.txt's reason; decks just fail

    QTest::newRow("deck-endless-name") << false << QByteArray() << QByteArray("x") << QString();
    QTest::newRow("deck-endless-quoted-name") << false << QByteArray("\"") << QByteArray("x") << QString();
    QTest::newRow("deck-endless-blanks") << false << QByteArray() << QByteArray(" ") << QString();
    QTest::newRow("deck-endless-empty-lines") << false << QByteArray() << QByteArray("\r\n") << QString();
    // Refused fourth copies move the slot counter past the deck until its 16 bits run out.
    QTest::newRow("deck-endless-same-name") << false << QByteArray() << Sjis("念弾\r\n") << QString();
    QTest::newRow("skill-endless-records")
        << true << QByteArray() << Sjis(FillerLine()) << QStringLiteral("レコードが 501 件を超えています");
    QTest::newRow("skill-endless-quoted-field") << true << QByteArray("0,-,-,\"") << QByteArray("x")
                                                << QStringLiteral("項目が長すぎます（32767 文字まで）");
    // Records without a line end: the message counts the fields of that line, up to a point.
    QTest::newRow("skill-endless-line-of-fields")
        << true << QByteArray() << QByteArray("0,") << QStringLiteral("レコードが 501 件を超えています");
}

void TestHostileInput::endlessInputStops()
{
    QFETCH(bool, skill);
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, pattern);
    QFETCH(QString, error);

    // 64 MiB stands for "without end"; a reader that stops for a good reason has
    // read a small part of it.
    EndlessDevice device(prefix, pattern, 64 * 1024 * 1024);
    if (skill) {
        const SkillOutcome o = LoadSkills(device);
        QVERIFY2(o.error, qPrintable(Describe(o)));
        QCOMPARE(o.error->reason, error);
    } else {
        Deck d{};
        FakeWindow window;
        QVERIFY(!ReadDeckFile(device, d, DeckTable(), window));
    }
    QVERIFY2(device.delivered() < 1024 * 1024, qPrintable(QString::number(device.delivered())));
}

QTEST_GUILESS_MAIN(TestHostileInput)
#include "tst_hostile_input.moc"
