// The skill browser against a fake window: list filters and the detail panel.

#include "browser/detail_panel.h"
#include "browser/skill_list.h"
#include "catalogue/vocabulary.h"
#include "fake_window.h"
#include "test_support.h"
#include "window/start_up.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(Colour)

namespace {

struct Entry
{
    QString kto;
    QString category;
    QString name;
    int id = -1; // -1: the record's own position
};

// Record 0 is the filler; the given records follow from index 1.
SkillTable Catalogue(const QList<Entry> &entries)
{
    SkillTable table = MakeTable({});
    for (int i = 0; i < entries.size(); ++i) {
        SkillRecord &r = table[i + 1];
        r.kto = entries[i].kto;
        r.category = entries[i].category;
        r.name = entries[i].name;
        r.id = static_cast<RecordIndex>(entries[i].id < 0 ? i + 1 : entries[i].id);
    }
    return table;
}

const QList<Entry> mixed = {
    {"念動", "攻撃", "念弾"},   {"光学", "攻撃", "光線"},   {"自然", "守備", "根の壁"},
    {"気功", "攻撃", "発勁"},   {"信仰", "環境", "聖域"},   {"", "攻撃", "無流派"},
    {"念動", "攻撃", "念弾"},   {"光学", "消去", "闇消し"}, {"念動", "攻撃 ", "空白付き"},
};

// The two fills that write ListMap: start-up's (category only), and a refill after a
// click on a filter button, into a ListMap no fill has written yet.
void AddFillRows()
{
    QTest::addColumn<bool>("refill");
    QTest::newRow("start-up-fill") << false;
    QTest::newRow("refill") << true;
}

// Fills the list with `option` pressed, by the path the row names.
void FillBy(bool refill, int option, const SkillTable &table, ListMap &listMap, FakeWindow &window)
{
    window.pressOption(option);
    if (refill)
        RefreshList(table, listMap, window);
    else
        FillInitialList(table, listMap, window);
}

} // namespace

class TestBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initialFill();
    void refresh_data();
    void refresh();
    void refreshKeepsPanel();
    void recordZeroNeverListed();
    void idDiffersFromPosition_data();
    void idDiffersFromPosition();
    void fullCatalogue_data();
    void fullCatalogue();
    void showSkill_data();
    void showSkill();
    void limFollowsEachSkill_data();
    void limFollowsEachSkill();
    void recordOutsideTableShowsNothing();
    void startUpWithEmptyList();
};

// Start-up lists by category only: a record without a known school still shows.
void TestBrowser::initialFill()
{
    const SkillTable table = Catalogue(mixed);
    ListMap map{};
    FakeWindow window;
    FillInitialList(table, map, window);
    QCOMPARE(window.list, (QStringList{"念弾", "光線", "発勁", "無流派", "念弾"}));
    QCOMPARE(QList<int>(map.begin() + 1, map.begin() + 6), (QList<int>{1, 2, 4, 6, 7}));
    QVERIFY(!window.log.contains(QStringLiteral("list clear")));
}

void TestBrowser::refresh_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QList<bool>>("schools");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<int>>("ids");
    const QList<bool> all{true, true, true, true, true};
    QTest::newRow("attack-all-schools") << 0 << all << QStringList{"念弾", "光線", "発勁", "念弾"}
                                        << QList<int>{1, 2, 4, 7};
    QTest::newRow("attack-psychic-only") << 0 << QList<bool>{true, false, false, false, false}
                                         << QStringList{"念弾", "念弾"} << QList<int>{1, 7};
    QTest::newRow("defence-nature") << 1 << QList<bool>{false, false, true, false, false} << QStringList{"根の壁"}
                                    << QList<int>{3};
    QTest::newRow("no-school-pressed") << 0 << QList<bool>{false, false, false, false, false} << QStringList{}
                                       << QList<int>{};
    QTest::newRow("environment-faith") << 5 << all << QStringList{"聖域"} << QList<int>{5};
    QTest::newRow("special-none") << 4 << all << QStringList{} << QList<int>{};
}

void TestBrowser::refresh()
{
    QFETCH(int, option);
    QFETCH(QList<bool>, schools);
    QFETCH(QStringList, entries);
    QFETCH(QList<int>, ids);
    const SkillTable table = Catalogue(mixed);
    ListMap map{};
    FakeWindow window;
    FillInitialList(table, map, window);
    window.pressOption(option);
    for (int i = 0; i < schoolCount; ++i)
        window.check[i] = schools[i];
    window.log.clear();
    RefreshList(table, map, window);
    QCOMPARE(window.log.first(), QStringLiteral("list clear"));
    QCOMPARE(window.list, entries);
    QCOMPARE(QList<int>(map.begin() + 1, map.begin() + 1 + ids.size()), ids);
}

// Refilling touches neither the panel nor the skill to place, even when that skill drops out.
void TestBrowser::refreshKeepsPanel()
{
    EditorState state;
    state.skillTable = Catalogue(mixed);
    FakeWindow window;
    FillInitialList(state.skillTable, state.listMap, window);
    window.selected = 0;
    ListClick(state.skillTable, state.listMap, state.currentSkill, window);
    QCOMPARE(state.currentSkill, RecordIndex(1));
    window.log.clear();
    window.pressOption(1);
    RefreshList(state.skillTable, state.listMap, window);
    QCOMPARE(state.currentSkill, RecordIndex(1));
    for (const QString &line : window.log)
        QVERIFY2(line.startsWith(QStringLiteral("list")), qPrintable(line));
    QCOMPARE(window.label(1), QStringLiteral("念弾"));
    // The refill left nothing selected, so a list click now chooses nothing.
    window.pressOption(0);
    RefreshList(state.skillTable, state.listMap, window);
    ListClick(state.skillTable, state.listMap, state.currentSkill, window);
    QCOMPARE(state.currentSkill, RecordIndex(1));
    QCOMPARE(window.label(1), QStringLiteral("念弾"));
}

void TestBrowser::recordZeroNeverListed()
{
    SkillTable table = Catalogue({{"念動", "攻撃", "念弾"}});
    table[0].category = QStringLiteral("攻撃");
    table[0].kto = QStringLiteral("念動");
    ListMap map{};
    FakeWindow window;
    FillInitialList(table, map, window);
    QCOMPARE(window.list, QStringList{"念弾"});
    RefreshList(table, map, window);
    QCOMPARE(window.list, QStringList{"念弾"});
}

void TestBrowser::idDiffersFromPosition_data()
{
    AddFillRows();
}

// The list shows the record at its position, by name; choosing it shows the record its id names.
void TestBrowser::idDiffersFromPosition()
{
    QFETCH(bool, refill);
    EditorState state;
    state.skillTable = Catalogue({{"自然", "守備", "根の壁", 2}, {"自然", "消去", "枯らし"}});
    state.skillTable[2].cost = QStringLiteral("5");
    FakeWindow window;
    FillBy(refill, 1, state.skillTable, state.listMap, window);
    QCOMPARE(window.list, QStringList{"根の壁"});
    QCOMPARE(state.listMap[1], RecordIndex(2));
    window.selected = 0;
    ListClick(state.skillTable, state.listMap, state.currentSkill, window);
    QCOMPARE(state.currentSkill, RecordIndex(2));
    QCOMPARE(window.label(1), QStringLiteral("枯らし"));
    QCOMPARE(window.label(2), QStringLiteral("COST　5"));
}

void TestBrowser::fullCatalogue_data()
{
    AddFillRows();
}

// 500 attack skills after the filler: both fills list every one, the last included,
// and choosing the last entry shows the last record.
void TestBrowser::fullCatalogue()
{
    QFETCH(bool, refill);
    QList<Entry> entries;
    for (int i = 1; i <= lastRecordIndex; ++i)
        entries << Entry{QStringLiteral("念動"), QStringLiteral("攻撃"), QStringLiteral("技%1").arg(i)};
    EditorState state;
    state.skillTable = Catalogue(entries);
    FakeWindow window;
    FillBy(refill, 0, state.skillTable, state.listMap, window);
    QCOMPARE(window.list.size(), lastRecordIndex);
    QCOMPARE(window.list.first(), QStringLiteral("技1"));
    QCOMPARE(window.list.last(), QStringLiteral("技500"));
    window.selected = lastRecordIndex - 1;
    ListClick(state.skillTable, state.listMap, state.currentSkill, window);
    QCOMPARE(state.currentSkill, RecordIndex(lastRecordIndex));
    QCOMPARE(window.label(1), QStringLiteral("技500"));
}

void TestBrowser::showSkill_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("lim");
    QTest::addColumn<QString>("info2");
    QTest::addColumn<QString>("label3");
    QTest::addColumn<QString>("label4");
    QTest::addColumn<QString>("label6");
    QTest::addColumn<Colour>("band");
    QTest::newRow("attack-lim-zero") << "攻撃" << "0" << "二行目" << "STR　7" << "∞" << "一行目\r\n二行目"
                                     << Colour{255, 64, 64};
    QTest::newRow("defence-lim-one") << "守備" << "1" << "" << "DEF　7" << "1" << "一行目\r\n"
                                     << Colour{64, 64, 255};
    QTest::newRow("lim-one-as-written") << "消去" << "1.0" << "x" << "　　　7" << "1.0" << "一行目\r\nx"
                                        << Colour{224, 32, 255};
    QTest::newRow("lim-zero-fraction") << "状態" << "0.0" << "x" << "　　　7" << "∞" << "一行目\r\nx"
                                       << Colour{64, 255, 64};
    // Every lim but 0 shows as written: other numbers, numbers either side of 0 and
    // just inside 1, text and nothing at all.
    QTest::newRow("lim-two-as-written") << "特殊" << "2" << "x" << "　　　7" << "2" << "一行目\r\nx"
                                        << Colour{255, 255, 32};
    QTest::newRow("lim-negative-as-written") << "特殊" << "-1" << "x" << "　　　7" << "-1" << "一行目\r\nx"
                                             << Colour{255, 255, 32};
    QTest::newRow("lim-just-below-zero-as-written") << "特殊" << "-0.5" << "x" << "　　　7" << "-0.5"
                                                    << "一行目\r\nx" << Colour{255, 255, 32};
    QTest::newRow("lim-between-zero-and-one-as-written") << "特殊" << "0.5" << "x" << "　　　7" << "0.5"
                                                         << "一行目\r\nx" << Colour{255, 255, 32};
    QTest::newRow("lim-just-below-one-as-written") << "特殊" << "0.99" << "x" << "　　　7" << "0.99"
                                                   << "一行目\r\nx" << Colour{255, 255, 32};
    QTest::newRow("lim-not-number-as-written") << "環境" << "二度" << "x" << "　　　7" << "二度" << "一行目\r\nx"
                                               << Colour{96, 255, 255};
    QTest::newRow("lim-empty-as-written") << "環境" << "" << "x" << "　　　7" << "" << "一行目\r\nx"
                                          << Colour{96, 255, 255};
    QTest::newRow("dash-black-band") << "-" << "0" << "x" << "　　　7" << "∞" << "一行目\r\nx" << Colour{0, 0, 0};
    QTest::newRow("unlisted-black-band") << "攻撃 " << "0" << "x" << "　　　7" << "∞" << "一行目\r\nx"
                                         << Colour{0, 0, 0};
}

void TestBrowser::showSkill()
{
    QFETCH(QString, category);
    QFETCH(QString, lim);
    QFETCH(QString, info2);
    QFETCH(QString, label3);
    QFETCH(QString, label4);
    QFETCH(QString, label6);
    QFETCH(Colour, band);
    SkillTable table = MakeTable({});
    SkillRecord &r = table[9];
    r = SkillRecord{9, "風刃", "自然", category, "3", "7", lim, "遠", 0, "／軌道変更型", "一行目", info2};
    FakeWindow window;
    RecordIndex current = 0;
    ShowSkill(table, 9, current, window);
    QCOMPARE(window.label(1), QStringLiteral("風刃"));
    QCOMPARE(window.label(2), QStringLiteral("COST　3"));
    QCOMPARE(window.label(3), label3);
    QCOMPARE(window.label(4), label4);
    QCOMPARE(window.label(5), QStringLiteral("遠"));
    QCOMPARE(window.label(6), label6);
    QCOMPARE(window.label(7), QStringLiteral("／軌道変更型"));
    QCOMPARE(window.label(8), QStringLiteral("自然"));
    QCOMPARE(window.shape(1), band);
    QCOMPARE(current, RecordIndex(9));
}

// Label4 belongs to the skill on show, whatever the skill before it left there.
void TestBrowser::limFollowsEachSkill_data()
{
    QTest::addColumn<QString>("limBefore");
    QTest::addColumn<QString>("lim");
    QTest::addColumn<QString>("label4");
    QTest::newRow("two-after-infinite") << "0" << "2" << "2";
    QTest::newRow("two-after-one") << "1" << "2" << "2";
    QTest::newRow("text-after-one") << "1" << "なし" << "なし";
    QTest::newRow("empty-after-infinite") << "0" << "" << "";
    QTest::newRow("zero-after-three") << "3" << "0" << "∞";
}

void TestBrowser::limFollowsEachSkill()
{
    QFETCH(QString, limBefore);
    QFETCH(QString, lim);
    QFETCH(QString, label4);
    SkillTable table = MakeTable({{"攻撃", "a"}, {"攻撃", "b"}});
    table[1].lim = limBefore;
    table[2].lim = lim;
    FakeWindow window;
    RecordIndex current = 0;
    ShowSkill(table, 1, current, window);
    ShowSkill(table, 2, current, window);
    QCOMPARE(window.label(4), label4);
    QCOMPARE(current, RecordIndex(2));
}

// An index outside the table, which the loader makes impossible, shows nothing and
// keeps the current skill.
void TestBrowser::recordOutsideTableShowsNothing()
{
    const SkillTable table = MakeTable({{"攻撃", "a"}});
    FakeWindow window;
    RecordIndex current = 1;
    for (const RecordIndex outside : {RecordIndex(-1), RecordIndex(501), RecordIndex(-32768), RecordIndex(32767)})
        ShowSkill(table, outside, current, window);
    QCOMPARE(window.log, QStringList{});
    QCOMPARE(current, RecordIndex(1));
}

// Start-up with no attack skill in the catalogue shows record 0 and still colours the bands.
void TestBrowser::startUpWithEmptyList()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("skill.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Sjis(FillerLine() + SkillLine(1, "念動", "守備", "念の壁")));
    file.close();
    EditorState state;
    state.hoverSlot = 5;
    FakeWindow window;
    window.folder = dir.path();
    QVERIFY(!StartUp(state, window));
    QCOMPARE(state.hoverSlot, std::int16_t(0));
    QVERIFY(window.list.isEmpty());
    QCOMPARE(window.label(1), QStringLiteral("アジエル粒子"));
    QCOMPARE(state.currentSkill, RecordIndex(0));
    QCOMPARE(window.shape(1), (Colour{0, 0, 0}));
    QCOMPARE(window.shape(2), (Colour{32, 32, 32}));
    QCOMPARE(window.shape(3), (Colour{240, 240, 240}));
    QCOMPARE(window.dialogFolder, dir.path());
}

QTEST_GUILESS_MAIN(TestBrowser)
#include "tst_browser.moc"
