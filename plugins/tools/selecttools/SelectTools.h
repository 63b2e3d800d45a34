// The selection tools: vertices, faces and face groups of the selected mesh
// picked in a pane of the 3D view by a click, a box, a free-hand stroke or a
// lasso, each gesture one undo group; and the generic tools that hand their
// gestures to an inner tool of the chosen shape.
#pragma once

#include "SelectTools_h.h"
#include "ToolPlugin.h"
#include "VornHitTest.h"
#include "mesh/MeshLock.h"

#include <new>
#include <vector>

namespace kinovane::selecttools {

enum class Family { Vertices, Faces, Groups };
enum class Shape { Point, Box, FreeHand, Lasso, Generic };

// The selection mode of one gesture, chosen at the press.
enum SelectMode : SHORT { selReplace = 1, selAdd = 2, selRemove = 3, selToggle = 4 };

// Ctrl toggles, else Shift adds, else Alt removes, else the gesture replaces.
SHORT GetModifierMode() noexcept;

// The mode applied to one flags word: remove clears the selected bit even
// of a hidden item; the others leave a hidden item alone; toggle inverts.
void ApplyMode(USHORT& flags, SHORT mode) noexcept;

// The group part of the group tools: the mode applied to every face of a
// group, the groups met by one gesture, and the group made the current
// object of the model tree.
class CGroupSelector {
public:
    SHORT mode = selReplace;
    bool selectVertices = false;
    bool selectObject = true;
    std::vector<ULONG> groups;

    void ApplyGroup(const CMeshLock& lock, ULONG group) const noexcept;
    void ApplyGroupList(const CMeshLock& lock) const noexcept;
    // Appends the group unless the list holds it (false when memory ran out).
    bool Remember(ULONG group) noexcept;
    void SelectGroupObject(ULONG group, IEditCharacter* host) const noexcept;
};

// The tool of the family and shape, made directly (not through the exports).
HRESULT CreateSelectTool(Family family, Shape shape, IVisualPlugin** tool) noexcept;

void LoadToolIcons(HINSTANCE instance) noexcept;

// The exports' factory for a row of the tool table.
template <Family F, Shape S>
HRESULT MakeTool(IVisualPlugin** tool) noexcept
{
    return CreateSelectTool(F, S, tool);
}

} // namespace kinovane::selecttools
