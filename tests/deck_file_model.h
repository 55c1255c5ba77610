#pragma once
// What a saved deck file must say and what loading it must give, worked out from
// the format's rules as a person reads them, not from the writer's own method.
// Shared by the deck model test and the round-trip fuzz target.

#include "catalogue/cp932.h"
#include "catalogue/field_reader.h"
#include "catalogue/skill_record.h"
#include "catalogue/vocabulary.h"
#include "deck/placement.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <optional>

// A run of equal slots in a sorted deck: one line of its file.
struct DeckRunOfSlots
{
    RecordIndex record = 0;
    int count = 0;
};

inline QList<DeckRunOfSlots> RunsOf(const Deck &deck)
{
    QList<DeckRunOfSlots> runs;
    for (int k = 0; k < slotCount; ++k) {
        if (k == 0 || deck[k] != deck[k - 1])
            runs.append({deck[k], 0});
        ++runs.last().count;
    }
    return runs;
}

// The text of one line, without its line end, or nothing when no line can carry it.
// - The reader cuts a field at its first " *", so a name holding one never comes back.
// - A line end ends a field even inside quotes.
// - A field holds at most maxFieldLength characters, the count included.
// - Written as it is, the entry must not start with a blank (skipped) or a double quote
//   (read as quoted), hold a comma (a separator) or end with a blank (trimmed).
// - Otherwise it is quoted, which works unless the name holds a double quote.
inline std::optional<QString> ExpectedEntryText(const QString &name, int count)
{
    const QString text = count > 1 ? name + QStringLiteral(" *") + QString::number(count) : name;
    QByteArray ignored;
    if (name.contains(QStringLiteral(" *")) || name.contains(u'\r') || name.contains(u'\n')
        || text.size() > maxFieldLength || !cp932::encode(name, ignored))
        return std::nullopt;
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    const bool plain = text.isEmpty()
                    || (!blank(text.front()) && text.front() != u'"' && !text.contains(u',') && !blank(text.back()));
    if (plain)
        return text;
    if (name.contains(u'"'))
        return std::nullopt;
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The deck that loading the file of a sorted deck gives, reading its first `lines`
// lines (all by default). Each name stands for the last record that bears it, which
// is the saved record itself unless a later record shares its name; placing that one
// keeps the three-copy rule and puts an unlisted record in as the empty one. A deck
// that this does not give back whole is never saved.
inline Deck ExpectedLoad(const Deck &sorted, const SkillTable &table, int lines = slotCount)
{
    Deck loaded{};
    int c = 0;
    const QList<DeckRunOfSlots> runs = RunsOf(sorted);
    for (int line = 0; line < std::min<int>(lines, int(runs.size())); ++line) {
        const QString &name = table[runs[line].record].name;
        RecordIndex f = 0;
        for (int i = 0; i <= lastRecordIndex; ++i) {
            if (table[i].name == name)
                f = RecordIndex(i);
        }
        for (int n = 0; n < runs[line].count; ++n, ++c) {
            if (f > 0 && std::count(loaded.begin(), loaded.end(), f) >= 3)
                continue; // refused: the slot stays empty and the next entry moves on
            if (SlotColour(table[f].category).unlisted)
                f = 0;
            loaded[c] = f;
        }
    }
    return loaded;
}

// The whole file of a sorted deck, CR LF after every line; nothing when a save of it
// must be refused: a line cannot carry its name, or the file would load as another
// deck.
inline std::optional<QString> ExpectedFileText(const Deck &sorted, const SkillTable &table)
{
    if (ExpectedLoad(sorted, table) != sorted)
        return std::nullopt;
    QString file;
    for (const DeckRunOfSlots &run : RunsOf(sorted)) {
        const std::optional<QString> line = ExpectedEntryText(table[run.record].name, run.count);
        if (!line)
            return std::nullopt;
        file += *line + QStringLiteral("\r\n");
    }
    return file;
}
