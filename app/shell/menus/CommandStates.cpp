/*
 * Turns one snapshot of the editor's state into Enabled and Checked values for the system scripts.
 * A table of conditions decides the enabled states, while ordered lists, a flag table and a few
 * single settings decide the checked ones. WriteCommandStates runs through them in a fixed order
 * and keeps nothing between calls, so a call repeats the full set of writes even when little has
 * changed. CommandStateWriteCount adds up the same tables, so a write added outside them has to be
 * counted there by hand.
 */
#include "CommandStates.h"

#include "MenuManager.h"

#include <initializer_list>

namespace kinovane::shell {

namespace {

// Object flags of the selection.
constexpr DWORD kFlagCopy = 0x2;
constexpr DWORD kFlagDelete = 0x4;
constexpr DWORD kFlagRename = 0x8;

using Paths = std::initializer_list<const wchar_t*>;

// One condition and the scripts that share its result. The conditions are lambdas without
// captures, which convert to plain function pointers, so a rule can depend on nothing but the
// inputs it is handed. Were a path listed under two rules, the later one would win, because the
// table is written in order.
struct EnabledRule {
    bool (*condition)(const CommandStateInputs&);
    // The list is only a view of an array that lives as long as the table entry it initializes.
    // Copying a rule would not copy the strings, which is why the loops below take rules by
    // reference.
    Paths paths;
};

// Which scripts each condition enables. Every state is written, true or false.
const EnabledRule kEnabledRules[] = {
    {[](const CommandStateInputs& in) { return in.canUndo; }, {L"Undo"}},
    {[](const CommandStateInputs& in) { return in.canRedo; }, {L"Redo"}},
    {[](const CommandStateInputs& in) {
         // Comparing with the whole mask demands both bits. For an object with flags 0x2 the
         // result is 0x2, not 0x6, so Cut stays off; a test for non-zero would have turned it on.
         return (in.objectFlags & (kFlagCopy | kFlagDelete)) == (kFlagCopy | kFlagDelete);
     },
     {L"Cut"}},
    {[](const CommandStateInputs& in) { return (in.objectFlags & kFlagCopy) != 0; }, {L"Copy"}},
    {[](const CommandStateInputs& in) { return in.canPaste; }, {L"Paste"}},
    {[](const CommandStateInputs& in) { return (in.objectFlags & kFlagDelete) != 0; }, {L"Delete"}},
    {[](const CommandStateInputs& in) { return (in.objectFlags & kFlagRename) != 0; }, {L"Rename"}},
    {[](const CommandStateInputs& in) { return in.vertices > 0 || in.faces > 0; },
     {L"EditScripts/SelectAll", L"EditScripts/InvertSelection", L"EditScripts/HideAll", L"EditScripts/UnhideAll",
      L"SelectionGroupScripts/SelectSelectionGroup", L"SelectionGroupScripts/DeselectSelectionGroup",
      L"SelectionGroupScripts/HideSelectionGroup", L"SelectionGroupScripts/ShowSelectionGroup"}},
    {[](const CommandStateInputs& in) { return in.vertices > 0; },
     {L"EditScripts/SelectAllVerts", L"EditScripts/InvertSelectedVerts", L"EditScripts/HideAllVerts",
      L"EditScripts/UnhideAllVerts", L"VertexScripts/RemoveVisibleOrphans", L"VertexScripts/RemoveAllOrphans",
      L"BoneScripts/SelectAllUnassigned", L"BoneScripts/SelectAssigned", L"BoneScripts/DeselectAssigned",
      L"BoneScripts/RemoveAllAssignments", L"BoneScripts/CleanAssign", L"BoneScripts/UnassignBone",
      L"BoneScripts/SelectAssignedBranch", L"BoneScripts/DeselectAssignBranch"}},
    {[](const CommandStateInputs& in) { return in.faces > 0; },
     {L"EditScripts/SelectAllFaces",
      L"EditScripts/InvertSelectedFaces",
      L"EditScripts/HideAllFaces",
      L"EditScripts/UnhideAllFaces",
      L"FaceScripts/RemoveDuplicates",
      L"FaceScripts/UpdateNormals",
      L"FaceScripts/ReduceFaces",
      L"NormalScripts/FlipNormalsX",
      L"NormalScripts/FlipNormalsY",
      L"NormalScripts/FlipNormalsZ",
      L"NormalScripts/ReverseNormals",
      L"SmoothingGroupScripts/SelectSmoothingGroup",
      L"SmoothingGroupScripts/DeselectSmoothingGroup",
      L"SmoothingGroupScripts/HideSmoothingGroup",
      L"SmoothingGroupScripts/ShowSmoothingGroup",
      L"GroupScripts/SelectGroup",
      L"GroupScripts/DeselectGroup",
      L"GroupScripts/HideGroup",
      L"GroupScripts/ShowGroup",
      L"MeshScripts/SelectMesh",
      L"MeshScripts/DeselectMesh",
      L"MeshScripts/HideMesh",
      L"MeshScripts/ShowMesh",
      L"MaterialScripts/SelectByMaterial",
      L"MaterialScripts/DeselectByMaterial"}},
    {[](const CommandStateInputs& in) { return in.selectedVertices > 0 || in.selectedFaces > 0; },
     {L"EditScripts/SelectNone", L"EditScripts/DuplicateMesh", L"EditScripts/DeleteMesh", L"EditScripts/HideSelection",
      L"SelectionGroupScripts/AssignSelectionGroup", L"SelectionGroupScripts/UnassignSelectionGroup"}},
    {[](const CommandStateInputs& in) { return in.selectedVertices > 0; },
     {L"EditScripts/DeselectAllVerts", L"EditScripts/DeleteMeshVerts", L"EditScripts/HideSelectedVerts",
      L"VertexScripts/EditVertex", L"BoneScripts/RemoveAssignments", L"BoneScripts/UnassignBoneSel",
      L"TransformScripts/MirrorMeshX", L"TransformScripts/MirrorMeshY", L"TransformScripts/MirrorMeshZ"}},
    {[](const CommandStateInputs& in) { return in.selectedFaces > 0; },
     {L"EditScripts/DeselectAllFaces", L"EditScripts/DeleteMeshFaces", L"EditScripts/HideSelectedFaces",
      L"FaceScripts/Subdivide3", L"FaceScripts/Subdivide4", L"FaceScripts/ReverseOrder", L"FaceScripts/AssignToGroup",
      L"FaceScripts/AssignToSmoothingGroup", L"SmoothingGroupScripts/AssignSmoothingGroup",
      L"SmoothingGroupScripts/UnassignSmoothingGroup", L"GroupScripts/AssignGroup", L"GroupScripts/UnassignGroup",
      L"MaterialScripts/AssignMaterial", L"MaterialScripts/UnassignMaterial"}},
    {[](const CommandStateInputs& in) { return in.selectedVertices > 1; },
     {L"VertexScripts/SnapTogether", L"VertexScripts/WeldSelection", L"VertexScripts/FlattenX",
      L"VertexScripts/FlattenY", L"VertexScripts/FlattenZ"}},
    {[](const CommandStateInputs& in) { return in.vertices > 1; }, {L"VertexScripts/WeldAll"}},
    {[](const CommandStateInputs& in) { return in.selectedVertices == 2; }, {L"VertexScripts/SplitEdge"}},
    {[](const CommandStateInputs& in) { return in.selectedFaces == 2; }, {L"FaceScripts/TurnEdge"}},
    {[](const CommandStateInputs& in) { return in.animationSelected; },
     {L"EditScripts/DuplicateAnimation", L"AnimationLinkScripts/ApplyToAll"}},
    {[](const CommandStateInputs& in) { return in.boneSelected; },
     {L"BoneScripts/MirrorBoneX", L"BoneScripts/MirrorBoneY", L"BoneScripts/MirrorBoneZ"}},
    {[](const CommandStateInputs& in) { return in.bones > 0 || in.vertices > 0; },
     {L"BoneScripts/MirrorAllX", L"BoneScripts/MirrorAllY", L"BoneScripts/MirrorAllZ"}},
    {[](const CommandStateInputs& in) { return in.vertexWeights != 1 || (in.selectedVertices > 0 && in.boneSelected); },
     {L"BoneScripts/AssignSelected"}},
    {[](const CommandStateInputs& in) { return in.smoothingGroups > 0; },
     {L"SmoothingGroupScripts/SelectAllSmoothingGroups", L"SmoothingGroupScripts/DeselectAllSmoothingGroups",
      L"SmoothingGroupScripts/HideAllSmoothingGroups", L"SmoothingGroupScripts/ShowAllSmoothingGroups",
      L"SmoothingGroupScripts/DeleteUnused"}},
    {[](const CommandStateInputs& in) { return in.groups > 0; },
     {L"GroupScripts/SelectAllGroups", L"GroupScripts/DeselectAllGroups", L"GroupScripts/HideAllGroups",
      L"GroupScripts/ShowAllGroups", L"GroupScripts/DeleteUnused"}},
    {[](const CommandStateInputs& in) { return in.textures > 0; },
     {L"TextureScripts/DeleteUnused", L"TextureScripts/MergeDuplicates"}},
    {[](const CommandStateInputs& in) { return in.materials > 0; },
     {L"MaterialScripts/DeleteUnused", L"MaterialScripts/MergeDuplicates"}},
    {[](const CommandStateInputs&) { return true; },
     {L"MeshScripts/SelectAllMeshes", L"MeshScripts/DeselectAllMeshes", L"MeshScripts/HideAllMeshes",
      L"MeshScripts/ShowAllMeshes", L"SelectionGroupScripts/SelectAllSelectionGroups",
      L"SelectionGroupScripts/DeselectAllSelectionGroups", L"SelectionGroupScripts/HideAllSelectionGroups",
      L"SelectionGroupScripts/ShowAllSelectionGroups"}},
};

// Scripts checked when a setting equals their index.
const wchar_t* const kViewDirections[] = {
    L"ViewScripts/ProjectTop",   L"ViewScripts/ProjectBottom", L"ViewScripts/ProjectLeft", L"ViewScripts/ProjectRight",
    L"ViewScripts/ProjectFront", L"ViewScripts/ProjectBack",   L"ViewScripts/Project3D"};
// The position in the list is the setting's value, so layout 4 checks LayoutSingle. Inserting an
// entry in the middle would shift the meaning of the values after it. A value outside the list,
// such as the default -1, leaves all five unchecked.
const wchar_t* const kLayouts[] = {L"ViewScripts/LayoutLeftRight", L"ViewScripts/LayoutLeft2Right1",
                                   L"ViewScripts/LayoutLeft1Right2", L"ViewScripts/LayoutCorners",
                                   L"ViewScripts/LayoutSingle"};
const wchar_t* const kRenderModes[] = {L"ViewScripts/RenderWireframe", L"ViewScripts/RenderFlatShaded",
                                       L"ViewScripts/RenderSmoothShaded", L"ViewScripts/RenderTextured"};
// The animation type starts at 0, so default inputs check ShowSkelAnim, whereas the direction,
// layout and render mode start at -1 and check nothing.
const wchar_t* const kAnimationTypes[] = {L"ViewScripts/ShowSkelAnim", L"ViewScripts/ShowVertexAnim"};

// Scripts checked while a display flag is set.
struct FlagScript {
    // Tested with a bitwise and, so an entry with several bits would count as set as soon as one
    // of them is.
    DWORD flag;
    const wchar_t* path;
};
// Flags combine freely: 0x1 | 0x40 checks ShowSkeleton and ShowGrid and unchecks the other six.
// Bits without an entry, such as 0x8 or 0x80, have no effect here.
const FlagScript kDisplayFlags[] = {
    {0x1, L"ViewScripts/ShowSkeleton"}, {0x2, L"ViewScripts/ShowVertices"},       {0x4, L"ViewScripts/ShowBackfaces"},
    {0x10, L"ViewScripts/ShowOverlay"}, {0x20, L"ViewScripts/ShowAssignments"},   {0x40, L"ViewScripts/ShowGrid"},
    {0x100, L"ViewScripts/ShowAxis"},   {0x400, L"ViewScripts/ShowAssignments2"},
};

// Indexed by CommandPane, so the order has to follow the enumerators. The assertions below notice
// a missing entry but not two that changed places.
const wchar_t* const kShowPanes[] = {
    L"WindowScripts/ShowAnimationsPane", L"WindowScripts/ShowSkeletonPane", L"WindowScripts/ShowModelPane",
    L"WindowScripts/ShowPropertiesPane", L"WindowScripts/ShowToolsPane",    L"WindowScripts/ShowAnimationControls",
    L"WindowScripts/ShowTexturesPane",   L"WindowScripts/ShowSchemaPane",   L"WindowScripts/ShowOutputPane"};
// Must keep the order of kShowPanes, because one index picks the Show and the Hide script of a
// pane.
const wchar_t* const kHidePanes[] = {
    L"WindowScripts/HideAnimationsPane", L"WindowScripts/HideSkeletonPane", L"WindowScripts/HideModelPane",
    L"WindowScripts/HidePropertiesPane", L"WindowScripts/HideToolsPane",    L"WindowScripts/HideAnimationControls",
    L"WindowScripts/HideTexturesPane",   L"WindowScripts/HideSchemaPane",   L"WindowScripts/HideOutputPane"};
const wchar_t* const kWindows[] = {L"TransformScripts/TransformOptions", L"WindowScripts/KeyframeEditor",
                                   L"WindowScripts/KeySliders"};

// Count follows the last pane and so equals the number of panes, 9 here. A pane added without its
// two scripts stops the build instead of making the writer read past the end of a list.
static_assert(std::size(kShowPanes) == size_t(CommandPane::Count));
static_assert(std::size(kHidePanes) == size_t(CommandPane::Count));
static_assert(std::size(kWindows) == size_t(CommandWindow::Count));

// Writes the whole list, not just the chosen entry, so the previous choice is unchecked in the
// same pass. The length comes from the array's type and can't disagree with the list.
template <size_t N>
void CheckIndex(IUserObject* scripts, const wchar_t* const (&paths)[N], LONG value) noexcept
{
    // For the view directions, value 3 writes 0, 0, 0, 1, 0, 0, 0 and value -1 writes seven zeros.
    for (size_t i = 0; i < N; ++i)
        CMenuManager::SetScriptChecked(scripts, paths[i], LONG(value == LONG(i)));
}

} // namespace

void WriteCommandStates(IUserObject* scripts, const CommandStateInputs& in) noexcept
{
    if (!scripts)
        return;
    for (const EnabledRule& rule : kEnabledRules) {
        // Evaluated once per rule and written in both cases. When the selection grows from two
        // vertices to three, SplitEdge gets a 0 here; skipping false results would leave it
        // enabled from the refresh before.
        const LONG value = rule.condition(in) ? 1 : 0;
        for (const wchar_t* path : rule.paths)
            CMenuManager::SetScriptEnabled(scripts, path, value);
    }
    CheckIndex(scripts, kViewDirections, in.viewDirection);
    CheckIndex(scripts, kLayouts, in.layout);
    // The masked bit itself is passed on, not 0 or 1: with display flags 0x41, ShowGrid gets 0x40.
    // It counts as checked because it is not zero.
    for (const FlagScript& entry : kDisplayFlags)
        CMenuManager::SetScriptChecked(scripts, entry.path, LONG(in.displayFlags & entry.flag));
    CheckIndex(scripts, kRenderModes, in.renderMode);
    CMenuManager::SetScriptChecked(scripts, L"ViewScripts/ShowOnionSkin", in.onionSkin);
    // Only the low word decides: 0x10001 passes 1, while 0x10000 passes 0 although the setting as
    // a whole is not zero.
    CMenuManager::SetScriptChecked(scripts, L"ViewScripts/SnapToGrid", LONG(LOWORD(in.snapToGrid)));
    CMenuManager::SetScriptChecked(scripts, L"ViewScripts/SnapAngle", in.angleSnap);
    CheckIndex(scripts, kAnimationTypes, in.animationType);
    // The two scripts of a pane get opposite values from the same input, so a pane that is hidden
    // has its Hide script checked and its Show script unchecked.
    for (size_t i = 0; i < size_t(CommandPane::Count); ++i) {
        CMenuManager::SetScriptChecked(scripts, kShowPanes[i], in.paneVisible[i]);
        CMenuManager::SetScriptChecked(scripts, kHidePanes[i], !in.paneVisible[i]);
    }
    for (size_t i = 0; i < size_t(CommandWindow::Count); ++i)
        CMenuManager::SetScriptChecked(scripts, kWindows[i], in.windowOpen[i]);
}

size_t CommandStateWriteCount() noexcept
{
    size_t count = 0;
    for (const EnabledRule& rule : kEnabledRules)
        count += rule.paths.size();
    // The 3 stands for ShowOnionSkin, SnapToGrid and SnapAngle, which are written one by one and
    // belong to no table. The checked part comes to 7 + 5 + 8 + 4 + 3 + 2 + 9 + 9 + 3 = 50 writes,
    // on top of the enabled paths counted above.
    return count + std::size(kViewDirections) + std::size(kLayouts) + std::size(kDisplayFlags) +
           std::size(kRenderModes) + 3 + std::size(kAnimationTypes) + std::size(kShowPanes) + std::size(kHidePanes) +
           std::size(kWindows);
}

} // namespace kinovane::shell
