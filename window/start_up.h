#pragma once
// The start-up sequence, run once before the window is first shown.

#include "catalogue/skill_file.h"
#include "window/editor_state.h"
#include "window/window_ops.h"

#include <optional>

// Returns the catalogue's failure, after which the program must end without its window.
std::optional<SkillFileError> StartUp(EditorState &state, WindowOps &ops);
