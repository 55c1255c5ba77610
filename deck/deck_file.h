#pragma once
// Deck files: CP932 text with CR LF, one line per group of equal slots, the
// record's name alone or followed by " *" and the group's size; in double quotes
// where the plain line would not read back as that name and size.

#include "catalogue/skill_record.h"
#include "deck/placement.h"
#include "window/window_ops.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

// The file's bytes for a deck; false when a group has no line that reads back as
// itself (deck_entry.h), or when the file as a whole would load as another deck (a
// later record shares a placed skill's name), so that a saved deck never loads as
// another.
bool DeckFileBytes(const Deck &deck, const SkillTable &table, QByteArray &out);

// Replaces the file at path as a whole, or leaves it exactly as it was: the new
// content goes to a temporary file beside it that is renamed over it only when
// everything was written. Where the folder refuses that new file but the file at
// path may be written, it is emptied and written in place instead, and a failure
// part way leaves what was written.
bool WriteDeckFile(const QString &path, const Deck &deck, const SkillTable &table);

// Empties the deck, then fills it from the device entry by entry. Returns false
// on any failure; the caller then takes the load failure path.
bool ReadDeckFile(QIODevice &device, Deck &deck, const SkillTable &table, WindowOps &ops);
bool ReadDeckFile(const QString &path, Deck &deck, const SkillTable &table, WindowOps &ops);
