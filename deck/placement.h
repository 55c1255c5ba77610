#pragma once
// The thirty deck slots: every change to a slot goes through PlaceSkill, which
// keeps the three-copy rule and repaints the slot.

#include "catalogue/skill_record.h"
#include "window/window_ops.h"

#include <array>

constexpr int slotCount = 30;
constexpr int maxCopies = 3;

// The record index each slot holds; 0 is an empty slot.
using Deck = std::array<RecordIndex, slotCount>;

// Puts record q into slot p. q is the caller's own variable: a record of an
// unlisted category turns it into 0 (the empty record), and that is what is
// placed. A fourth copy of a record above 0 is refused without any change.
// Returns false, leaving the deck as it was, when q is no record of the table
// (outside 0 to 500) or the slot p lies outside 0 to 29.
bool PlaceSkill(Deck &deck, const SkillTable &table, WindowOps &ops, int p, RecordIndex &q);

// Puts record 0 into every slot.
void ClearDeck(Deck &deck, const SkillTable &table, WindowOps &ops);
