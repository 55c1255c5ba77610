#pragma once
// The four buttons under the detail panel: 解体, ソート, 保存 and 読み込み.

#include "window/editor_state.h"
#include "window/window_ops.h"

void ClearCommand(EditorState &state, WindowOps &ops);
void SortCommand(EditorState &state, WindowOps &ops);
void SaveCommand(EditorState &state, WindowOps &ops);
void LoadCommand(EditorState &state, WindowOps &ops);
