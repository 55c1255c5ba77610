#pragma once
// The four buttons under the detail panel: 解体, ソート, 保存 and 読み込み.

#include "catalogue/skill_record.h"
#include "deck/placement.h"
#include "window/window_ops.h"

void ClearCommand(Deck &deck, const SkillTable &table, WindowOps &ops);
void SortCommand(Deck &deck, const SkillTable &table, WindowOps &ops);
void SaveCommand(Deck &deck, const SkillTable &table, WindowOps &ops);
void LoadCommand(Deck &deck, const SkillTable &table, WindowOps &ops);
