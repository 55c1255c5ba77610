#pragma once
// Rearranges the deck: attack, defence, erase, status, special and environment
// skills, each in ascending record order, then the filler entries.

#include "catalogue/skill_record.h"
#include "deck/placement.h"
#include "window/window_ops.h"

// Returns false when the passes would place more than thirty entries (only when
// a record named like the filler also has one of the six categories); the first
// thirty placements then stand.
bool SortDeck(Deck &deck, const SkillTable &table, WindowOps &ops);
