#include "deck/slot_interaction.h"

#include "deck/placement.h"
#include "window/layout.h"

void MoveHighlight(std::int16_t &hoverSlot, WindowOps &ops, int k)
{
    if (k == hoverSlot)
        return;
    // Positions move relative to where the slot stands, and only the highlighted
    // slot is ever moved back, so the offsets cancel.
    const int old = hoverSlot;
    ops.setSlotBorder(old, false);
    ops.setSlotSize(old, layout::slotWidth, layout::slotHeight);
    ops.setSlotPosition(old, ops.slotLeft(old) + 1, ops.slotTop(old) + 1);
    hoverSlot = static_cast<std::int16_t>(k);
    ops.setSlotBorder(k, true);
    ops.setSlotSize(k, layout::highlightedSlotWidth, layout::highlightedSlotHeight);
    ops.setSlotPosition(k, ops.slotLeft(k) - 1, ops.slotTop(k) - 1);
}

void SlotButtonDown(Deck &deck, const SkillTable &table, RecordIndex &currentSkill, WindowOps &ops, int k)
{
    PlaceSkill(deck, table, ops, k, currentSkill);
}

void SlotDoubleClick(Deck &deck, const SkillTable &table, WindowOps &ops, int k)
{
    RecordIndex z = 0;
    PlaceSkill(deck, table, ops, k, z);
}
