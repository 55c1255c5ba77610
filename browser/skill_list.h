#pragma once
// List1: the names of the records that pass the category (and school) filter,
// with ListMap remembering the id each entry stands for.

#include "catalogue/skill_record.h"
#include "window/window_ops.h"

#include <array>

// List entry n (counted from 1) to the id of the record it shows; cell 0 is never used.
using ListMap = std::array<RecordIndex, skillTableSize>;

// Start-up fill: the category test only, into an empty list.
void FillInitialList(const SkillTable &table, ListMap &listMap, WindowOps &ops);

// Every click of a category or school button: category and school tests.
// Selects nothing and leaves the detail panel and currentSkill alone.
void RefreshList(const SkillTable &table, ListMap &listMap, WindowOps &ops);
