#pragma once
// The detail panel: eight labels over the category band, showing one record
// and making it the skill that a press on a slot places.

#include "browser/skill_list.h"
#include "catalogue/skill_record.h"
#include "window/window_ops.h"

void ShowSkill(const SkillTable &table, RecordIndex p, RecordIndex &currentSkill, WindowOps &ops);

// The list's click (or a keyboard move of its selection): show the chosen entry's record.
void ListClick(const SkillTable &table, const ListMap &listMap, RecordIndex &currentSkill, WindowOps &ops);
