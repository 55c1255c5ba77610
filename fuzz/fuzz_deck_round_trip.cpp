// Save, then load: a catalogue and a deck made from the fuzzer's bytes, the deck put
// together by placements as a player makes one. The saved file must say what the
// format's rules say (each line as it is where that reads back, else quoted, or the
// save refused, also where a later record shares a placed name), and loading it must
// give the saved deck back.
//
// The bytes, in order: a header byte (the number of records, and whether record 0
// is renamed), then per record a category byte, a length byte and the name's bytes,
// then pairs of bytes (slot, record) for the placements.

#include "catalogue/cp932.h"
#include "catalogue/vocabulary.h"
#include "deck/deck_file.h"
#include "deck/placement.h"
#include "deck/sort.h"
#include "fuzz_check.h"
#include "tests/catalogue_builder.h"
#include "tests/deck_file_model.h"
#include "tests/trickle_device.h"
#include "window/null_window_ops.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

class ByteSource
{
public:
    ByteSource(const std::uint8_t *data, std::size_t size)
        : data(data)
        , size(size)
    {
    }
    bool empty() const { return at >= size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }

private:
    const std::uint8_t *data;
    std::size_t size;
    std::size_t at = 0;
};

// A length byte below 0x80 takes that many bytes (up to 31) as CP932 text, the way
// skill.txt gives names; from 0x80 on it takes pairs as UTF-16 units, so that names
// no CP932 file can hold (lone surrogates, U+FFFD, line breaks) come up too.
QString NameFrom(ByteSource &in)
{
    const std::uint8_t length = in.next();
    if (length < 0x80) {
        QByteArray bytes;
        for (int i = length % 32; i > 0; --i)
            bytes.append(char(in.next()));
        return cp932::decode(bytes);
    }
    QString name;
    for (int i = length % 16; i > 0; --i) {
        const std::uint8_t high = in.next();
        name.append(QChar(char16_t(high << 8 | in.next())));
    }
    return name;
}

// Records 1 to `records` are filled; the rest stay fresh, as past a short skill.txt.
SkillTable CatalogueFrom(ByteSource &in, int &records)
{
    const QString others[] = {QStringLiteral("-"), QString(), QStringLiteral("他")};
    const std::uint8_t header = in.next();
    SkillTable table = MakeTable({});
    if (header & 0x80)
        table[0].name = NameFrom(in);
    records = 1 + header % 32;
    for (int i = 1; i <= records; ++i) {
        table[i].id = RecordIndex(i);
        const int kind = in.next() % (categoryCount + 3);
        table[i].category = kind < categoryCount ? categoryTexts[kind] : others[kind - categoryCount];
        table[i].name = NameFrom(in);
    }
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ByteSource in(data, size);
    int records = 0;
    const SkillTable table = CatalogueFrom(in, records);
    NullWindowOps ops;
    Deck deck{};
    while (!in.empty()) {
        const int slot = in.next() % slotCount;
        RecordIndex record = RecordIndex(in.next() % (records + 1));
        PlaceSkill(deck, table, ops, slot, record);
    }

    // The save sorts first; a sort that overflows (a record named like the filler in
    // a category) ends the save before anything is written.
    Deck sorted = deck;
    if (!SortDeck(sorted, table, ops))
        return 0;
    QByteArray bytes;
    const bool written = DeckFileBytes(sorted, table, bytes);
    const std::optional<QString> expected = ExpectedFileText(sorted, table);
    FUZZ_CHECK(written == expected.has_value());
    if (!written)
        return 0;
    FUZZ_CHECK(cp932::decode(bytes) == *expected);

    // Whatever the catalogue's names, a deck that was saved loads back as itself.
    const Deck &wanted = sorted;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Deck loaded;
    loaded.fill(1); // anything; the reader empties the deck first
    FUZZ_CHECK(ReadDeckFile(buffer, loaded, table, ops));
    FUZZ_CHECK(loaded == wanted);

    // Read a few bytes at a time, the file gives the same deck.
    TrickleDevice trickle(bytes, {1, 2, 3});
    Deck trickled;
    FUZZ_CHECK(ReadDeckFile(trickle, trickled, table, ops));
    FUZZ_CHECK(trickled == wanted);
    return 0;
}
