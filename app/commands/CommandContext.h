// What an editing command works on: the host and the objects the dispatcher
// gathers before every command, and the frame's dialogs, tools and windows
// the commands reach through it. The program fills the hooks with its own;
// a hook left empty stands for a dialog that was cancelled or a tool that
// does nothing, so tests answer only what they look at.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"
#include "commands/SaveFileBrowser.h"

#include <functional>
#include <string>

namespace kinovane::commands {

// Modifier keys as the commands read them: passed unchanged where an
// eMultiSelect is expected (Shift adds, Ctrl toggles).
enum ModifierKeys : LONG { kShiftKey = 1, kCtrlKey = 2 };

// The state of Shift and Ctrl now, for a command run from the keyboard or a menu.
LONG CurrentModifierKeys() noexcept;

// The frame's dialogs, tools and windows. Each dialog answers false when the
// user cancelled it.
struct CommandHooks {
    // A message box over the frame; its answer (IDOK, IDYES, IDNO).
    std::function<int(const wchar_t* text, const wchar_t* caption, UINT type)> messageBox;

    // "Weld Options": the distance below which vertices are welded.
    std::function<bool(float& epsilon)> askWeldDistance;
    // The object list over the character's objects of a class: the chosen
    // object (none when the user typed a new name instead) and the typed name.
    std::function<bool(DWORD classId, ComPtr<IUserObject>& chosen, std::wstring& typedName)> chooseObject;
    // The face-reduction tool on the mesh after its dialog: the numbers of
    // faces and vertices it removed.
    std::function<bool(IMesh* mesh, LONG& removedFaces, LONG& removedVertices)> reduceFaceCount;
    // The normal-flipping tool: negates the chosen axes (1 x, 2 y, 4 z) of
    // the corner normals of the mesh.
    std::function<void(IMesh* mesh, LONG axisMask)> flipNormals;
    std::function<void()> editVertex;           // the "Edit Vertex" dialog
    std::function<void()> autoAssignVertices;   // "Automatic Vertex Assignment"
    std::function<void()> cleanAssignments;     // "Clean Vertex Assignments" and its clean-up
    std::function<void()> toggleAssignVertices; // the modeless "Assign Vertices" window
    std::function<void()> lathe;                // the "Lathe" dialog
    std::function<void()> cleanUghFile;         // the file clean-up tool
    std::function<void()> zeroJoints;           // the joint-zeroing tool

    // The frame's own texture commands and windows.
    std::function<void(ITexture*)> openTexture;
    std::function<void(ITexture*)> saveTextureAs;
    std::function<void(ITextureLayer*)> chooseLayerTexture;
    std::function<void(ITexture*)> toggleTextureWindow; // none when the current object is no texture
    std::function<void(ITexture*)> setAlphaValues;      // the "Set Alpha Values" dialog and its change
    // Selects the object in the schema tree and opens and focuses the Schema pane.
    std::function<void(IUserObject*)> showInSchemaTree;
    // The save dialog of "Export Pose...".
    SaveFileBrowser browseSave;
};

// The context of one command. Every pointer may be null: a command whose
// object is missing or of the wrong kind does nothing.
struct CommandContext {
    IEditCharacter* host = nullptr;
    IMesh* mesh = nullptr; // the selected mesh, or the model's default mesh
    IModel* model = nullptr;
    IUserObject* current = nullptr; // the frame's current selection
    ISkeleton* skeleton = nullptr;
    HWND owner = nullptr;   // the frame's window, owner of message boxes
    LONG modifiers = 0;     // ModifierKeys
    LONG vertexWeights = 1; // the "VertexWeights" preference
    CommandHooks hooks;
};

} // namespace kinovane::commands
