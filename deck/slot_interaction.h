#pragma once
// The slots as an editing surface: a highlight frame follows the pointer,
// a button press places the shown skill, a double click empties the slot.

#include "window/editor_state.h"
#include "window/window_ops.h"

void MoveHighlight(std::int16_t &hoverSlot, WindowOps &ops, int k);
void SlotButtonDown(EditorState &state, WindowOps &ops, int k);
void SlotDoubleClick(EditorState &state, WindowOps &ops, int k);
