#include "deck/sort.h"

#include "catalogue/vocabulary.h"
#include "deck/placement.h"

#include <algorithm>

bool SortDeck(Deck &deck, const SkillTable &table, WindowOps &ops)
{
    // Gathering by value in ascending order is a plain sort of the slots.
    Deck gathered = deck;
    std::sort(gathered.begin(), gathered.end());
    ClearDeck(deck, table, ops);
    int c = 0;
    auto place = [&](RecordIndex &cell) {
        if (!PlaceSkill(deck, table, ops, c, cell))
            return false;
        ++c;
        return true;
    };
    for (const QString &category : categoryTexts) {
        for (RecordIndex &cell : gathered) {
            if (table[cell].category == category && !place(cell))
                return false;
        }
    }
    // Entries of category "-" other than the filler are dropped here.
    for (RecordIndex &cell : gathered) {
        if (table[cell].name == fillerName && !place(cell))
            return false;
    }
    return true;
}
