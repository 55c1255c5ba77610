#pragma once
// The state the window owns for the whole run. Plain data: the procedures of
// the browser and the deck change it and show the change through WindowOps.

#include "catalogue/skill_record.h"

#include <array>
#include <cstdint>

constexpr int slotCount = 30;

// List entry n (counted from 1) to the id of the record it shows; cell 0 is never used.
using ListMap = std::array<RecordIndex, skillTableSize>;
// The record index each slot holds; 0 is an empty slot.
using Deck = std::array<RecordIndex, slotCount>;

struct EditorState
{
    SkillTable skillTable;
    ListMap listMap{};
    Deck deck{};
    std::int16_t hoverSlot = 0;
    RecordIndex currentSkill = 0;
};
