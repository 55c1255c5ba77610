#include "deck/placement.h"

#include "catalogue/vocabulary.h"

#include <algorithm>

bool PlaceSkill(Deck &deck, const SkillTable &table, WindowOps &ops, int p, RecordIndex &q)
{
    // Record indices come from the table's own ids, which the loader keeps in range.
    if (q < 0 || q > lastRecordIndex)
        return false;
    // The slot itself counts when it already holds q, so re-placing a third copy is refused too.
    const auto copies = std::count(deck.begin(), deck.end(), q);
    if (copies >= maxCopies && q > 0)
        return true;
    const SlotColourResult colour = SlotColour(table[q].category);
    if (colour.unlisted)
        q = 0;
    if (p < 0 || p >= slotCount)
        return false;
    deck[p] = q;
    ops.setSlotBackColour(p, colour.colour);
    ops.setSlotCaption(p, table[q].name);
    return true;
}

void ClearDeck(Deck &deck, const SkillTable &table, WindowOps &ops)
{
    for (int k = 0; k < slotCount; ++k) {
        RecordIndex z = 0;
        PlaceSkill(deck, table, ops, k, z);
    }
}
