/*
 * Fills the list with the names of records whose category (and, on refresh, school) matches a
 * pressed button, and stores each entry's record id in listMap at its position counted from 1.
 * FillInitialList counts positions itself, so it relies on an empty list; RefreshList clears
 * first.
 */
#include "browser/skill_list.h"

#include "catalogue/vocabulary.h"

namespace {

// With no option pressed, no record passes.
bool PassesCategory(const SkillRecord &r, const WindowOps &ops)
{
    for (int i = 0; i < categoryCount; ++i) {
        if (ops.optionPressed(i) && r.category == categoryTexts[i])
            return true;
    }
    return false;
}

bool PassesSchool(const SkillRecord &r, const WindowOps &ops)
{
    for (int i = 0; i < schoolCount; ++i) {
        if (ops.checkPressed(i) && r.kto == schoolTexts[i])
            return true;
    }
    return false;
}

} // namespace

void FillInitialList(const SkillTable &table, ListMap &listMap, WindowOps &ops)
{
    int n = 0;
    // Record 0 is the filler and is never listed.
    for (int j = 1; j <= lastRecordIndex; ++j) {
        const SkillRecord &r = table[j];
        if (PassesCategory(r, ops)) {
            ++n;
            ops.appendListEntry(r.name);
            listMap[n] = r.id;
        }
    }
}

void RefreshList(const SkillTable &table, ListMap &listMap, WindowOps &ops)
{
    ops.clearList();
    for (int i = 1; i <= lastRecordIndex; ++i) {
        const SkillRecord &r = table[i];
        if (PassesSchool(r, ops) && PassesCategory(r, ops)) {
            ops.appendListEntry(r.name);
            // After the append, listCount() is the new entry's position: 1 for the first.
            listMap[ops.listCount()] = r.id;
        }
    }
}
