#include "window/start_up.h"

#include "browser/detail_panel.h"
#include "browser/skill_list.h"

std::optional<SkillFileError> StartUp(EditorState &state, WindowOps &ops)
{
    state.hoverSlot = 0;
    const QString folder = ops.programFolder();
    if (auto error = LoadSkillTable(SkillFilePath(folder), state.skillTable))
        return error;
    FillInitialList(state.skillTable, state.listMap, ops);
    // With an empty list, ListMap[1] is still 0 and the filler record is shown.
    ShowSkill(state.skillTable, state.listMap[1], state.currentSkill, ops);
    ops.setShapeFill(2, Colour{32, 32, 32});
    ops.setShapeFill(3, Colour{240, 240, 240});
    ops.setDialogFolder(folder);
    return std::nullopt;
}
