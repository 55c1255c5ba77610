#pragma once
// The slots as an editing surface: a highlight frame follows the pointer,
// a button press places the shown skill, a double click empties the slot.

#include "catalogue/skill_record.h"
#include "deck/placement.h"
#include "window/window_ops.h"

#include <cstdint>

void MoveHighlight(std::int16_t &hoverSlot, WindowOps &ops, int k);
// Places currentSkill itself: a record of unlisted category turns it into 0.
void SlotButtonDown(Deck &deck, const SkillTable &table, RecordIndex &currentSkill, WindowOps &ops, int k);
void SlotDoubleClick(Deck &deck, const SkillTable &table, WindowOps &ops, int k);
