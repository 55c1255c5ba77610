// The deck against a fake window: placement, slot interaction, sort, deck files and commands.

#include "catalogue/field_reader.h"
#include "catalogue/skill_file.h"
#include "catalogue/vocabulary.h"
#include "deck/deck_commands.h"
#include "deck/deck_file.h"
#include "deck/placement.h"
#include "deck/slot_interaction.h"
#include "deck/sort.h"
#include "fake_window.h"
#include "required_checks.h"
#include "test_support.h"
#include "window/editor_state.h"
#include "window/start_up.h"

#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

namespace {

// 0 filler, then one record of each kind the rules tell apart, and the last record
// of the table.
SkillTable DeckCatalogue()
{
    SkillTable table = MakeTable({
        {"攻撃", "念弾"},        // 1
        {"攻撃", "光線"},        // 2
        {"守備", "根の壁"},      // 3
        {"消去", "闇消し"},      // 4
        {"状態", "金縛り"},      // 5
        {"特殊", "透視"},        // 6
        {"環境", "聖域"},        // 7
        {"", "無色"},            // 8: unlisted category
        {"-", "灰"},             // 9: "-" but not the filler
        {"攻撃", "光れ,弾けろ"}, // 10
        {"守備", "双子"},        // 11
        {"守備", "双子"},        // 12: same name, higher index
    });
    table[lastRecordIndex].id = lastRecordIndex;
    table[lastRecordIndex].category = QStringLiteral("環境");
    table[lastRecordIndex].name = QStringLiteral("終の技");
    return table;
}

// The first record past DeckCatalogue's, free for a row to name.
constexpr int sharer = 13;

Deck MakeDeck(const QList<int> &front)
{
    Deck deck{};
    for (int k = 0; k < front.size(); ++k)
        deck[k] = static_cast<RecordIndex>(front[k]);
    return deck;
}

QList<int> Values(const Deck &deck)
{
    return QList<int>(deck.begin(), deck.end());
}

QList<int> Padded(QList<int> front)
{
    while (front.size() < slotCount)
        front << 0;
    return front;
}

// Each slot's caption and colour must follow the record it holds.
void CheckSlotsShow(const Deck &deck, const SkillTable &table, const FakeWindow::Slots &shown)
{
    for (int k = 0; k < slotCount; ++k) {
        const SkillRecord &r = table[deck[k]];
        QCOMPARE(shown[k].caption, r.name);
        QCOMPARE(shown[k].back, SlotColour(r.category).colour);
    }
}

void CheckSlotsShow(const Deck &deck, const SkillTable &table, const FakeWindow &window)
{
    CheckSlotsShow(deck, table, window.slotState);
}

// Paints the slots as they stand after placing each record of the deck.
void ShowDeck(const Deck &deck, const SkillTable &table, FakeWindow &window)
{
    for (int k = 0; k < slotCount; ++k) {
        const SkillRecord &r = table[deck[k]];
        window.slotState[k].caption = r.name;
        window.slotState[k].back = SlotColour(r.category).colour;
    }
}

} // namespace

class TestDeck : public QObject
{
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void placementOutsideDeck();
    void clearShowsRecordZero();
    void highlightFollowsPointer();
    void pressPlacesCurrentSkill();
    void doubleClickAfterPressEmpties();
    void sort_data();
    void sort();
    void sortTwiceSameAsOnce_data();
    void sortTwiceSameAsOnce();
    void sortOverflowKeepsThirty();
    void writeBytes_data();
    void writeBytes();
    void writeForms_data();
    void writeForms();
    void saveOfSplitRunLoadsBack();
    void saveOfSharedName_data();
    void saveOfSharedName();
    void writeThenReadGivesSortedDeck();
    void writeRefusesUnencodableName_data();
    void writeRefusesUnencodableName();
    void catalogueNamesRoundTrip_data();
    void catalogueNamesRoundTrip();
    void readDeck_data();
    void readDeck();
    void loadCommand_data();
    void loadCommand();
    void saveCommand_data();
    void saveCommand();
    void saveFailureKeepsOldFile();
    void saveNeverWritesCatalogue_data();
    void saveNeverWritesCatalogue();
};

void TestDeck::placement_data()
{
    QTest::addColumn<QList<int>>("deckBefore");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("expectedInSlot");
    QTest::addColumn<int>("expectedQ");
    QTest::newRow("empty-slot-takes-record") << QList<int>{} << 3 << 1 << 1 << 1;
    QTest::newRow("replaces-other-record") << QList<int>{2} << 0 << 1 << 1 << 1;
    QTest::newRow("third-copy-placed") << QList<int>{1, 1} << 5 << 1 << 1 << 1;
    QTest::newRow("second-copy-replaced-same") << QList<int>{1, 1} << 0 << 1 << 1 << 1;
    QTest::newRow("fourth-copy-refused") << QList<int>{1, 1, 1} << 5 << 1 << 0 << 1;
    QTest::newRow("third-copy-own-slot-refused") << QList<int>{1, 1, 1} << 0 << 1 << 1 << 1;
    QTest::newRow("filler-never-refused") << QList<int>{} << 7 << 0 << 0 << 0;
    QTest::newRow("unlisted-becomes-zero") << QList<int>{2} << 0 << 8 << 0 << 0;
    QTest::newRow("dash-record-as-itself") << QList<int>{} << 4 << 9 << 9 << 9;
    QTest::newRow("dash-record-fourth-refused") << QList<int>{9, 9, 9} << 4 << 9 << 0 << 9;
    QTest::newRow("last-record-placed") << QList<int>{} << 29 << lastRecordIndex << lastRecordIndex
                                        << lastRecordIndex;
}

// Every slot shows what it holds before and after; a refused placement changes
// nothing, a placed one shows its record's name and colour.
void TestDeck::placement()
{
    QFETCH(QList<int>, deckBefore);
    QFETCH(int, slot);
    QFETCH(int, record);
    QFETCH(int, expectedInSlot);
    QFETCH(int, expectedQ);
    const SkillTable table = DeckCatalogue();
    Deck deck = MakeDeck(deckBefore);
    const Deck before = deck;
    FakeWindow window;
    ShowDeck(deck, table, window);
    RecordIndex q = static_cast<RecordIndex>(record);
    QVERIFY(PlaceSkill(deck, table, window, slot, q));
    QCOMPARE(int(deck[slot]), expectedInSlot);
    QCOMPARE(int(q), expectedQ);
    for (int k = 0; k < slotCount; ++k) {
        if (k != slot)
            QCOMPARE(deck[k], before[k]);
    }
    CheckSlotsShow(deck, table, window);
}

// A placement that would land outside the deck fails; a refusal never does. A record
// index outside the table, which the loader makes impossible, fails too, into a slot
// of the deck as well, and changes nothing, not even the caller's variable.
void TestDeck::placementOutsideDeck()
{
    const SkillTable table = DeckCatalogue();
    Deck deck = MakeDeck({1, 1, 1});
    const Deck before = deck;
    FakeWindow window;
    RecordIndex q = 2;
    QVERIFY(!PlaceSkill(deck, table, window, 30, q));
    QVERIFY(!PlaceSkill(deck, table, window, -1, q));
    RecordIndex refused = 1;
    QVERIFY(PlaceSkill(deck, table, window, 30, refused));
    for (const RecordIndex outside : {RecordIndex(-1), RecordIndex(501), RecordIndex(-32768), RecordIndex(32767)}) {
        RecordIndex record = outside;
        QVERIFY(!PlaceSkill(deck, table, window, 3, record));
        QCOMPARE(record, outside);
    }
    QCOMPARE(deck, before);
    QVERIFY(window.log.isEmpty());
}

void TestDeck::clearShowsRecordZero()
{
    SkillTable table = DeckCatalogue();
    table[0].name = QStringLiteral("空き");
    Deck deck = MakeDeck({1, 2, 3, 9});
    FakeWindow window;
    ClearDeck(deck, table, window);
    QCOMPARE(Values(deck), Padded({}));
    CheckSlotsShow(deck, table, window);
    QCOMPARE(window.slotState[29].caption, QStringLiteral("空き"));
}

void TestDeck::highlightFollowsPointer()
{
    FakeWindow window;
    std::int16_t hover = 0;
    const QList<int> path{0, 5, 5, 17, 29, 0, 12};
    for (int k : path) {
        MoveHighlight(hover, window, k);
        QCOMPARE(int(hover), k);
        for (int j = 0; j < slotCount; ++j) {
            const Rect normal = layout::slot(j);
            const Rect expected = j == k ? Rect{normal.left - 1, normal.top - 1, 153, 17} : normal;
            QCOMPARE(window.slotState[j].rect, expected);
            QCOMPARE(window.slotState[j].border, j == k);
        }
    }
    window.log.clear();
    MoveHighlight(hover, window, 12);
    QVERIFY(window.log.isEmpty());
}

// A press passes currentSkill itself, so a record of unlisted category resets it to 0.
void TestDeck::pressPlacesCurrentSkill()
{
    EditorState state;
    state.skillTable = DeckCatalogue();
    FakeWindow window;
    state.currentSkill = 3;
    SlotButtonDown(state.deck, state.skillTable, state.currentSkill, window, 4);
    QCOMPARE(int(state.deck[4]), 3);
    state.currentSkill = 8;
    SlotButtonDown(state.deck, state.skillTable, state.currentSkill, window, 5);
    QCOMPARE(int(state.deck[5]), 0);
    QCOMPARE(int(state.currentSkill), 0);
    SlotButtonDown(state.deck, state.skillTable, state.currentSkill, window, 4);
    QCOMPARE(int(state.deck[4]), 0);
    CheckSlotsShow(state.deck, state.skillTable, window);
}

void TestDeck::doubleClickAfterPressEmpties()
{
    EditorState state;
    state.skillTable = DeckCatalogue();
    state.currentSkill = 1;
    FakeWindow window;
    SlotButtonDown(state.deck, state.skillTable, state.currentSkill, window, 9);
    QCOMPARE(int(state.deck[9]), 1);
    SlotDoubleClick(state.deck, state.skillTable, window, 9);
    QCOMPARE(int(state.deck[9]), 0);
    QCOMPARE(int(state.currentSkill), 1);
    CheckSlotsShow(state.deck, state.skillTable, window);
}

void TestDeck::sort_data()
{
    QTest::addColumn<QList<int>>("deck");
    QTest::addColumn<QList<int>>("sorted");
    QTest::newRow("all-empty-unchanged") << QList<int>{} << QList<int>{};
    // Records 12 and 5 as attacks, 3 as defence, in their own catalogue below.
    QTest::newRow("attack-then-defence") << QList<int>{12, 5, 12, 3} << QList<int>{5, 12, 12, 3};
    QTest::newRow("category-order") << QList<int>{10, 7, 0, 6, 5, 4, 3, 8, 2, 1} << QList<int>{1, 2, 5, 3, 4, 6, 7, 8, 10};
    QTest::newRow("dash-record-dropped") << QList<int>{9, 1, 9} << QList<int>{1};
    QTest::newRow("full-deck") << QList<int>{3, 3, 3, 1, 1, 1, 2, 2, 2, 4, 4, 4, 5, 5, 5,
                                             6, 6, 6, 7, 7, 7, 8, 8, 8, 12, 12, 12, 10, 10, 10}
                               << QList<int>{1, 1, 1, 2, 2, 2, 5, 5, 5, 12, 12, 12, 3, 3, 3,
                                             4, 4, 4, 6, 6, 6, 7, 7, 7, 8, 8, 8, 10, 10, 10};
}

void TestDeck::sort()
{
    QFETCH(QList<int>, deck);
    QFETCH(QList<int>, sorted);
    // Categories by index: attack 1 2 5 12, defence 3 4, erase 6, status 7, special 8, environment 10, "-" 9.
    SkillTable table = MakeTable({{"攻撃", "a1"}, {"攻撃", "a2"}, {"守備", "d3"}, {"守備", "d4"}, {"攻撃", "a5"},
                                  {"消去", "e6"}, {"状態", "s7"}, {"特殊", "x8"}, {"-", "dash9"}, {"環境", "v10"},
                                  {"", "u11"}, {"攻撃", "a12"}});
    Deck d = MakeDeck(deck);
    FakeWindow window;
    QVERIFY(SortDeck(d, table, window));
    QCOMPARE(Values(d), Padded(sorted));
    CheckSlotsShow(d, table, window);
}

void TestDeck::sortTwiceSameAsOnce_data()
{
    QTest::addColumn<QList<int>>("deck");
    QTest::newRow("mixed") << QList<int>{7, 1, 0, 3, 1, 9, 12, 11, 5, 0, 4};
    QTest::newRow("twins") << QList<int>{12, 11, 12, 11, 11};
    QTest::newRow("ends-full") << QList<int>{2, 2, 2, 1, 1, 1, 3, 3, 3, 4, 4, 4, 5, 5, 5,
                                             6, 6, 6, 7, 7, 7, 10, 10, 10, 11, 11, 11, 12, 12, 12};
}

void TestDeck::sortTwiceSameAsOnce()
{
    QFETCH(QList<int>, deck);
    const SkillTable table = DeckCatalogue();
    Deck d = MakeDeck(deck);
    FakeWindow window;
    QVERIFY(SortDeck(d, table, window));
    const Deck once = d;
    QVERIFY(SortDeck(d, table, window));
    QCOMPARE(d, once);
}

// A record named like the filler but of a real category is taken by two passes.
void TestDeck::sortOverflowKeepsThirty()
{
    SkillTable table = DeckCatalogue();
    table[1].name = fillerName;
    Deck deck = MakeDeck({1, 1});
    FakeWindow window;
    EditorState state;
    state.skillTable = table;
    state.deck = deck;
    SortCommand(state.deck, state.skillTable, window);
    // Two attacks, then the filler pass puts 28 empty entries into slots 2 to 29,
    // and the two attacks, taken again, have no slot left.
    QCOMPARE(Values(state.deck), Padded({1, 1}));
    CheckSlotsShow(state.deck, table, window);
    QVERIFY(!SortDeck(deck, table, window));
}

void TestDeck::writeBytes_data()
{
    QTest::addColumn<QList<int>>("deck");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty-deck-one-line") << QList<int>{} << "アジエル粒子 *30\r\n";
    QTest::newRow("groups-and-singles") << QList<int>{1, 1, 2, 3, 3, 3} << "念弾 *2\r\n光線\r\n根の壁 *3\r\nアジエル粒子 *24\r\n";
    QTest::newRow("runs-apart-written-apart") << QList<int>{1, 2, 1} << "念弾\r\n光線\r\n念弾\r\nアジエル粒子 *27\r\n";
    QTest::newRow("comma-name-quoted") << QList<int>{10} << "\"光れ,弾けろ\"\r\nアジエル粒子 *29\r\n";
    QTest::newRow("full-no-filler") << QList<int>{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5,
                                                  6, 6, 6, 7, 7, 7, 9, 9, 9, 10, 10, 10, 12, 12, 12}
                                    << "念弾 *3\r\n光線 *3\r\n根の壁 *3\r\n闇消し *3\r\n金縛り *3\r\n透視 *3\r\n聖域 *3\r\n"
                                       "灰 *3\r\n\"光れ,弾けろ *3\"\r\n双子 *3\r\n";
}

void TestDeck::writeBytes()
{
    QFETCH(QList<int>, deck);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.txt"));
    QVERIFY(WriteDeckFile(path, MakeDeck(deck), DeckCatalogue()));
    QCOMPARE(ReadAll(path), Sjis(text));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"deck.txt"});
}

// Each kind of name in the form that reads back as itself: as it is where that
// works, else in double quotes; refused where no form does, and then the old file
// stays as it was. Record 1 (an attack) holds the name in `count` slots.
void TestDeck::writeForms_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("line"); // empty: the save is refused
    const QByteArray refused;
    QTest::newRow("plain") << "Ab" << 1 << QByteArray("Ab\r\n");
    QTest::newRow("plain-with-count") << "Ab" << 3 << QByteArray("Ab *3\r\n");
    QTest::newRow("sample-comma-name") << "光れ,そして弾けろ" << 3
                                       << QByteArray("\"\x8c\xf5\x82\xea,\x82\xbb\x82\xb5\x82\xc4\x92\x65\x82\xaf\x82\xeb *3\"\r\n");
    QTest::newRow("comma") << "A,B" << 1 << QByteArray("\"A,B\"\r\n");
    QTest::newRow("leading-blank") << " A" << 1 << QByteArray("\" A\"\r\n");
    QTest::newRow("leading-tab-with-count") << "\tA" << 2 << QByteArray("\"\tA *2\"\r\n");
    QTest::newRow("trailing-blank") << "A " << 1 << QByteArray("\"A \"\r\n");
    // The count stands after the blank, so the plain line keeps it.
    QTest::newRow("trailing-blank-with-count") << "A " << 2 << QByteArray("A  *2\r\n");
    QTest::newRow("trailing-tab-with-count") << "A\t" << 3 << QByteArray("A\t *3\r\n");
    QTest::newRow("blanks-only") << "  " << 1 << QByteArray("\"  \"\r\n");
    QTest::newRow("empty-name") << "" << 1 << QByteArray("\r\n");
    QTest::newRow("empty-name-with-count") << "" << 2 << QByteArray("\" *2\"\r\n");
    QTest::newRow("middle-quote") << "A\"B" << 2 << QByteArray("A\"B *2\r\n");
    QTest::newRow("trailing-quote") << "AB\"" << 1 << QByteArray("AB\"\r\n");
    QTest::newRow("trailing-asterisk-with-count") << "A*" << 2 << QByteArray("A* *2\r\n");
    // A lone lead byte from skill.txt goes back as itself, inside the quotes.
    QTest::newRow("escaped-byte-and-comma") << QString(QChar(0xDC82)) + "," << 1 << QByteArray("\"\x82,\"\r\n");
    QTest::newRow("longest-name") << QString(maxFieldLength, u'x') << 1 << QByteArray(maxFieldLength, 'x') + "\r\n";
    QTest::newRow("count-mark-inside") << "A *B" << 1 << refused;
    QTest::newRow("count-mark-inside-with-count") << "A *B" << 2 << refused;
    QTest::newRow("count-mark-and-number") << "A *2" << 1 << refused;
    QTest::newRow("count-mark-alone") << " *" << 1 << refused;
    QTest::newRow("leading-quote") << "\"A" << 1 << refused;
    QTest::newRow("quoted-name") << "\"A\"" << 2 << refused;
    QTest::newRow("comma-and-quote") << "A,\"B" << 1 << refused;
    QTest::newRow("leading-blank-and-quote") << " A\"" << 1 << refused;
    QTest::newRow("line-break") << "A\rB" << 1 << refused;
    QTest::newRow("longest-name-with-count") << QString(maxFieldLength, u'x') << 2 << refused;
}

void TestDeck::writeForms()
{
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(QByteArray, line);
    const QByteArray old = "old\r\n";
    // アジエル粒子 in CP932, the name of every empty slot.
    const QByteArray filler = "\x83\x41\x83\x57\x83\x47\x83\x8b\x97\xb1\x8e\x71";
    SkillTable table = DeckCatalogue();
    table[1].name = name;
    // Every record past the catalogue has a name of its own here, so that record 1
    // is the only one with an empty name too.
    for (int i = 13; i <= lastRecordIndex; ++i)
        table[i].name = QStringLiteral("未使用%1").arg(i);
    QList<int> front;
    for (int i = 0; i < count; ++i)
        front << 1;
    const Deck deck = MakeDeck(front);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.txt"));
    QVERIFY(WriteAll(path, old));
    QCOMPARE(WriteDeckFile(path, deck, table), !line.isEmpty());
    if (line.isEmpty()) {
        QCOMPARE(ReadAll(path), old);
        return;
    }
    QCOMPARE(ReadAll(path), line + filler + " *" + QByteArray::number(slotCount - count) + "\r\n");
    Deck back = MakeDeck({2, 2});
    FakeWindow window;
    QVERIFY(ReadDeckFile(path, back, table, window));
    QCOMPARE(Values(back), Values(deck));
}

// Where record 0 is not the filler, a skill of a category named like the filler is
// placed by its category's pass and again by the filler pass, apart. The save keeps
// both where they are, so the file loads as the deck it was saved from.
void TestDeck::saveOfSplitRunLoadsBack()
{
    EditorState state;
    state.skillTable = DeckCatalogue();
    state.skillTable[0].name = QStringLiteral("空き");
    state.skillTable[1].name = fillerName;
    state.deck = MakeDeck({2, 1});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.txt"));
    FakeWindow window;
    window.saveAnswer = path;
    SaveCommand(state.deck, state.skillTable, window);
    QCOMPARE(window.messages, QStringList{});
    QCOMPARE(Values(state.deck), Padded({1, 2, 1}));
    QCOMPARE(ReadAll(path), Sjis("アジエル粒子\r\n光線\r\nアジエル粒子\r\n空き *27\r\n"));
    window.openAnswer = path;
    LoadCommand(state.deck, state.skillTable, window);
    QCOMPARE(window.messages, QStringList{});
    QCOMPARE(Values(state.deck), Padded({1, 2, 1}));
}

// A name stands for the last record that bears it, so a deck holding an earlier
// record of a shared name would load as another deck: that save is refused before a
// byte is written, in every form a line can take. A deck holding only the record the
// name brings back saves as it always did. Records 11 and 12 share 双子; `sharer`, a
// record past the catalogue, takes the name of record `namedLike` in `category`.
void TestDeck::saveOfSharedName_data()
{
    QTest::addColumn<QList<int>>("deck");
    QTest::addColumn<int>("namedLike"); // -1: no further record shares a name
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("text"); // empty: refused
    const QString refused;
    QTest::newRow("earlier-twin-refused") << QList<int>{11} << -1 << "" << refused;
    QTest::newRow("both-twins-refused") << QList<int>{11, 11, 11, 12, 12, 12} << -1 << "" << refused;
    QTest::newRow("later-twin-saves") << QList<int>{12, 12} << -1 << "" << "双子 *2\r\nアジエル粒子 *28\r\n";
    QTest::newRow("twins-not-placed-save") << QList<int>{1} << -1 << "" << "念弾\r\nアジエル粒子 *29\r\n";
    QTest::newRow("quoted-name-shared-refused") << QList<int>{10, 10} << 10 << "攻撃" << refused;
    QTest::newRow("quoted-later-saves") << QList<int>{sharer} << 10 << "攻撃" << "\"光れ,弾けろ\"\r\nアジエル粒子 *29\r\n";
    // Empty slots are written by record 0's name: a later skill of that name would fill them.
    QTest::newRow("filler-name-of-skill-refused") << QList<int>{} << 0 << "攻撃" << refused;
    // An unlisted record of that name places as an empty slot, so the deck comes back.
    QTest::newRow("filler-name-of-unlisted-saves") << QList<int>{} << 0 << "" << "アジエル粒子 *30\r\n";
}

void TestDeck::saveOfSharedName()
{
    QFETCH(QList<int>, deck);
    QFETCH(int, namedLike);
    QFETCH(QString, category);
    QFETCH(QString, text);
    EditorState state;
    state.skillTable = DeckCatalogue();
    if (namedLike >= 0) {
        state.skillTable[sharer].name = state.skillTable[namedLike].name;
        state.skillTable[sharer].category = category;
    }
    state.deck = MakeDeck(deck);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.txt"));
    const QByteArray old = "old\r\n";
    QVERIFY(WriteAll(path, old));
    FakeWindow window;
    window.saveAnswer = path;
    window.yesAnswer = true;
    SaveCommand(state.deck, state.skillTable, window);
    if (text.isEmpty()) {
        QCOMPARE(window.messages, (QStringList{"上書きしますか？", "保存エラー"}));
        QCOMPARE(ReadAll(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"deck.txt"});
        return;
    }
    QCOMPARE(window.messages, QStringList{"上書きしますか？"});
    QCOMPARE(ReadAll(path), Sjis(text));
    const Deck saved = state.deck;
    window.openAnswer = path;
    LoadCommand(state.deck, state.skillTable, window);
    QCOMPARE(window.messages, QStringList{"上書きしますか？"});
    QCOMPARE(state.deck, saved);
}

void TestDeck::writeThenReadGivesSortedDeck()
{
    const SkillTable table = MakeTable({{"攻撃", "念弾"}, {"守備", "根の壁"}, {"状態", "①の呪"}, {"特殊", "髙見"},
                                        {"環境", "ｶﾅ"}, {"消去", "消し"}});
    Deck deck = MakeDeck({3, 0, 1, 6, 1, 2, 5, 5, 4, 3, 3});
    FakeWindow window;
    QVERIFY(SortDeck(deck, table, window));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.txt"));
    QVERIFY(WriteDeckFile(path, deck, table));
    Deck back = MakeDeck({2, 2});
    FakeWindow other;
    QVERIFY(ReadDeckFile(path, back, table, other));
    QCOMPARE(back, deck);
    CheckSlotsShow(back, table, other);
}

// A name with no CP932 form fails the save instead of writing something else. No
// skill.txt gives one: these characters come only from outside a CP932 file.
void TestDeck::writeRefusesUnencodableName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("replacement-character") << QStringLiteral("壊れ") + QChar(0xFFFD);
    QTest::newRow("outside-the-bmp") << QStringLiteral("笑\U0001F600");
    QTest::newRow("escape-of-no-lead-byte") << QStringLiteral("壊れ") + QChar(0xDCB1);
    QTest::newRow("escape-pairing-with-next") << QString(QChar(0xDC81)) + QStringLiteral("A");
}

void TestDeck::writeRefusesUnencodableName()
{
    QFETCH(QString, name);
    SkillTable table = DeckCatalogue();
    table[1].name = name;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.txt"));
    QVERIFY(!WriteDeckFile(path, MakeDeck({1}), table));
    QVERIFY(!QFile::exists(path));
}

// A name holding bytes that are no CP932 text, or that Windows alone decodes, goes
// into the deck file as the very bytes skill.txt holds (in the form Windows writes
// where a character has two), and loading the file places the same records. Record 0
// is written for every empty slot, so a save needs its name too.
void TestDeck::catalogueNamesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("name");    // the name's bytes in skill.txt
    QTest::addColumn<QByteArray>("written"); // and in the deck file
    QTest::addColumn<int>("record");         // the record that has the name
    const auto row = [](const char *tag, const QByteArray &name, int record = 1) {
        QTest::newRow(tag) << name << name << record;
    };
    row("windows-0x80", "\x94\x4F\x80");
    row("windows-0xa0", "\xA0\x94\x4F");
    row("windows-0xfd-0xfe-0xff", "X\xFD\xFE\xFF");
    row("lead-then-blank", "\x94\x4F\x82 \x92\x65");
    row("lone-lead-at-end", "\x94\x4F\x94");
    row("unassigned-pair", "\x85\x40\x92\x65");
    row("unassigned-pair-high-trail", "\x85\x80\x92\x65");
    row("lead-before-pair", "\x85\x82\xA0");
    row("lead-before-nec-selected-kanji", "\xEE\xED\x40");
    row("filler-with-lone-lead", "\x83\x41\x81", 0);
    row("filler-with-windows-bytes", "\x80\xA0\xFF", 0);
    // The one change: a character with two forms takes the one Windows writes.
    QTest::newRow("nec-selected-kanji-rewritten") << QByteArray("\xED\x40\x85") << QByteArray("\xFA\x5C\x85") << 1;
}

void TestDeck::catalogueNamesRoundTrip()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, written);
    QFETCH(int, record);
    const QByteArray fillerBytes = record == 0 ? name : Sjis(fillerName);
    const QByteArray firstBytes = record == 0 ? Sjis(QStringLiteral("光線")) : name;
    QByteArray file = QByteArray("0,-,-,") + fillerBytes + Sjis(",-,-,0,-,0,,空き,\r\n");
    file += Sjis(QStringLiteral("1,念動,攻撃,")) + firstBytes + Sjis(",2,3,0,近,0,,一行目,二行目\r\n");
    file += Sjis(SkillLine(2, "光学", "攻撃", "念弾"));
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    SkillTable table;
    const auto error = LoadSkillTable(buffer, table);
    QVERIFY2(!error, error ? qPrintable(error->message()) : "");
    QCOMPARE(table[record].name, cp932::decode(name));

    const Deck deck = MakeDeck({1, 1, 2});
    QByteArray expected = (record == 0 ? firstBytes : written) + " *2\r\n" + Sjis("念弾\r\n");
    expected += (record == 0 ? written : fillerBytes) + " *27\r\n";
    QByteArray bytes;
    QVERIFY(DeckFileBytes(deck, table, bytes));
    QCOMPARE(bytes.toHex(' '), expected.toHex(' '));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.txt"));
    QVERIFY(WriteDeckFile(path, deck, table));
    QCOMPARE(ReadAll(path).toHex(' '), expected.toHex(' '));
    Deck back = MakeDeck({2});
    FakeWindow window;
    QVERIFY(ReadDeckFile(path, back, table, window));
    QCOMPARE(Values(back), Values(deck));
    CheckSlotsShow(back, table, window);
}

void TestDeck::readDeck_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<int>>("deck");
    const auto row = [](const char *name, const QString &text, bool ok, const QList<int> &deck) {
        QTest::newRow(name) << Sjis(text) << ok << deck;
    };
    row("empty-file", "", true, {});
    row("names-and-counts", "念弾 *2\r\n光線\r\n根の壁 *3\r\nアジエル粒子 *24\r\n", true, {1, 1, 2, 3, 3, 3});
    row("no-final-line-end", "念弾\r\n光線", true, {1, 2});
    row("lf-line-ends", "念弾\n光線\n", true, {1, 2});
    row("unknown-name-leaves-empty", "念弾\r\n謎の技 *2\r\n光線\r\n", true, {1, 0, 0, 2});
    row("unknown-first-name", "謎の技\r\n光線\r\n", true, {0, 2});
    row("last-of-same-name-wins", "双子\r\n", true, {12});
    row("last-record-by-name", "念弾\r\n終の技\r\n", true, {1, lastRecordIndex});
    row("fourth-copy-refused-slot-moves", "念弾 *4\r\n光線\r\n", true, {1, 1, 1, 0, 2});
    row("count-with-blanks-and-sign", "念弾 * +2 \r\n光線", true, {1, 1, 2});
    row("count-zero-places-nothing", "念弾 *0\r\n光線\r\n", true, {2});
    row("negative-count-places-nothing", "念弾 *-3\r\n光線\r\n", true, {2});
    row("unlisted-record-placed-as-zero", "無色\r\n光線\r\n", true, {0, 2});
    row("empty-line-empty-name", "念弾\r\n\r\n光線\r\n", true, {1, 0, 2});
    row("quoted-name-with-comma", "\"光れ,弾けろ\"\r\n", true, {10});
    row("quoted-entry-with-count", "\"光れ,弾けろ *2\"\r\n念弾\r\n", true, {10, 10, 1});
    row("quoted-entry-blanks-around", "  \"光れ,弾けろ *2\"  \r\n", true, {10, 10});
    // The end of the input ends a field, as a line end does: a last line of blanks is
    // one more entry, the empty name, which names an empty record past the catalogue.
    row("last-line-blanks", "念弾\r\n  ", true, {1, 0});
    row("last-line-tab", "念弾\r\n\t", true, {1, 0});
    row("only-blanks", "   ", true, {0});
    row("blanks-fill-last-slot", "アジエル粒子 *29\r\n ", true, {});
    row("comma-splits-entries", "念弾,光線\r\n", true, {1, 2});
    row("blank-before-name-skipped", "  念弾\r\n", true, {1});
    row("exactly-thirty", "アジエル粒子 *29\r\n念弾\r\n", true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    row("count-missing", "念弾 *\r\n", false, {});
    row("count-not-number", "念弾 *x\r\n", false, {});
    row("count-fraction", "念弾 *1.5\r\n", false, {});
    row("count-out-of-range", "念弾 *40000\r\n", false, {});
    row("name-holding-mark-cut", "念弾 *2 *3\r\n", false, {});
    row("thirty-one-entries", "アジエル粒子 *30\r\n念弾\r\n", false, {});
    row("blanks-past-last-slot", "アジエル粒子 *30\r\n  ", false, {});
    row("thirty-one-by-count", "アジエル粒子 *31\r\n", false, {});
    QString distinct;
    for (const char *name : {"念弾", "光線", "根の壁", "闇消し", "金縛り", "透視", "聖域", "灰", "双子"})
        distinct += QString::fromUtf8(name) + QStringLiteral("\r\n");
    for (int i = 0; i < 22; ++i)
        distinct += fillerName + QStringLiteral("\r\n");
    row("thirty-one-lines", distinct, false, {});
    row("text-after-quote", "\"念弾\"x\r\n", false, {});
    QTest::newRow("entry-too-long") << QByteArray(maxFieldLength + 1, 'x') << false << QList<int>{};
    // Refused copies still move the slot counter, which must stay within 16 bits:
    // 32767 placements in all are the most a file may ask for.
    QTest::newRow("refusals-past-counter") << Sjis("念弾 *32767\r\n念弾 *32767\r\n") << false << QList<int>{};
    QTest::newRow("counter-at-limit") << Sjis("念弾 *32767\r\n") << true << QList<int>{1, 1, 1};
    QTest::newRow("counter-one-past-limit") << Sjis("念弾 *32767\r\n念弾\r\n") << false << QList<int>{};
    QTest::newRow("count-one-past-16-bits") << Sjis("念弾 *32768\r\n") << false << QList<int>{};
}

void TestDeck::readDeck()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, ok);
    QFETCH(QList<int>, deck);
    const SkillTable table = DeckCatalogue();
    Deck d = MakeDeck({7, 7, 7, 6});
    FakeWindow window;
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(ReadDeckFile(buffer, d, table, window), ok);
    if (ok) {
        QCOMPARE(Values(d), Padded(deck));
        CheckSlotsShow(d, table, window);
    }
}

void TestDeck::loadCommand_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no file at all
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QList<int>>("deck");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QList<int>>("behindMessage"); // the deck shown while the error is up
    const QList<int> untouched{7, 7, 7};
    const QList<int> none;
    QTest::newRow("loads") << Sjis("念弾 *2\r\n") << false << QList<int>{1, 1} << QStringList{} << none;
    QTest::newRow("cancel-untouched") << Sjis("念弾\r\n") << true << untouched << QStringList{} << none;
    // The deck is emptied before the file is opened.
    QTest::newRow("missing-file-error") << QByteArray() << false << QList<int>{} << QStringList{"読み込みエラー"}
                                        << QList<int>{};
    QTest::newRow("blank-last-line-no-message") << Sjis("念弾 *2\r\n光線\r\n  ") << false << QList<int>{1, 1, 2}
                                                << QStringList{} << none;
    // The message shows over what was loaded up to the fault; then the deck is emptied.
    QTest::newRow("bad-count-error-empty-deck") << Sjis("念弾 *2\r\n光線 *x\r\n") << false << QList<int>{}
                                                << QStringList{"読み込みエラー"} << QList<int>{1, 1};
}

void TestDeck::loadCommand()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, cancel);
    QFETCH(QList<int>, deck);
    QFETCH(QStringList, messages);
    QFETCH(QList<int>, behindMessage);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.txt"));
    if (!file.isEmpty())
        QVERIFY(WriteAll(path, file));
    EditorState state;
    state.skillTable = DeckCatalogue();
    state.deck = MakeDeck({7, 7, 7});
    FakeWindow window;
    ShowDeck(state.deck, state.skillTable, window);
    window.openAnswer = cancel ? QString() : path;
    LoadCommand(state.deck, state.skillTable, window);
    QCOMPARE(Values(state.deck), Padded(deck));
    CheckSlotsShow(state.deck, state.skillTable, window);
    QCOMPARE(window.messages, messages);
    if (!messages.isEmpty())
        CheckSlotsShow(MakeDeck(behindMessage), state.skillTable, window.slotsBehindMessages.first());
}

void TestDeck::saveCommand_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("dialog"); // 0 cancel, 1 empty name, 2 the path
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("sorted");
    QTest::newRow("new-file-no-question") << false << 2 << true << false << true << true;
    QTest::newRow("existing-yes-overwrites") << true << 2 << true << true << true << true;
    QTest::newRow("existing-no-untouched") << true << 2 << false << true << false << false;
    QTest::newRow("cancel-nothing") << true << 0 << true << false << false << false;
    QTest::newRow("empty-name-nothing") << false << 1 << true << false << false << false;
}

void TestDeck::saveCommand()
{
    QFETCH(bool, exists);
    QFETCH(int, dialog);
    QFETCH(bool, yes);
    QFETCH(bool, asked);
    QFETCH(bool, written);
    QFETCH(bool, sorted);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deck.txt"));
    const QByteArray old = "old\r\n";
    if (exists)
        QVERIFY(WriteAll(path, old));
    EditorState state;
    state.skillTable = DeckCatalogue();
    const Deck unsorted = MakeDeck({3, 0, 1});
    state.deck = unsorted;
    FakeWindow window;
    window.saveAnswer = dialog == 0 ? std::nullopt : std::optional<QString>(dialog == 1 ? QString() : path);
    window.yesAnswer = yes;
    SaveCommand(state.deck, state.skillTable, window);
    QCOMPARE(window.messages, asked ? QStringList{"上書きしますか？"} : QStringList{});
    QCOMPARE(Values(state.deck), sorted ? Padded({1, 3}) : Values(unsorted));
    if (written)
        QCOMPARE(ReadAll(path), Sjis("念弾\r\n根の壁\r\nアジエル粒子 *28\r\n"));
    else if (exists)
        QCOMPARE(ReadAll(path), old);
    else
        QVERIFY(!QFile::exists(path));
}

// A save that cannot be written says so and leaves the old file as it was.
void TestDeck::saveFailureKeepsOldFile()
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("plain"));
    QVERIFY(WriteAll(blocker, "not a folder"));
    EditorState state;
    state.skillTable = DeckCatalogue();
    state.deck = MakeDeck({1});
    FakeWindow window;
    window.saveAnswer = blocker + QStringLiteral("/deck.txt");
    SaveCommand(state.deck, state.skillTable, window);
    QCOMPARE(window.messages, QStringList{"保存エラー"});
    QCOMPARE(ReadAll(blocker), QByteArray("not a folder"));

    // The sort that would overflow the deck stops the save before anything is written.
    const QString path = dir.filePath(QStringLiteral("deck.txt"));
    QVERIFY(WriteAll(path, "old\r\n"));
    state.skillTable[1].name = fillerName;
    state.deck = MakeDeck({1, 1});
    window.messages.clear();
    window.saveAnswer = path;
    SaveCommand(state.deck, state.skillTable, window);
    QCOMPARE(window.messages, (QStringList{"上書きしますか？", "保存エラー"}));
    QCOMPARE(ReadAll(path), QByteArray("old\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"deck.txt", "plain"}));
}

// Every name that reaches the skill.txt start-up read is refused after the overwrite
// question, before the deck is sorted or a byte written, and the next start still
// reads the catalogue.
void TestDeck::saveNeverWritesCatalogue_data()
{
    QTest::addColumn<QString>("name"); // the chosen file, from the folder holding both
    QTest::addColumn<QString>("link"); // "symbolic" or "hard": made first as name, to skill.txt

    QTest::newRow("its-path") << "program/skill.txt" << "";
    QTest::newRow("dot-dot") << "decks/../program/./skill.txt" << "";
    QTest::newRow("symbolic-link") << "decks/link.txt" << "symbolic";
    QTest::newRow("hard-link") << "decks/hard.txt" << "hard";
    // Refused where the file system ignores case (Windows); elsewhere a file of its own.
    QTest::newRow("other-letter-case") << "program/SKILL.TXT" << "";
}

void TestDeck::saveNeverWritesCatalogue()
{
    QFETCH(QString, name);
    QFETCH(QString, link);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString program = base.filePath(QStringLiteral("program"));
    const QString catalogue = program + QStringLiteral("/skill.txt");
    const QString chosen = base.filePath(name);
    QVERIFY(QDir().mkpath(program));
    QVERIFY(QDir().mkpath(base.filePath(QStringLiteral("decks"))));
    const QByteArray catalogueBytes = Sjis(FillerLine() + SkillLine(1, QStringLiteral("念"), QStringLiteral("攻撃"), QStringLiteral("念弾")));
    QVERIFY(WriteAll(catalogue, catalogueBytes));

    if (!link.isEmpty()) {
        const std::filesystem::path target(catalogue.toStdU16String());
        const std::filesystem::path at(chosen.toStdU16String());
        std::error_code error;
        if (link == QLatin1String("symbolic"))
            std::filesystem::create_symlink(target, at, error);
        else
            std::filesystem::create_hard_link(target, at, error);
        if (error)
            SKIP_OR_FAIL(QStringLiteral("cannot make a %1 link here: %2").arg(link, QString::fromStdString(error.message())));
    }
    const bool reachesCatalogue = QFileInfo::exists(chosen);
#ifdef Q_OS_WIN
    QVERIFY2(reachesCatalogue, qPrintable(chosen));
#endif

    EditorState state;
    state.skillTable = DeckCatalogue();
    const Deck unsorted = MakeDeck({3, 0, 1});
    state.deck = unsorted;
    FakeWindow window;
    window.folder = program;
    window.saveAnswer = chosen;
    SaveCommand(state.deck, state.skillTable, window);

    QCOMPARE(ReadAll(catalogue), catalogueBytes);
    if (reachesCatalogue) {
        QCOMPARE(window.messages, (QStringList{"上書きしますか？", "保存エラー"}));
        QCOMPARE(Values(state.deck), Values(unsorted));
        QCOMPARE(ReadAll(chosen), catalogueBytes);
    } else {
        // Only a file system that tells the cases apart comes here: a new deck file.
        QCOMPARE(window.messages, QStringList{});
        QCOMPARE(ReadAll(chosen), Sjis("念弾\r\n根の壁\r\nアジエル粒子 *28\r\n"));
    }

    EditorState next;
    FakeWindow nextWindow;
    nextWindow.folder = program;
    QVERIFY(!StartUp(next, nextWindow));
    QCOMPARE(next.skillTable[1].name, QStringLiteral("念弾"));
}

QTEST_GUILESS_MAIN(TestDeck)
#include "tst_deck.moc"
