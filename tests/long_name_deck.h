#pragma once
// A catalogue of thirty records with names of a chosen length and a deck holding
// each once, so the saved file's size can be set from a few hundred bytes to
// about a megabyte. Shared by tst_save_faults and the helper it starts.

#include "catalogue/skill_record.h"
#include "deck/placement.h"

struct LongNameDeck
{
    SkillTable table;
    Deck deck{};
};

inline LongNameDeck MakeLongNameDeck(int nameLength)
{
    LongNameDeck d;
    d.table[0].name = fillerName;
    d.table[0].category = QStringLiteral("-");
    for (int k = 0; k < slotCount; ++k) {
        SkillRecord &r = d.table[k + 1];
        r.id = static_cast<RecordIndex>(k + 1);
        r.category = QStringLiteral("攻撃");
        // Distinct names, so every slot is a line of its own.
        const QString prefix = QString::number(k + 1) + QLatin1Char('-');
        r.name = prefix + QString(qMax(0, nameLength - int(prefix.size())), QChar(u'a' + k % 26));
        d.deck[k] = r.id;
    }
    return d;
}
