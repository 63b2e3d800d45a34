// The states (Enabled, Checked) of the system scripts under
// "./Schema/Scripts", computed from what the editor shows at the moment: the
// selected mesh and its selection, the focused view pane and its settings,
// the selected object, the clipboard, the undo stacks, the model's folders,
// preferences and which panes and tool windows are showing. The frame gathers
// the inputs; the rules below turn them into property writes.
#pragma once

#include "Kinovane_h.h"

#include <array>

namespace kinovane::shell {

// The panes whose Show and Hide scripts follow their visibility, in the
// order of the scripts.
enum class CommandPane {
    Animations,
    Skeleton,
    Model,
    Properties,
    Tools,
    AnimationControls,
    Textures,
    Schema,
    Output,
    Count
};
// The tool windows whose scripts are checked while they exist.
enum class CommandWindow { TransformOptions, KeyframeEditor, KeySliders, Count };

struct CommandStateInputs {
    DWORD objectFlags = 0; // of the object selected in the focused pane
    bool canPaste = false;
    bool canUndo = false;
    bool canRedo = false;
    LONG vertices = 0, faces = 0, selectedVertices = 0, selectedFaces = 0;
    LONG bones = 0;
    LONG textures = 0, materials = 0, smoothingGroups = 0, groups = 0;
    bool boneSelected = false;
    bool animationSelected = false;
    LONG vertexWeights = 0;
    LONG viewDirection = -1, renderMode = -1, layout = -1;
    DWORD displayFlags = 0;
    LONG snapToGrid = 0;
    bool angleSnap = false;
    bool onionSkin = false;
    LONG animationType = 0;
    std::array<bool, size_t(CommandPane::Count)> paneVisible{};
    std::array<bool, size_t(CommandWindow::Count)> windowOpen{};
};

// Writes every state of the table into the scripts below `scripts` (paths
// that do not exist are skipped). Undo units are the caller's to prevent.
void WriteCommandStates(IUserObject* scripts, const CommandStateInputs& inputs) noexcept;

// The number of script paths the table writes (for the benchmark's baseline).
size_t CommandStateWriteCount() noexcept;

} // namespace kinovane::shell
