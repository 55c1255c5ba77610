#pragma once
// The state the window owns for the whole run. Plain data: the procedures of
// the browser and the deck change it and show the change through WindowOps.

#include "browser/skill_list.h"
#include "catalogue/skill_record.h"
#include "deck/placement.h"

#include <cstdint>

struct EditorState
{
    SkillTable skillTable;
    ListMap listMap{};
    Deck deck{};
    std::int16_t hoverSlot = 0;
    RecordIndex currentSkill = 0;
};
