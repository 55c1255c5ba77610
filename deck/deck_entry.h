#pragma once
// One entry of a deck file: a skill's name and the number of slots it fills. The
// reader takes a field apart here, and the writer keeps only a line that this very
// reading gives back as the same entry, so the two cannot drift apart.

#include <QByteArray>
#include <QString>

#include <optional>

struct DeckEntry
{
    QString name;
    int count = 1;

    friend bool operator==(const DeckEntry &, const DeckEntry &) = default;
};

// Splits a field at its first " *": the name before it, the count after it. Without
// the mark the whole field is the name and the count is 1. Nothing when the text
// after the mark is no whole number in 16 bits.
std::optional<DeckEntry> ParseDeckEntry(const QString &field);

// The CP932 bytes of the line, CR LF included, that reads back as the entry: the
// name and " *n" (for a count above 1) as they are where that reads back, else the
// same text in double quotes. Nothing when neither form reads back or the text has
// no CP932 form.
std::optional<QByteArray> DeckEntryLine(const DeckEntry &entry);
