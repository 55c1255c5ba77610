#include "deck/deck_file.h"

#include "catalogue/field_reader.h"
#include "deck/deck_entry.h"
#include "deck/placement.h"
#include "window/null_window_ops.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <limits>

namespace {

// Whether the bytes load, as the load command reads them, as this very deck.
bool ReadsBackAsDeck(QByteArray bytes, const Deck &deck, const SkillTable &table)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    NullWindowOps nowhere;
    Deck loaded;
    return ReadDeckFile(buffer, loaded, table, nowhere) && loaded == deck;
}

} // namespace

bool DeckFileBytes(const Deck &deck, const SkillTable &table, QByteArray &out)
{
    out.clear();
    int k = 0;
    while (k < slotCount) {
        const RecordIndex v = deck[k];
        // One line per run of equal slots. A sorted deck keeps equal slots together,
        // except where record 0 is not the filler and a skill of a category bears the
        // filler's name: the sort places that skill twice, apart. Counting it over the
        // rest of the deck would then write a deck that loads as another.
        int n = 1;
        while (k + n < slotCount && deck[k + n] == v)
            ++n;
        const std::optional<QByteArray> line = DeckEntryLine({table[v].name, n});
        if (!line)
            return false;
        out += *line;
        k += n;
    }
    // A name stands for the last record that bears it, so a skill whose name a later
    // record shares would come back as that one, or not at all. Reading the bytes back
    // as a load would is the one test that covers every such case.
    return ReadsBackAsDeck(out, deck, table);
}

bool WriteDeckFile(const QString &path, const Deck &deck, const SkillTable &table)
{
    QByteArray bytes;
    if (!DeckFileBytes(deck, table, bytes))
        return false;
    QSaveFile file(path);
    // Where the folder lets no new file be made beside the deck but the deck file may
    // be written, it is written in place, as a plain save would.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile::commit() can report success after its final flush failed, so every
    // step is checked here and the old file is kept unless all of it went through.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

namespace {

// The last record with this name, or 0 when none has it.
RecordIndex FindByName(const SkillTable &table, const QString &name)
{
    for (int i = lastRecordIndex; i >= 0; --i) {
        if (table[i].name == name)
            return static_cast<RecordIndex>(i);
    }
    return 0;
}

bool ReadEntries(QIODevice &device, Deck &deck, const SkillTable &table, WindowOps &ops)
{
    FieldReader reader(device);
    int c = 0; // next slot
    // Counts are whole numbers that fit 16 bits, and so does the slot counter.
    constexpr int maxSlotCounter = std::numeric_limits<std::int16_t>::max();
    while (!reader.atEnd()) {
        QString field;
        if (!reader.readText(field))
            return false;
        const std::optional<DeckEntry> entry = ParseDeckEntry(field);
        if (!entry)
            return false;
        // A name the catalogue does not know leaves its slots empty rather than
        // repeating the skill of the line before.
        RecordIndex f = FindByName(table, entry->name);
        for (int repeat = 0; repeat < entry->count; ++repeat) {
            if (!PlaceSkill(deck, table, ops, c, f))
                return false;
            if (++c > maxSlotCounter)
                return false;
        }
    }
    return reader.error() == FieldError::None;
}

} // namespace

bool ReadDeckFile(QIODevice &device, Deck &deck, const SkillTable &table, WindowOps &ops)
{
    ClearDeck(deck, table, ops);
    return ReadEntries(device, deck, table, ops);
}

bool ReadDeckFile(const QString &path, Deck &deck, const SkillTable &table, WindowOps &ops)
{
    ClearDeck(deck, table, ops);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ReadEntries(file, deck, table, ops);
}
