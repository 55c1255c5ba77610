// The skill catalogue: vocabulary colours, the field reader, and skill.txt loading.

#include "catalogue/field_reader.h"
#include "catalogue/skill_file.h"
#include "catalogue/vocabulary.h"
#include "generated_catalogue.h"
#include "required_checks.h"
#include "test_support.h"

#include <QBuffer>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(Colour)

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void colours_data();
    void colours();
    void fields_data();
    void fields();
    void numbers_data();
    void numbers();
    void loadTable_data();
    void loadTable();
    void loadErrors_data();
    void loadErrors();
    void encodingForms_data();
    void encodingForms();
    void recordCountLimit_data();
    void recordCountLimit();
    void openFailures_data();
    void openFailures();
    void endlessFieldStopsEarly();
    void sampleCatalogueIsClean();
};

void TestCatalogue::colours_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<Colour>("slot");
    QTest::addColumn<bool>("unlisted");
    QTest::addColumn<Colour>("band");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("attack") << "攻撃" << Colour{255, 64, 64} << false << Colour{255, 64, 64} << "STR　";
    QTest::newRow("defence") << "守備" << Colour{64, 64, 255} << false << Colour{64, 64, 255} << "DEF　";
    QTest::newRow("erase") << "消去" << Colour{224, 32, 255} << false << Colour{224, 32, 255} << "　　　";
    QTest::newRow("status") << "状態" << Colour{64, 255, 64} << false << Colour{64, 255, 64} << "　　　";
    QTest::newRow("special") << "特殊" << Colour{255, 255, 32} << false << Colour{255, 255, 32} << "　　　";
    QTest::newRow("environment") << "環境" << Colour{96, 255, 255} << false << Colour{96, 255, 255} << "　　　";
    QTest::newRow("dash-known-black-band") << "-" << Colour{240, 240, 255} << false << Colour{0, 0, 0} << "　　　";
    QTest::newRow("empty-unlisted") << "" << Colour{240, 240, 255} << true << Colour{0, 0, 0} << "　　　";
    QTest::newRow("blank-inside-unlisted") << "攻撃 " << Colour{240, 240, 255} << true << Colour{0, 0, 0} << "　　　";
    QTest::newRow("full-width-dash-unlisted") << "－" << Colour{240, 240, 255} << true << Colour{0, 0, 0} << "　　　";
}

void TestCatalogue::colours()
{
    QFETCH(QString, category);
    QFETCH(Colour, slot);
    QFETCH(bool, unlisted);
    QFETCH(Colour, band);
    QFETCH(QString, prefix);
    const SlotColourResult result = SlotColour(category);
    QCOMPARE(result.colour, slot);
    QCOMPARE(result.unlisted, unlisted);
    QCOMPARE(BandColour(category), band);
    QCOMPARE(Label3Prefix(category), prefix);
}

void TestCatalogue::fields_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("errorAfter"); // FieldError met after the expected fields

    const int none = int(FieldError::None);
    QTest::newRow("plain") << QByteArray("a,b,c\r\n") << QStringList{"a", "b", "c"} << none;
    QTest::newRow("no-final-line-end") << QByteArray("a,b") << QStringList{"a", "b"} << none;
    QTest::newRow("empty-input") << QByteArray() << QStringList{} << none;
    QTest::newRow("leading-blanks-skipped") << QByteArray(" a,\t b") << QStringList{"a", "b"} << none;
    QTest::newRow("trailing-blanks-trimmed") << QByteArray("a  ,b\t\r\n") << QStringList{"a", "b"} << none;
    QTest::newRow("inner-blank-kept") << QByteArray("a b,c") << QStringList{"a b", "c"} << none;
    QTest::newRow("quoted-comma") << QByteArray("\"x,y\",z") << QStringList{"x,y", "z"} << none;
    QTest::newRow("quoted-keeps-blanks") << QByteArray("\" a \",b") << QStringList{" a ", "b"} << none;
    QTest::newRow("blanks-after-quote") << QByteArray("\"a\"  ,b") << QStringList{"a", "b"} << none;
    QTest::newRow("text-after-quote") << QByteArray("\"a\"b,c") << QStringList{} << int(FieldError::TextAfterQuote);
    QTest::newRow("line-end-ends-quote") << QByteArray("\"ab\r\ncd") << QStringList{"ab", "cd"} << none;
    QTest::newRow("unclosed-quote-at-end") << QByteArray("\"ab") << QStringList{"ab"} << none;
    QTest::newRow("empty-quoted") << QByteArray("\"\",b") << QStringList{"", "b"} << none;
    QTest::newRow("two-commas-empty") << QByteArray("a,,b") << QStringList{"a", "", "b"} << none;
    QTest::newRow("line-end-separates") << QByteArray("a\r\nb") << QStringList{"a", "b"} << none;
    QTest::newRow("lone-lf") << QByteArray("a\nb\n") << QStringList{"a", "b"} << none;
    QTest::newRow("lone-cr") << QByteArray("a\rb\r") << QStringList{"a", "b"} << none;
    QTest::newRow("empty-line-empty-field") << QByteArray("a\r\n\r\nb") << QStringList{"a", "", "b"} << none;
    // The reader is at its end after "a,"; only a reader that expects one more field
    // (a record's last) gets the empty field.
    QTest::newRow("comma-at-end") << QByteArray("a,") << QStringList{"a"} << none;
    QTest::newRow("comma-then-line-end") << QByteArray("a,\r\n") << QStringList{"a", ""} << none;
    // Blanks are skipped before a field, and the end of the input ends it.
    QTest::newRow("blanks-at-end-one-field") << QByteArray("a\r\n \t") << QStringList{"a", ""} << none;
    QTest::newRow("only-blanks-one-field") << QByteArray("  ") << QStringList{""} << none;
    QTest::newRow("cp932-decoded") << Sjis("念弾,①") << QStringList{"念弾", "①"} << none;
    // 0x5C is a backslash in CP932, never a yen sign or a second byte on its own.
    QTest::newRow("backslash-byte") << QByteArray("a\\b") << QStringList{"a\\b"} << none;
    // A lone lead byte keeps its place as its escape.
    QTest::newRow("cut-lead-byte") << QByteArray("a,\x82") << QStringList{"a", QString(QChar(0xDC82))} << none;
    QTest::newRow("lead-byte-before-comma") << QByteArray("\x82,b") << QStringList{QString(QChar(0xDC82)), "b"}
                                            << none;
    // The reader takes its input 16 KiB at a time; neither a pair nor a CR LF may
    // come apart where one read ends and the next begins.
    QTest::newRow("pair-across-reads") << QByteArray(16383, 'a') + Sjis("念") + ",b"
                                       << QStringList{QString(16383, 'a') + "念", "b"} << none;
    QTest::newRow("crlf-across-reads") << QByteArray(16383, 'a') + "\r\nb" << QStringList{QString(16383, 'a'), "b"}
                                       << none;
    QTest::newRow("longest-field") << QByteArray(maxFieldLength, 'x') << QStringList{QString(maxFieldLength, 'x')}
                                   << none;
    QTest::newRow("too-long") << QByteArray(maxFieldLength + 1, 'x') << QStringList{} << int(FieldError::TooLong);
    QTest::newRow("too-long-quoted") << "\"" + QByteArray(maxFieldLength + 1, 'x') + "\"" << QStringList{}
                                     << int(FieldError::TooLong);
    QTest::newRow("endless-leading-blanks") << QByteArray(4 * maxFieldLength, ' ') << QStringList{}
                                            << int(FieldError::TooLong);
    // Leading blanks may take twice the limit, and not one more.
    QTest::newRow("leading-blanks-at-twice-the-limit") << QByteArray(2 * maxFieldLength, ' ') + "a,b"
                                                       << QStringList{"a", "b"} << none;
    QTest::newRow("leading-blanks-past-twice-the-limit") << QByteArray(2 * maxFieldLength + 1, ' ') + "a,b"
                                                         << QStringList{} << int(FieldError::TooLong);
    // Limits count characters: a field of two-byte characters may take twice the bytes.
    QTest::newRow("longest-field-two-byte") << Sjis(QString(maxFieldLength, u'念')) + ",b"
                                            << QStringList{QString(maxFieldLength, u'念'), "b"} << none;
    QTest::newRow("longest-quoted-two-byte") << "\"" + Sjis(QString(maxFieldLength, u'念')) + "\",b"
                                             << QStringList{QString(maxFieldLength, u'念'), "b"} << none;
    QTest::newRow("too-long-two-byte") << Sjis(QString(maxFieldLength + 1, u'念')) << QStringList{}
                                       << int(FieldError::TooLong);
    // Blanks after a value are no part of it, but a tail longer than twice the limit
    // is refused, so that a field cannot grow without end behind a short value.
    QTest::newRow("blank-tail-past-twice-the-limit") << QByteArray("a") + QByteArray(2 * maxFieldLength, ' ') + ",b"
                                                     << QStringList{} << int(FieldError::TooLong);
    QTest::newRow("long-blank-tail-trimmed") << QByteArray("a") + QByteArray(maxFieldLength, ' ') + ",b"
                                             << QStringList{"a", "b"} << none;
    QTest::newRow("blank-tail-at-twice-the-limit") << QByteArray("a") + QByteArray(2 * maxFieldLength - 1, ' ') + ",b"
                                                   << QStringList{"a", "b"} << none;
    // The longest value of two-byte characters with the longest tail it may have: the
    // most bytes an unquoted field can take.
    QTest::newRow("longest-two-byte-longest-tail")
        << Sjis(QString(maxFieldLength, u'念')) + QByteArray(maxFieldLength, ' ') + ",b"
        << QStringList{QString(maxFieldLength, u'念'), "b"} << none;
}

void TestCatalogue::fields()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, expected);
    QFETCH(int, errorAfter);
    QBuffer buffer(&input);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    FieldReader reader(buffer);
    QStringList got;
    QString field;
    while (!reader.atEnd() && reader.readText(field))
        got << field;
    QCOMPARE(got, expected);
    QCOMPARE(int(reader.error()), errorAfter);
}

void TestCatalogue::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "12" << int(NumberParse::Ok) << 12;
    QTest::newRow("blanks-and-sign") << " -5 " << int(NumberParse::Ok) << -5;
    QTest::newRow("plus") << "+7" << int(NumberParse::Ok) << 7;
    QTest::newRow("max") << "32767" << int(NumberParse::Ok) << 32767;
    QTest::newRow("min") << "-32768" << int(NumberParse::Ok) << -32768;
    QTest::newRow("empty") << "" << int(NumberParse::Empty) << 0;
    QTest::newRow("blank-only") << "  " << int(NumberParse::Empty) << 0;
    QTest::newRow("sign-only") << "-" << int(NumberParse::NotANumber) << 0;
    QTest::newRow("letters") << "abc" << int(NumberParse::NotANumber) << 0;
    QTest::newRow("fraction") << "1.5" << int(NumberParse::NotANumber) << 0;
    QTest::newRow("full-width-digit") << "１" << int(NumberParse::NotANumber) << 0;
    QTest::newRow("above-max") << "32768" << int(NumberParse::OutOfRange) << 0;
    QTest::newRow("below-min") << "-32769" << int(NumberParse::OutOfRange) << 0;
    QTest::newRow("huge") << "99999999999999999999" << int(NumberParse::OutOfRange) << 0;
    QTest::newRow("huge-then-letter") << "99999999999999999999x" << int(NumberParse::NotANumber) << 0;
}

void TestCatalogue::numbers()
{
    QFETCH(QString, text);
    QFETCH(int, result);
    QFETCH(int, value);
    std::int16_t out = 0;
    QCOMPARE(int(ParseInt16(text, out)), result);
    if (result == int(NumberParse::Ok))
        QCOMPARE(int(out), value);
}

void TestCatalogue::loadTable_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("info2");

    const QString one = FillerLine() + SkillLine(1, "念動", "攻撃", "念弾");
    QTest::newRow("one-record-rest-fresh") << Sjis(FillerLine()) << 1 << "" << "" << 0 << "";
    QTest::newRow("filler-first") << Sjis(one) << 0 << "アジエル粒子" << "-" << 0 << "";
    QTest::newRow("final-crlf") << Sjis(one) << 1 << "念弾" << "攻撃" << 1 << "二行目";
    QTest::newRow("no-final-crlf") << Sjis(one.chopped(2)) << 1 << "念弾" << "攻撃" << 1 << "二行目";
    QTest::newRow("empty-last-field-no-crlf")
        << Sjis(FillerLine() + "1,念動,攻撃,念弾,2,3,0,近,0,,一行目,") << 1 << "念弾" << "攻撃" << 1 << "";
    QTest::newRow("quoted-comma-name")
        << Sjis(FillerLine() + SkillLine(1, "光学", "攻撃", "\"光れ,弾けろ\"")) << 1 << "光れ,弾けろ" << "攻撃" << 1
        << "二行目";
    QTest::newRow("id-differs-from-position")
        << Sjis(FillerLine() + SkillLine(2, "自然", "守備", "根の壁") + SkillLine(2, "自然", "守備", "蔦")) << 1
        << "根の壁" << "守備" << 2 << "二行目";
    QTest::newRow("record-over-lines")
        << Sjis(FillerLine() + "1,念動,攻撃\r\n念弾,2,3,0,近,0,,一行目\r\n二行目\r\n") << 1 << "念弾" << "攻撃" << 1
        << "二行目";
    QTest::newRow("blank-lines-between-and-after")
        << Sjis(FillerLine() + "\r\n  \r\n" + SkillLine(1, "念動", "攻撃", "念弾") + "\r\n\r\n") << 1 << "念弾"
        << "攻撃" << 1 << "二行目";
    // A lone lead byte ends the name: the name alone decodes it, as the whole text would.
    QTest::newRow("lead-byte-ends-name")
        << Sjis(FillerLine() + "1,念動,攻撃,念") + "\x94" + Sjis(",2,3,0,近,0,,一行目,二行目\r\n") << 1
        << QStringLiteral("念") + QChar(0xDC94) << "攻撃" << 1 << "二行目";
    QTest::newRow("lf-only-lines")
        << Sjis(QString(FillerLine() + SkillLine(1, "念動", "攻撃", "念弾")).replace("\r\n", "\n")) << 1 << "念弾"
        << "攻撃" << 1 << "二行目";
}

void TestCatalogue::loadTable()
{
    QFETCH(QByteArray, file);
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, category);
    QFETCH(int, id);
    QFETCH(QString, info2);
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    SkillTable table;
    const auto error = LoadSkillTable(buffer, table);
    QVERIFY2(!error, qPrintable(error ? error->message() : QString()));
    const SkillRecord &r = table[index];
    QCOMPARE(r.name, name);
    QCOMPARE(r.category, category);
    QCOMPARE(int(r.id), id);
    QCOMPARE(r.info2, info2);
    QVERIFY(table[lastRecordIndex].name.isEmpty());
}

void TestCatalogue::loadErrors_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("reason");
    // Where the records stopped matching the lines, when the message names it.
    QTest::addColumn<QString>("note");
    const QString none;
    const QString utf8 = QStringLiteral("ファイルが UTF-8 で保存されています。Shift_JIS で保存し直してください");
    const QString utf16 = QStringLiteral("ファイルが UTF-16 で保存されています。Shift_JIS で保存し直してください");

    QTest::newRow("cut-inside-record") << Sjis(FillerLine() + "1,念動,攻撃,念弾\r\n") << 2 << 5
                                       << QStringLiteral("ファイルがレコードの途中で終わっています") << none;
    // Blanks at the very end are one more (empty) field, so the record runs out one field later.
    QTest::newRow("cut-then-blank-line") << Sjis(FillerLine() + "1,念動,攻撃,念弾\r\n  ") << 2 << 6
                                         << QStringLiteral("ファイルがレコードの途中で終わっています") << none;
    QTest::newRow("unquoted-comma-shifts-fields")
        << Sjis(FillerLine() + SkillLine(1, "光学", "攻撃", "光れ,弾けろ")) << 2 << 9
        << QStringLiteral("整数ではありません") << none;
    QTest::newRow("id-not-a-number") << Sjis("x,-,-,アジエル粒子,-,-,0,-,0,,,\r\n") << 1 << 1
                                     << QStringLiteral("整数ではありません") << none;
    QTest::newRow("id-out-of-16-bits") << Sjis("40000,-,-,a,-,-,0,-,0,,,\r\n") << 1 << 1
                                       << QStringLiteral("整数が -32768 から 32767 の範囲を超えています") << none;
    QTest::newRow("id-past-table") << Sjis(FillerLine() + SkillLine(501, "念動", "攻撃", "念弾")) << 2 << 1
                                   << "番号 501 が 0 から 500 の範囲にありません" << none;
    QTest::newRow("id-negative") << Sjis(FillerLine() + SkillLine(-1, "念動", "攻撃", "念弾")) << 2 << 1
                                 << "番号 -1 が 0 から 500 の範囲にありません" << none;
    QTest::newRow("extra-not-a-number") << Sjis("0,-,-,a,-,-,0,-,1.5,,,\r\n") << 1 << 9
                                        << QStringLiteral("整数ではありません") << none;
    QTest::newRow("text-after-quote") << Sjis("0,-,-,\"a\"b,-,-,0,-,0,,,\r\n") << 1 << 4
                                      << QStringLiteral("閉じる二重引用符の後に余計な文字があります") << none;
    // Saved as UTF-8 by an editor that marks it so: the mark, not the first id, is the mistake.
    QTest::newRow("utf8-mark") << QByteArray("\xEF\xBB\xBF") + Sjis(FillerLine()) << 1 << 1
                               << utf8 << none;
    // A quote left open on line 2 takes the rest of its line into the name; the fields
    // after it shift, and the failure they lead to is reported at the quote.
    const QString openQuote = QStringLiteral("1,念動,攻撃,\"念弾,1,2,0,遠,0,,a,b\r\n");
    QTest::newRow("open-quote-cut-off") << Sjis(FillerLine() + openQuote + SkillLine(2, "念動", "攻撃", "光線")) << 2 << 4
                                        << QStringLiteral("二重引用符が閉じられていません。この項目から後の項目がずれて、"
                                                          "3 行目で「ファイルがレコードの途中で終わっています」となりました") << none;
    QTest::newRow("open-quote-no-number")
        << Sjis(FillerLine() + openQuote + QStringLiteral("2,念動,攻撃,光線,高い,2,0,遠,0,,a,b\r\n") + SkillLine(3, "念動", "攻撃", "雷"))
        << 2 << 4
        << QStringLiteral("二重引用符が閉じられていません。この項目から後の項目がずれて、3 行目で「整数ではありません」となりました") << none;
    QTest::newRow("field-too-long") << Sjis("0,-,-,") + QByteArray(maxFieldLength + 1, 'n') + ",-,-,0,-,0,,,\r\n"
                                    << 1 << 4 << QStringLiteral("項目が長すぎます（32767 文字まで）") << none;

    // The catalogues below are the filler and skills 1 to 6, one a line, with a line changed.
    const auto catalogue = [](const QMap<int, QString> &changed) {
        QString text = FillerLine();
        for (int line = 2; line <= 7; ++line)
            text += changed.value(line, SkillLine(line - 1, "念動", "攻撃", QStringLiteral("技%1").arg(line - 1)));
        return Sjis(text);
    };
    const QString ranOnAt3 = QStringLiteral("3 行目の項目は 11 個で、12 個に足りないため、この行のスキルが次の行に続いています");
    const QString elevenFields = QStringLiteral("2,念動,攻撃,技2,2,3,0,近,0,一行目,二行目\r\n");

    // A quote opened in a record's last field takes in no comma, so nothing after it
    // moves: an error lines below is that line's own.
    const QString openLastField = QStringLiteral("2,念動,攻撃,技2,2,3,0,近,0,,一行目,\"開いた説明\r\n");
    QTest::newRow("open-quote-took-no-comma")
        << catalogue({{3, openLastField}, {6, "x5,念動,攻撃,技5,2,3,0,近,0,,一行目,二行目\r\n"}}) << 6 << 1
        << QStringLiteral("整数ではありません") << none;
    QTest::newRow("open-quote-took-no-comma-extra")
        << catalogue({{3, openLastField}, {7, "6,念動,攻撃,技6,2,3,0,近,99999,,一行目,二行目\r\n"}}) << 7 << 9
        << QStringLiteral("整数が -32768 から 32767 の範囲を超えています") << none;
    QTest::newRow("open-quote-took-no-comma-cut-off") << Sjis(FillerLine() + "1,念動,攻撃,\"念弾") << 2 << 5
                                                      << QStringLiteral("ファイルがレコードの途中で終わっています") << none;
    // One that took in commas on the last line cut the file short all the same.
    QTest::newRow("open-quote-took-comma-cut-off")
        << Sjis(FillerLine() + "1,念動,攻撃,\"念弾,2,3") << 2 << 4
        << QStringLiteral("二重引用符が閉じられていません。この項目から後の項目がずれて、"
                          "2 行目で「ファイルがレコードの途中で終わっています」となりました")
        << none;
    // A quote is blamed only for what moved fields cause: not for text after a quote.
    QTest::newRow("open-quote-then-text-after-quote")
        << catalogue({{3, "2,念動,攻撃,\"技2,2,3,0,近,0,,一行目,二行目\r\n"}, {5, "4,念動,攻撃,\"技4\"x,2,3,0,近,0,,一行目,二行目\r\n"}})
        << 5 << 8 << QStringLiteral("閉じる二重引用符の後に余計な文字があります") << none;

    // A line of eleven fields (a comma lost) is named, though the error is found on
    // the next line, whose own first field is a good 3.
    QTest::newRow("line-of-eleven-fields") << catalogue({{3, elevenFields}}) << 4 << 1
                                           << QStringLiteral("整数ではありません") << ranOnAt3;
    QTest::newRow("line-of-thirteen-fields")
        << catalogue({{3, "2,念動,攻撃,技2,2,3,0,近,0,,一行目,二行,目\r\n"}}) << 3 << 1
        << QStringLiteral("整数ではありません")
        << QStringLiteral("3 行目の項目は 13 個で、12 個より多いため、次のスキルがこの行の途中から始まっています");
    // The fields after the error on that line are counted too.
    QTest::newRow("line-of-fifteen-fields")
        << catalogue({{3, "2,念動,攻撃,技2,2,3,0,近,0,,一行目,二行目,x,y,z\r\n"}}) << 3 << 1
        << QStringLiteral("整数ではありません")
        << QStringLiteral("3 行目の項目は 15 個で、12 個より多いため、次のスキルがこの行の途中から始まっています");
    // Its thirteenth field is a number, so the record it begins fails on the next line.
    QTest::newRow("line-of-thirteen-found-below")
        << catalogue({{3, "2,念動,攻撃,技2,2,3,0,近,0,,一行目,二行目,3\r\n"}}) << 4 << 9
        << QStringLiteral("整数ではありません")
        << QStringLiteral("3 行目の項目は 13 個で、12 個より多いため、次のスキルがこの行の途中から始まっています");
    // The id's own check names the line too.
    QTest::newRow("id-past-table-after-eleven")
        << catalogue({{3, elevenFields}, {4, "3,600,攻撃,技3,2,3,0,近,0,5,一行目,二行目\r\n"}}) << 4 << 1
        << QStringLiteral("番号 600 が 0 から 500 の範囲にありません") << ranOnAt3;
    // And so does the end of the file, reached inside a record that began mid-line.
    QTest::newRow("cut-after-eleven")
        << Sjis(FillerLine() + "1,念動,攻撃,技1,2,3,0,近,0,一行目,二行目\r\n2,3,-,技2,-,-,0,-,0,5,,\r\n") << 3 << 12
        << QStringLiteral("ファイルがレコードの途中で終わっています")
        << QStringLiteral("2 行目の項目は 11 個で、12 個に足りないため、この行のスキルが次の行に続いています");
    // Lines that match again after the misplaced ones: a later error is the file's own.
    QTest::newRow("matching-again")
        << catalogue({{3, elevenFields}, {4, "3,4,攻撃,技3,2,3,0,近,0,5,一行目,二行目,\r\n"},
                      {6, "x5,念動,攻撃,技5,2,3,0,近,0,,一行目,二行目\r\n"}})
        << 6 << 1 << QStringLiteral("整数ではありません") << none;

    // Only a line too full makes more records than lines. A quote that took in commas
    // makes fewer, and is not blamed, nor is the line of thirteen that makes up for it;
    // a line of two records is named.
    const auto skills = [](int from, int to) {
        QString text;
        for (int i = from; i <= to; ++i)
            text += SkillLine(i % 501, "念動", "攻撃", QStringLiteral("技%1").arg(i));
        return text;
    };
    const QString tooMany = QStringLiteral("レコードが 501 件を超えています");
    QTest::newRow("502-records-open-quote")
        << Sjis(FillerLine() + "1,念動,攻撃,技1,2,3,0,近,0,,\"一行目,二行目\r\nx,2,念動,攻撃,技2,2,3,0,近,0,,一行目,二行目\r\n"
                + skills(3, 501))
        << 502 << 0 << tooMany
        << none;
    QTest::newRow("502-records-two-on-a-line")
        << Sjis(FillerLine() + SkillLine(1, "念動", "攻撃", "技1").chopped(2) + "," + skills(2, 501)) << 501 << 0 << tooMany
        << QStringLiteral("2 行目の項目は 24 個で、12 個より多いため、次のスキルがこの行の途中から始まっています");

    // Saved by an editor in another encoding: named for what it is.
    const QString japanese = FillerLine() + SkillLine(1, "念動", "攻撃", "念弾");
    QTest::newRow("utf8-no-mark") << japanese.toUtf8() << 1 << 0 << utf8 << none;
    QTest::newRow("utf8-japanese-on-line-3")
        << QString("0,-,-,filler,-,-,0,-,0,,,\r\n1,a,b,c,2,3,0,d,0,,e,f\r\n" + SkillLine(2, "念動", "攻撃", "念弾")).toUtf8()
        << 3 << 0 << utf8 << none;
    QTest::newRow("utf16le-mark") << Utf16Bytes(japanese, false, true) << 1 << 1 << utf16 << none;
    QTest::newRow("utf16be-mark") << Utf16Bytes(japanese, true, true) << 1 << 1 << utf16 << none;
    QTest::newRow("utf16le") << Utf16Bytes(japanese, false, false) << 1 << 1 << utf16 << none;
    QTest::newRow("utf16be") << Utf16Bytes(japanese, true, false) << 1 << 1 << utf16 << none;
}

void TestCatalogue::loadErrors()
{
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(int, field);
    QFETCH(QString, reason);
    QFETCH(QString, note);
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    SkillTable table;
    const auto error = LoadSkillTable(buffer, table);
    QVERIFY(error);
    QCOMPARE(error->line, line);
    QCOMPARE(error->field, field);
    QCOMPARE(error->reason, reason);
    // The whole text a player reads; a device has no file name to show.
    const QString place = field > 0 ? QStringLiteral("%1 行目、%2 番目の項目: ").arg(line).arg(field)
                                    : QStringLiteral("%1 行目: ").arg(line);
    QCOMPARE(error->message(),
             QStringLiteral("skill.txt を読み込めませんでした。\n\n") + place + reason + (note.isEmpty() ? QString() : u'\n' + note));
}

// The encoding rule as properties of generated catalogues: the UTF-8 and UTF-16 forms
// of any catalogue holding Japanese text are refused, naming the encoding; its
// Shift_JIS form never is, nor one of ASCII alone, nor one of half-width kana whose
// Shift_JIS bytes are valid UTF-8 throughout.
void TestCatalogue::encodingForms_data()
{
    QTest::addColumn<int>("script");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("refusedAs"); // empty: it loads
    const int japanese = int(Script::Japanese);
    QTest::newRow("japanese-shift-jis") << japanese << "shift-jis" << "";
    QTest::newRow("japanese-utf8") << japanese << "utf8" << "UTF-8";
    QTest::newRow("japanese-utf8-mark") << japanese << "utf8-mark" << "UTF-8";
    QTest::newRow("japanese-utf16le") << japanese << "utf16le" << "UTF-16";
    QTest::newRow("japanese-utf16be") << japanese << "utf16be" << "UTF-16";
    QTest::newRow("japanese-utf16le-mark") << japanese << "utf16le-mark" << "UTF-16";
    QTest::newRow("japanese-utf16be-mark") << japanese << "utf16be-mark" << "UTF-16";
    QTest::newRow("ascii") << int(Script::Ascii) << "shift-jis" << "";
    QTest::newRow("half-width-kana-valid-utf8") << int(Script::HalfWidthKanaAsUtf8) << "shift-jis" << "";
}

void TestCatalogue::encodingForms()
{
    QFETCH(int, script);
    QFETCH(QString, form);
    QFETCH(QString, refusedAs);
    for (quint32 seed = 1; seed <= 200; ++seed) {
        QRandomGenerator random(seed);
        const QString text = GeneratedCatalogue([&random](int n) { return int(random.bounded(n)); }, Script(script));
        QByteArray bytes;
        if (form == "shift-jis")
            bytes = Sjis(text);
        else if (form.startsWith("utf8"))
            bytes = (form.endsWith("mark") ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
        else
            bytes = Utf16Bytes(text, form.startsWith("utf16be"), form.endsWith("mark"));
        if (Script(script) == Script::HalfWidthKanaAsUtf8) {
            // The row tests what it says: these Shift_JIS bytes are UTF-8 too.
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString decoded = utf8(bytes);
            QVERIFY2(!utf8.hasError(), qPrintable(decoded));
        }
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        SkillTable table;
        const auto error = LoadSkillTable(buffer, table);
        const QString context = QStringLiteral("seed %1: %2").arg(seed).arg(error ? error->message() : "loaded");
        if (refusedAs.isEmpty()) {
            QVERIFY2(!error, qPrintable(context));
            QCOMPARE(table[0].name, text.section(u',', 3, 3));
        } else {
            QVERIFY2(error, qPrintable(context));
            QVERIFY2(error->reason.startsWith(QStringLiteral("ファイルが %1 で保存されています").arg(refusedAs)),
                     qPrintable(context));
        }
    }
}

void TestCatalogue::recordCountLimit_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("loads");
    QTest::newRow("exactly-501") << 501 << true;
    QTest::newRow("502-refused") << 502 << false;
}

void TestCatalogue::recordCountLimit()
{
    QFETCH(int, records);
    QFETCH(bool, loads);
    QString text = FillerLine();
    for (int i = 1; i < records; ++i)
        text += SkillLine(i % 501, "念動", "攻撃", QStringLiteral("技%1").arg(i));
    QByteArray bytes = Sjis(text);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    SkillTable table;
    const auto error = LoadSkillTable(buffer, table);
    QCOMPARE(!error, loads);
    if (loads) {
        QCOMPARE(table[500].name, QStringLiteral("技500"));
    } else {
        QCOMPARE(error->line, 502);
        // No single field is to blame, so the message names the line alone.
        QCOMPARE(error->message(),
                 QStringLiteral("skill.txt を読み込めませんでした。\n\n502 行目: レコードが 501 件を超えています"));
    }
}

// The usual reasons a file will not open, each in the player's language.
void TestCatalogue::openFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing" << "ファイルがありません";
    QTest::newRow("folder") << "folder" << "ファイルではなくフォルダです";
    QTest::newRow("unreadable") << "unreadable" << "ファイルを読み取る権限がありません";
    // There is an entry of that name, so "no file" would send the player looking for one.
    QTest::newRow("dangling-link") << "dangling-link" << "リンクですが、リンク先のファイルがありません";
    QTest::newRow("link-loop") << "link-loop" << "リンクですが、リンク先のファイルがありません";
}

void TestCatalogue::openFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = QDir::toNativeSeparators(dir.path() + QStringLiteral("/skill.txt"));
    QCOMPARE(SkillFilePath(dir.path()), path);
    if (kind == "folder")
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("skill.txt")));
    if (kind.endsWith("link") || kind.endsWith("loop")) {
#ifdef Q_OS_WIN
        QSKIP("QFile::link makes a shortcut on Windows, which the program reads as a file");
#endif
        // A link to a file that is not there, or to a link that leads back to it.
        const QString other = dir.filePath(QStringLiteral("other.txt"));
        QVERIFY(QFile::link(kind == "link-loop" ? path : dir.filePath(QStringLiteral("gone.txt")), other));
        QVERIFY(QFile::link(other, path));
    }
    QString shown;
    QFile probe(path);
    if (kind == "unreadable") {
        QVERIFY(WriteAll(path, Sjis(FillerLine())));
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        if (probe.open(QIODevice::ReadOnly)) {
            // Privileged (root) reads it all the same: the load runs as "nobody", from
            // a copy of the helper in a folder it may enter.
            probe.close();
            const QString copy = dir.filePath(QStringLiteral("skill_file_helper"));
            QVERIFY(QFile::copy(QStringLiteral(SKILL_FILE_HELPER), copy));
            const auto open = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                            | QFileDevice::ExeOther;
            QVERIFY(QFile::setPermissions(copy, open));
            QVERIFY(QFile::setPermissions(dir.path(), open | QFileDevice::WriteOwner));
            QProcess helper;
            helper.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                     QStringLiteral("--clear-groups"), copy, path});
            if (!helper.waitForFinished(30000))
                SKIP_OR_FAIL(QStringLiteral("running as root without setpriv to drop the privilege"));
            QCOMPARE(helper.exitCode(), 1);
            shown = QString::fromUtf8(helper.readAllStandardOutput());
            QCOMPARE(shown, reason);
            return;
        }
    }
    SkillTable table;
    const auto error = LoadSkillTable(path, table);
    QVERIFY(error);
    QCOMPARE(error->file, path);
    QCOMPARE(error->line, 0);
    QCOMPARE(error->reason, reason);
    QCOMPARE(error->message(), QStringLiteral("skill.txt を読み込めませんでした。\n") + path + u'\n' + reason);
}

// A field with no end must fail after about one field's worth of input, not read on.
void TestCatalogue::endlessFieldStopsEarly()
{
    QByteArray bytes(8 * 1024 * 1024, 'x');
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    SkillTable table;
    const auto error = LoadSkillTable(buffer, table);
    QVERIFY(error);
    QCOMPARE(error->reason, QStringLiteral("項目が長すぎます（32767 文字まで）"));
    QVERIFY2(buffer.pos() < 256 * 1024, qPrintable(QString::number(buffer.pos())));
}

// The catalogue handed to players sets them no traps: choosing an entry shows and
// places the skill it names, and every saved deck loads back.
void TestCatalogue::sampleCatalogueIsClean()
{
    QFile sample(QStringLiteral(":/sample/skill.txt"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    SkillTable table;
    const auto error = LoadSkillTable(sample, table);
    QVERIFY2(!error, error ? qPrintable(error->message()) : "");
    QHash<QString, int> firstWithName;
    int records = 0;
    for (int i = 0; i <= lastRecordIndex && !table[i].name.isEmpty(); ++i, ++records) {
        QVERIFY2(table[i].id == i, qPrintable(QStringLiteral("record %1 has id %2").arg(i).arg(table[i].id)));
        const int earlier = firstWithName.value(table[i].name, -1);
        QVERIFY2(earlier < 0, qPrintable(QStringLiteral("records %1 and %2 share the name %3").arg(earlier).arg(i).arg(table[i].name)));
        firstWithName.insert(table[i].name, i);
    }
    QVERIFY(records > 1);
    for (int i = records; i <= lastRecordIndex; ++i)
        QVERIFY2(table[i].category.isEmpty(), qPrintable(QStringLiteral("record %1 follows a nameless one").arg(i)));
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
