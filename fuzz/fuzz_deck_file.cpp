// Deck files from arbitrary bytes, read against two small catalogues: a tidy one
// whose every name survives a save, and an awkward one (a second record named like
// the filler, a name with " *", a comma, blanks, an unlisted category, a name twice).
// Success leaves a deck that keeps the three-copy rule and shows what it holds;
// failure is followed by the caller's ClearDeck, which must leave nothing behind.

#include "catalogue/cp932.h"
#include "catalogue/vocabulary.h"
#include "deck/deck_file.h"
#include "deck/placement.h"
#include "deck/sort.h"
#include "fuzz_check.h"
#include "tests/catalogue_builder.h"
#include "tests/trickle_device.h"
#include "window/null_window_ops.h"

#include <QBuffer>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// Only what the deck code touches is kept; the rest does nothing.
class SlotsOnly : public NullWindowOps
{
public:
    SlotsOnly()
    {
        captions.fill(fillerName);
        backs.fill(emptySlotColour);
    }
    void setSlotCaption(int k, const QString &caption) override { captions.at(k) = caption; }
    void setSlotBackColour(int k, Colour colour) override { backs.at(k) = colour; }

    std::array<QString, slotCount> captions;
    std::array<Colour, slotCount> backs;
};

// Names short enough for the fuzzer to stumble on; every one can be saved and read back.
const SkillTable &TidyTable()
{
    static const SkillTable table = MakeTable({
        {QStringLiteral("攻撃"), QStringLiteral("A")},
        {QStringLiteral("攻撃"), QStringLiteral("B")},
        {QStringLiteral("守備"), QStringLiteral("C")},
        {QStringLiteral("消去"), QStringLiteral("D")},
        {QStringLiteral("状態"), QStringLiteral("E")},
        {QStringLiteral("特殊"), QStringLiteral("F")},
        {QStringLiteral("環境"), QStringLiteral("G")},
        {QStringLiteral("-"), QStringLiteral("H")},  // known category, dropped by the sort
        {QStringLiteral("不明"), QStringLiteral("I")}, // unlisted: placed as an empty slot
        {QStringLiteral("守備"), QStringLiteral("念弾")},
        {QStringLiteral("環境"), QStringLiteral("念の嵐①")},
        {QStringLiteral("攻撃"), QString(40, u'x')},
        // Names holding bytes that are no CP932 text: they are written back as they were read.
        {QStringLiteral("守備"), cp932::decode("J\x85@K")},
        {QStringLiteral("消去"), cp932::decode("\x80\xA0\xFD\xFE\xFF")},
        {QStringLiteral("状態"), cp932::decode("L\x82")},
    });
    return table;
}

const SkillTable &AwkwardTable()
{
    static const SkillTable table = MakeTable({
        {QStringLiteral("攻撃"), QStringLiteral("A")},
        {QStringLiteral("守備"), QStringLiteral("A")},
        {QStringLiteral("攻撃"), fillerName},
        {QStringLiteral("状態"), QStringLiteral("B *2")},
        {QStringLiteral("特殊"), QStringLiteral("C,D")},
        {QStringLiteral("消去"), QStringLiteral(" E ")},
        {QStringLiteral("環境"), QStringLiteral("\"F\"")},
        {QStringLiteral(""), QStringLiteral("G")},
        {QStringLiteral("守備"), QString()},
    });
    return table;
}

void CheckShown(const Deck &deck, const SkillTable &table, const SlotsOnly &ops)
{
    for (int k = 0; k < slotCount; ++k) {
        const RecordIndex r = deck[k];
        FUZZ_CHECK(r >= 0 && r <= lastRecordIndex);
        FUZZ_CHECK(ops.captions[k] == table[r].name);
        FUZZ_CHECK(ops.backs[k] == SlotColour(table[r].category).colour);
    }
}

void CheckDeck(const Deck &deck, const SkillTable &table, const SlotsOnly &ops)
{
    CheckShown(deck, table, ops);
    for (const RecordIndex r : deck) {
        if (r > 0) {
            FUZZ_CHECK(std::count(deck.begin(), deck.end(), r) <= maxCopies);
            FUZZ_CHECK(!SlotColour(table[r].category).unlisted);
        }
    }
}

// Returns what the read left in the deck, or nothing when it failed.
std::optional<Deck> Read(QIODevice &device, const SkillTable &table)
{
    SlotsOnly ops;
    Deck deck;
    deck.fill(1); // anything; the reader empties the deck first
    if (ReadDeckFile(device, deck, table, ops)) {
        CheckDeck(deck, table, ops);
        return deck;
    }
    // The caller's failure path.
    ClearDeck(deck, table, ops);
    FUZZ_CHECK(std::all_of(deck.begin(), deck.end(), [](RecordIndex r) { return r == 0; }));
    CheckShown(deck, table, ops);
    return std::nullopt;
}

// A loaded deck, sorted and saved, reads back as the sorted deck.
void CheckRoundTrip(const Deck &loaded, const SkillTable &table)
{
    SlotsOnly ops;
    Deck sorted = loaded;
    FUZZ_CHECK(SortDeck(sorted, table, ops));
    CheckDeck(sorted, table, ops);
    QByteArray bytes;
    FUZZ_CHECK(DeckFileBytes(sorted, table, bytes));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const std::optional<Deck> reread = Read(buffer, table);
    FUZZ_CHECK(reread && *reread == sorted);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<int> steps;
    for (const char b : bytes.right(8))
        steps.append(1 + std::uint8_t(b) % 5);

    for (const SkillTable *table : {&TidyTable(), &AwkwardTable()}) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const std::optional<Deck> deck = Read(buffer, *table);

        // Reads of a few bytes at a time come to the same end.
        TrickleDevice trickle(bytes, steps);
        FUZZ_CHECK(Read(trickle, *table) == deck);

        if (deck && table == &TidyTable())
            CheckRoundTrip(*deck, *table);

        // A device that fails somewhere, at the latest where the end would have been,
        // never gives a loaded deck.
        const qsizetype failAfter = bytes.isEmpty() ? 0 : std::uint8_t(bytes[0]) * bytes.size() / 255;
        TrickleDevice failing(bytes, steps, failAfter);
        FUZZ_CHECK(!Read(failing, *table));
    }
    return 0;
}
