// The built-in user interface as a build of the root gives it: every command
// script with its fixed command ID, key and captions, the preferences the
// views read with their defaults, and the mouse configuration, each compared
// with the editor's own values.
#include "CommandObjects.h"
#include "ContextMenuTool.h"
#include "PluginTestHost.h"
#include "UserInterfaceBuilder.h"
#include "OleValues.h"
#include "com/ComIdentity.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::pluginhost;
using namespace kinovane::testing;
using shell::ObjectAt;
using shell::ObjectRefOf;
using shell::TextOf;

namespace {

// The modifier values are bits and add up: Ctrl with Shift is 5, Alt with Shift is 6. The tests
// compare the whole value, so a binding with an extra modifier does not match.
constexpr DWORD kCtrl = 1;
constexpr DWORD kAlt = 2;
constexpr DWORD kShift = 4;
// Lies outside the virtual-key codes, which are positive, so "no key" can be told from a real key
// and from the 0 that a variable starts with.
constexpr LONG kNoKey = -1;

// A command script: its path below "./Schema/Scripts/", its key and the
// captions of the menu items that run it. A caption "Menu|Item" is an item of
// the sub-menu captioned "Menu"; "Menu|*" any item of that sub-menu.
struct CommandRow {
    // The number by which NoScriptCarriesAnIdOutsideTheTable recognises a script; it may not stand
    // on two scripts.
    LONG id;
    const wchar_t* path;
    // A virtual-key code. For letters and digits it equals the capital ASCII character, so 'N' and
    // '1' can be written as they are; the other keys use their VK_ names.
    LONG key;
    DWORD modifiers;
    // An empty list means that no caption is checked, not that the script has none. With several
    // captions each one has to be found, as for HideSelection, which stands both as the item "All"
    // of a sub-menu and as an item of its own.
    std::vector<std::wstring> captions;
};

// Built on the first call and shared by reference afterwards. Two tests read it in opposite
// directions: one looks up the script of each row, the other takes the IDs as the full set that
// command scripts may carry. A new command script therefore needs a row here with an ID of its
// own.
const std::vector<CommandRow>& Commands()
{
    static const std::vector<CommandRow> rows = {
        // File
        {32912, L"FileScripts/New", 'N', kCtrl, {}},
        {32913, L"FileScripts/Open", 'O', kCtrl, {L"Open..."}},
        {32914, L"FileScripts/Save", 'S', kCtrl, {}},
        {32915, L"FileScripts/SaveAs", kNoKey, 0, {L"Save As..."}},
        {33081, L"FileScripts/SaveTextures", kNoKey, 0, {L"Save Textures..."}},
        {33082, L"FileScripts/SaveAll", kNoKey, 0, {L"Save All"}},
        {33019, L"FileScripts/Merge", kNoKey, 0, {L"Merge..."}},
        {32974, L"FileScripts/Import", kNoKey, 0, {L"Import..."}},
        {33040, L"FileScripts/Export", kNoKey, 0, {L"Export..."}},
        {437, L"FileScripts/ExportSelected", kNoKey, 0, {L"Export Selected..."}},
        {552, L"FileScripts/BatchConvert", kNoKey, 0, {L"Batch Convert..."}},
        {390, L"FileScripts/ImportSchema", kNoKey, 0, {L"Import Schema..."}},
        {387, L"FileScripts/ExportSchema", kNoKey, 0, {L"Export Schema..."}},
        {575, L"FileScripts/ExportFont", kNoKey, 0, {L"Export Font..."}},
        {32916, L"FileScripts/Exit", kNoKey, 0, {}},
        {33187, L"FileScripts/ExportPose", kNoKey, 0, {L"Export Pose..."}},
        // Edit and customisation
        {32917, L"Undo", 'Z', kCtrl, {}},
        {32918, L"Redo", 'Y', kCtrl, {}},
        {32919, L"Cut", 'X', kCtrl, {}},
        {32920, L"Copy", 'C', kCtrl, {}},
        {32921, L"Paste", 'V', kCtrl, {}},
        {32922, L"Delete", VK_DELETE, 0, {}},
        {32945, L"Rename", 'R', kCtrl, {}},
        {538, L"EditScripts/ClearUndo", kNoKey, 0, {L"Clear Undo Stack"}},
        {397, L"EditScripts/FindObject", kNoKey, 0, {L"Find Object..."}},
        {396, L"EditScripts/CustomizeUI", kNoKey, 0, {L"Customize User Interface..."}},
        {409, L"EditScripts/Preferences", kNoKey, 0, {L"Edit Preferences..."}},
        {462, L"EditScripts/EditMouse", kNoKey, 0, {L"Edit Mouse Setup..."}},
        {442, L"EditScripts/EditBindings", kNoKey, 0, {L"Edit Bindings..."}},
        {481, L"ViewScripts/TextureDirectories", kNoKey, 0, {L"Texture Directories..."}},
        // View
        {33001, L"ViewScripts/ResetView", 'R', kAlt, {L"Reset View"}},
        {32994, L"ViewScripts/ProjectTop", 'T', kAlt | kShift, {L"Projection|*"}},
        {32995, L"ViewScripts/ProjectBottom", 'B', kAlt | kShift, {L"Projection|*"}},
        {32996, L"ViewScripts/ProjectLeft", 'L', kAlt | kShift, {L"Projection|*"}},
        {32997, L"ViewScripts/ProjectRight", 'R', kAlt | kShift, {L"Projection|*"}},
        {32998, L"ViewScripts/ProjectFront", 'F', kAlt | kShift, {L"Projection|*"}},
        {32999, L"ViewScripts/ProjectBack", 'K', kAlt | kShift, {L"Projection|*"}},
        {33000, L"ViewScripts/Project3D", 'D', kAlt | kShift, {L"Projection|3D"}},
        {33021, L"ViewScripts/LayoutLeftRight", kNoKey, 0, {L"Left + Right"}},
        {33022, L"ViewScripts/LayoutLeft2Right1", kNoKey, 0, {L"2 Left + 1 Right"}},
        {33023, L"ViewScripts/LayoutLeft1Right2", kNoKey, 0, {L"1 Left + 2 Right"}},
        {33024, L"ViewScripts/LayoutCorners", kNoKey, 0, {L"4 Corners"}},
        {33051, L"ViewScripts/LayoutSingle", kNoKey, 0, {L"1 View"}},
        {32982, L"ViewScripts/RenderWireframe", '1', kShift, {L"Wireframe"}},
        {32983, L"ViewScripts/RenderFlatShaded", '2', kShift, {L"Flat Shaded"}},
        {32984, L"ViewScripts/RenderSmoothShaded", '3', kShift, {L"Smooth Shaded"}},
        {32985, L"ViewScripts/RenderTextured", '4', kShift, {L"Textured"}},
        {32977, L"ViewScripts/ShowSkeleton", 'S', kAlt, {L"Show Skeleton"}},
        {32979, L"ViewScripts/ShowVertices", 'V', kAlt, {L"Show Vertices"}},
        {352, L"ViewScripts/ShowBackfaces", 'F', kAlt, {L"Show Backfaces"}},
        {304, L"ViewScripts/ShowOverlay", 'O', kAlt, {L"Show Wireframe Overlay"}},
        {33085, L"ViewScripts/ShowAssignments", 'B', kAlt, {L"Show Bone Assignments with Lines"}},
        {32991, L"ViewScripts/ShowGrid", 'G', kAlt, {L"Show Grid"}},
        {32992, L"ViewScripts/ShowAxis", 'A', kAlt, {L"Show Axis"}},
        {426, L"ViewScripts/ShowAssignments2", 'C', kAlt, {L"Show Bone Assignments with Vertices"}},
        {33096, L"ViewScripts/SnapToGrid", 'P', kAlt, {L"Snap To Grid"}},
        {412, L"ViewScripts/SnapAngle", 'T', kAlt, {L"Snap Angles"}},
        {440, L"ViewScripts/ShowOnionSkin", kNoKey, 0, {L"Show Onion Skin Preview"}},
        {536, L"ViewScripts/ShowVertexAnim", kNoKey, 0, {L"Show Vertex Animation"}},
        {537, L"ViewScripts/ShowSkelAnim", kNoKey, 0, {L"Show Skeletal Animation"}},
        {33059, L"ViewScripts/BackgroundImages", kNoKey, 0, {L"Background Images..."}},
        {449, L"ViewportScripts/ZoomIn", kNoKey, 0, {}},
        {450, L"ViewportScripts/ZoomOut", kNoKey, 0, {}},
        // Window
        {33043, L"WindowScripts/ShowAnimationsPane", '1', kAlt, {}},
        {33044, L"WindowScripts/ShowSkeletonPane", '2', kAlt, {}},
        {33045, L"WindowScripts/ShowModelPane", '3', kAlt, {}},
        {33046, L"WindowScripts/ShowPropertiesPane", '4', kAlt, {}},
        {33047, L"WindowScripts/ShowToolsPane", '5', kAlt, {}},
        {33058, L"WindowScripts/ShowAnimationControls", '6', kAlt, {}},
        {33087, L"WindowScripts/ShowTexturesPane", '7', kAlt, {}},
        {33113, L"WindowScripts/ShowSchemaPane", '8', kAlt, {}},
        {394, L"WindowScripts/ShowOutputPane", '9', kAlt, {}},
        {376, L"WindowScripts/HideAnimationsPane", '1', kAlt | kShift, {}},
        {377, L"WindowScripts/HideSkeletonPane", '2', kAlt | kShift, {}},
        {378, L"WindowScripts/HideModelPane", '3', kAlt | kShift, {}},
        {379, L"WindowScripts/HidePropertiesPane", '4', kAlt | kShift, {}},
        {380, L"WindowScripts/HideToolsPane", '5', kAlt | kShift, {}},
        {381, L"WindowScripts/HideAnimationControls", '6', kAlt | kShift, {}},
        {382, L"WindowScripts/HideTexturesPane", '7', kAlt | kShift, {}},
        {383, L"WindowScripts/HideSchemaPane", '8', kAlt | kShift, {}},
        {395, L"WindowScripts/HideOutputPane", '9', kAlt | kShift, {}},
        {33101, L"WindowScripts/KeyframeEditor", '0', kAlt, {}},
        {513, L"WindowScripts/KeySliders", VK_OEM_MINUS, kAlt, {}},
        {519, L"TransformScripts/TransformOptions", kNoKey, 0, {}},
        // Help
        {33088, L"HelpScripts/HelpContents", VK_F1, 0, {L"Contents"}},
        {33042, L"HelpScripts/HelpTips", kNoKey, 0, {L"Tip of the Day..."}},
        {33075, L"HelpScripts/About", kNoKey, 0, {L"About Kinovane..."}},
        // Vertices
        {121, L"VertexScripts/SplitEdge", 'P', kCtrl | kShift, {L"Split Edge"}},
        {122, L"VertexScripts/FlattenX", 'X', kCtrl | kShift, {L"Flatten|X"}},
        {123, L"VertexScripts/FlattenY", 'Y', kCtrl | kShift, {L"Flatten|Y"}},
        {124, L"VertexScripts/FlattenZ", 'Z', kCtrl | kShift, {L"Flatten|Z"}},
        {228, L"VertexScripts/SnapTogether", 'S', kCtrl | kShift, {L"Snap Together"}},
        {33018, L"VertexScripts/WeldSelection", 'W', kCtrl, {L"Weld Selection..."}},
        {33097, L"VertexScripts/WeldAll", kNoKey, 0, {L"Weld All..."}},
        {33041, L"VertexScripts/RemoveVisibleOrphans", kNoKey, 0, {L"Remove Visible Orphans"}},
        {33048, L"VertexScripts/RemoveAllOrphans", kNoKey, 0, {L"Remove All Orphans"}},
        {227, L"VertexScripts/EditVertex", 'E', kCtrl | kShift, {L"Edit..."}},
        // Faces and normals
        {229, L"FaceScripts/TurnEdge", 'T', kCtrl | kShift, {L"Turn Edge"}},
        {125, L"FaceScripts/Subdivide3", kNoKey, 0, {L"Subdivide 3"}},
        {126, L"FaceScripts/Subdivide4", kNoKey, 0, {L"Subdivide 4"}},
        {230, L"FaceScripts/ReverseOrder", 'R', kCtrl | kShift, {L"Reverse Vertex Order"}},
        {33091, L"FaceScripts/RemoveDuplicates", kNoKey, 0, {L"Remove Duplicates"}},
        {33076, L"FaceScripts/UpdateNormals", kNoKey, 0, {L"Update Vertex Normals"}},
        {584, L"FaceScripts/ReduceFaces", kNoKey, 0, {L"Reduce Face Count"}},
        {465, L"FaceScripts/AssignToSmoothingGroup", kNoKey, 0, {L"Assign to Smoothing Group..."}},
        {32789, L"FaceScripts/AssignToGroup", kNoKey, 0, {L"Assign to Group..."}},
        {527, L"NormalScripts/FlipNormalsX", kNoKey, 0, {L"Flip Normals|X"}},
        {528, L"NormalScripts/FlipNormalsY", kNoKey, 0, {L"Flip Normals|Y"}},
        {529, L"NormalScripts/FlipNormalsZ", kNoKey, 0, {L"Flip Normals|Z"}},
        {530, L"NormalScripts/ReverseNormals", kNoKey, 0, {L"Reverse Vertex Normals"}},
        {585, L"TransformScripts/MirrorMeshX", kNoKey, 0, {L"Mirror Mesh|X-Axis"}},
        {586, L"TransformScripts/MirrorMeshY", kNoKey, 0, {L"Mirror Mesh|Y-Axis"}},
        {587, L"TransformScripts/MirrorMeshZ", kNoKey, 0, {L"Mirror Mesh|Z-Axis"}},
        // Selection, visibility, deletion and duplication
        {33038, L"EditScripts/SelectAll", 'A', kCtrl, {L"Select All|All"}},
        {33039, L"EditScripts/InvertSelection", 'A', kCtrl | kShift, {L"Invert Selection|All"}},
        {33062, L"EditScripts/SelectNone", 'N', kCtrl | kShift, {L"Deselect All|All"}},
        {486, L"EditScripts/SelectAllVerts", kNoKey, 0, {L"Select All|*"}},
        {487, L"EditScripts/SelectAllFaces", kNoKey, 0, {L"Select All|*"}},
        {488, L"EditScripts/InvertSelectedVerts", kNoKey, 0, {L"Invert Selection|*"}},
        {489, L"EditScripts/InvertSelectedFaces", kNoKey, 0, {L"Invert Selection|*"}},
        {490, L"EditScripts/DeselectAllVerts", kNoKey, 0, {L"Deselect All|*"}},
        {491, L"EditScripts/DeselectAllFaces", kNoKey, 0, {L"Deselect All|*"}},
        {589, L"EditScripts/SelectFaceVertices", kNoKey, 0, {L"Vertices used by selected faces"}},
        {590, L"EditScripts/SelectVertexFaces", kNoKey, 0, {L"Faces using selected vertices"}},
        {464, L"EditScripts/HideAll", 'H', kCtrl | kAlt, {L"Hide All|All"}},
        {494, L"EditScripts/HideAllVerts", kNoKey, 0, {L"Hide All|*"}},
        {495, L"EditScripts/HideAllFaces", kNoKey, 0, {L"Hide All|*"}},
        {33009, L"EditScripts/HideSelection", 'H', kCtrl, {L"Hide Selection|All", L"Hide Selection"}},
        {496, L"EditScripts/HideSelectedVerts", kNoKey, 0, {L"Hide Selection|*"}},
        {497, L"EditScripts/HideSelectedFaces", kNoKey, 0, {L"Hide Selection|*"}},
        {33010, L"EditScripts/UnhideAll", 'H', kCtrl | kShift, {L"Unhide All|All", L"Unhide All"}},
        {498, L"EditScripts/UnhideAllVerts", kNoKey, 0, {L"Unhide All|*"}},
        {499, L"EditScripts/UnhideAllFaces", kNoKey, 0, {L"Unhide All|*"}},
        {33026, L"EditScripts/DeleteMesh", 'M', kCtrl, {L"Delete Mesh|All", L"Delete Mesh Selection"}},
        {492, L"EditScripts/DeleteMeshVerts", kNoKey, 0, {L"Delete Mesh|*"}},
        {493, L"EditScripts/DeleteMeshFaces", kNoKey, 0, {L"Delete Mesh|*"}},
        {33025, L"EditScripts/DuplicateMesh", kNoKey, 0, {L"Duplicate Mesh Selection"}},
        // Object families
        {505, L"GroupScripts/SelectGroup", kNoKey, 0, {L"Select Group"}},
        {506, L"GroupScripts/DeselectGroup", kNoKey, 0, {L"Deselect Group"}},
        {507, L"GroupScripts/HideGroup", kNoKey, 0, {L"Hide Group"}},
        {508, L"GroupScripts/ShowGroup", kNoKey, 0, {L"Show Group"}},
        {511, L"GroupScripts/SelectAllGroups", kNoKey, 0, {L"Select All Groups"}},
        {512, L"GroupScripts/DeselectAllGroups", kNoKey, 0, {L"Deselect All Groups"}},
        {509, L"GroupScripts/ShowAllGroups", kNoKey, 0, {L"Show All Groups"}},
        {510, L"GroupScripts/HideAllGroups", kNoKey, 0, {L"Hide All Groups"}},
        {523, L"GroupScripts/AssignGroup", kNoKey, 0, {L"Add Selection To Group"}},
        {524, L"GroupScripts/UnassignGroup", kNoKey, 0, {L"Remove Selection From Group"}},
        {547, L"GroupScripts/DeleteUnused", kNoKey, 0, {L"Delete Unused Groups"}},
        {466, L"SmoothingGroupScripts/SelectSmoothingGroup", kNoKey, 0, {L"Select Smoothing Group"}},
        {467, L"SmoothingGroupScripts/DeselectSmoothingGroup", kNoKey, 0, {L"Deselect Smoothing Group"}},
        {468, L"SmoothingGroupScripts/HideSmoothingGroup", kNoKey, 0, {L"Hide Smoothing Group"}},
        {469, L"SmoothingGroupScripts/ShowSmoothingGroup", kNoKey, 0, {L"Show Smoothing Group"}},
        {470, L"SmoothingGroupScripts/SelectAllSmoothingGroups", kNoKey, 0, {L"Select All Smoothing Groups"}},
        {471, L"SmoothingGroupScripts/DeselectAllSmoothingGroups", kNoKey, 0, {L"Deselect All Smoothing Groups"}},
        {472, L"SmoothingGroupScripts/ShowAllSmoothingGroups", kNoKey, 0, {L"Show All Smoothing Groups"}},
        {473, L"SmoothingGroupScripts/HideAllSmoothingGroups", kNoKey, 0, {L"Hide All Smoothing Groups"}},
        {521, L"SmoothingGroupScripts/AssignSmoothingGroup", kNoKey, 0, {L"Add Selection To Smoothing Group"}},
        {522, L"SmoothingGroupScripts/UnassignSmoothingGroup", kNoKey, 0, {L"Remove Selection From Smoothing Group"}},
        {546, L"SmoothingGroupScripts/DeleteUnused", kNoKey, 0, {L"Delete Unused Smoothing Groups"}},
        {305, L"MaterialScripts/SelectByMaterial", kNoKey, 0, {L"Select Assigned Faces"}},
        {306, L"MaterialScripts/DeselectByMaterial", kNoKey, 0, {L"Deselect Assigned Faces"}},
        {520, L"MaterialScripts/SelectUnassigned", kNoKey, 0, {L"Select Faces With No Material"}},
        {525, L"MaterialScripts/UnassignMaterialAll", kNoKey, 0, {L"Unassign From All Faces"}},
        {526, L"MaterialScripts/UnassignMaterial", kNoKey, 0, {L"Unassign From Selection"}},
        {504, L"MaterialScripts/AssignMaterial", kNoKey, 0, {L"Assign To Selection"}},
        {549, L"MaterialScripts/DeleteUnused", kNoKey, 0, {L"Delete Unused Materials"}},
        {551, L"MaterialScripts/MergeDuplicates", kNoKey, 0, {L"Merge Duplicated Materials"}},
        {554, L"SelectionGroupScripts/SelectSelectionGroup", kNoKey, 0, {L"Select Selection Group"}},
        {555, L"SelectionGroupScripts/DeselectSelectionGroup", kNoKey, 0, {L"Deselect Selection Group"}},
        {556, L"SelectionGroupScripts/HideSelectionGroup", kNoKey, 0, {L"Hide Selection Group"}},
        {557, L"SelectionGroupScripts/ShowSelectionGroup", kNoKey, 0, {L"Show Selection Group"}},
        {560, L"SelectionGroupScripts/SelectAllSelectionGroups", kNoKey, 0, {L"Select All Selection Groups"}},
        {561, L"SelectionGroupScripts/DeselectAllSelectionGroups", kNoKey, 0, {L"Deselect All Selection Groups"}},
        {558, L"SelectionGroupScripts/ShowAllSelectionGroups", kNoKey, 0, {L"Show All Selection Groups"}},
        {559, L"SelectionGroupScripts/HideAllSelectionGroups", kNoKey, 0, {L"Hide All Selection Groups"}},
        {562, L"SelectionGroupScripts/AssignSelectionGroup", kNoKey, 0, {L"Add Selection To Selection Group"}},
        {563, L"SelectionGroupScripts/UnassignSelectionGroup", kNoKey, 0, {L"Remove Selection From Selection Group"}},
        {565, L"SelectionGroupScripts/EditSelectionGroups", kNoKey, 0, {L"Edit Selection Groups..."}},
        {156, L"MeshScripts/SelectMesh", kNoKey, 0, {L"Select Mesh"}},
        {157, L"MeshScripts/DeselectMesh", kNoKey, 0, {L"Deselect Mesh"}},
        {158, L"MeshScripts/HideMesh", kNoKey, 0, {L"Hide Mesh"}},
        {159, L"MeshScripts/ShowMesh", kNoKey, 0, {L"Show Mesh"}},
        {474, L"MeshScripts/SelectAllMeshes", kNoKey, 0, {L"Select All Meshes"}},
        {475, L"MeshScripts/DeselectAllMeshes", kNoKey, 0, {L"Deselect All Meshes"}},
        {476, L"MeshScripts/ShowAllMeshes", kNoKey, 0, {L"Show All Meshes"}},
        {477, L"MeshScripts/HideAllMeshes", kNoKey, 0, {L"Hide All Meshes"}},
        // Bone assignments and the skeleton
        {32972,
         L"BoneScripts/AssignSelected",
         'B',
         kCtrl,
         {L"Assign Selected Vertices to Bone", L"Assign Selected Vertices To Bone"}},
        {33083,
         L"BoneScripts/RemoveAssignments",
         'B',
         kCtrl | kShift,
         {L"Remove Bone Assignments", L"Remove Bone Assignments From Selected Vertices"}},
        {32975, L"BoneScripts/RemoveAllAssignments", kNoKey, 0, {L"Remove All Bone Assignments"}},
        {32970, L"BoneScripts/SelectAllUnassigned", kNoKey, 0, {L"Select Unassigned Vertices"}},
        {307,
         L"BoneScripts/SelectAssigned",
         kNoKey,
         0,
         {L"Select Vertices Assigned to Bone", L"Select Assigned Vertices"}},
        {308, L"BoneScripts/DeselectAssigned", kNoKey, 0, {L"Deselect Assigned Vertices"}},
        {531, L"BoneScripts/SelectAssignedBranch", kNoKey, 0, {L"Select Vertices Assigned To Branch"}},
        {532, L"BoneScripts/DeselectAssignBranch", kNoKey, 0, {L"Deselect Vertices Assigned To Branch"}},
        {371, L"BoneScripts/UnassignBone", kNoKey, 0, {L"Remove Assignment From All Vertices"}},
        {478, L"BoneScripts/UnassignBoneSel", kNoKey, 0, {L"Remove Assignment From Selected Vertices"}},
        {424, L"BoneScripts/AutoAssign", kNoKey, 0, {L"Auto Assign Vertices..."}},
        {479, L"BoneScripts/CleanAssign", kNoKey, 0, {L"Validate Weights + Assignments..."}},
        {433, L"BoneScripts/MirrorAllX", kNoKey, 0, {L"Mirror All|X-Axis"}},
        {434, L"BoneScripts/MirrorAllY", kNoKey, 0, {L"Mirror All|Y-Axis"}},
        {435, L"BoneScripts/MirrorAllZ", kNoKey, 0, {L"Mirror All|Z-Axis"}},
        {33093, L"BoneScripts/MirrorBoneX", kNoKey, 0, {L"Mirror Bone|X-Axis"}},
        {33094, L"BoneScripts/MirrorBoneY", kNoKey, 0, {L"Mirror Bone|Y-Axis"}},
        {33095, L"BoneScripts/MirrorBoneZ", kNoKey, 0, {L"Mirror Bone|Z-Axis"}},
        {571, L"BoneScripts/MakeRoot", kNoKey, 0, {L"Make this the root bone"}},
        {430, L"BoneScripts/UnhideBones", kNoKey, 0, {L"Unhide All Bones"}},
        {588, L"TransformScripts/ZeroJoints", kNoKey, 0, {L"Zero Joints"}},
        // Textures
        {349, L"TextureScripts/OpenTexture", kNoKey, 0, {L"Open Texture..."}},
        {317, L"TextureScripts/SaveTexture", kNoKey, 0, {L"Save Texture As..."}},
        {350, L"TextureScripts/SelectTexture", kNoKey, 0, {L"Select Texture..."}},
        {351, L"TextureScripts/ClearTexture", kNoKey, 0, {L"Clear Texture"}},
        {410, L"TextureScripts/RefreshTexture", kNoKey, 0, {L"Refresh Texture"}},
        {539, L"TextureScripts/RemoveAlpha", kNoKey, 0, {L"Remove Alpha Channel"}},
        {540, L"TextureScripts/SetColorAlpha", kNoKey, 0, {L"Set Alpha Values..."}},
        {543, L"TextureScripts/FlipX", kNoKey, 0, {L"Flip Texture|X"}},
        {544, L"TextureScripts/FlipY", kNoKey, 0, {L"Flip Texture|Y"}},
        {545, L"TextureScripts/CreateMaterial", kNoKey, 0, {L"Create Material Using Texture"}},
        {572, L"TextureScripts/EditTexture", kNoKey, 0, {L"View Texture..."}},
        {548, L"TextureScripts/DeleteUnused", kNoKey, 0, {L"Delete Unused Textures"}},
        {550, L"TextureScripts/MergeDuplicates", kNoKey, 0, {L"Merge Duplicated Textures"}},
        // Animations, links, timers and tools
        {33061, L"EditScripts/DuplicateAnimation", kNoKey, 0, {L"Duplicate Animation"}},
        {579, L"AnimationLinkScripts/EnableLinks", kNoKey, 0, {L"Enable Animation Links"}},
        {580, L"AnimationLinkScripts/DisableLinks", kNoKey, 0, {L"Disable Animation Links"}},
        {581, L"AnimationLinkScripts/EditAnimLinks", kNoKey, 0, {L"Edit Animation Links"}},
        {583, L"AnimationLinkScripts/ApplyToAll", kNoKey, 0, {L"Apply To All Frames"}},
        {566, L"TimerScripts/Start", kNoKey, 0, {L"Start"}},
        {567, L"TimerScripts/Stop", kNoKey, 0, {L"Stop"}},
        {576, L"ToolScripts/Lathe", kNoKey, 0, {L"Lathe Tool"}},
        {578, L"ToolScripts/CleanUghFile", kNoKey, 0, {L"Clean Ugh File"}},
    };
    return rows;
}

// A tool of a plug-in as the loader lists it: only its name matters here.
class CNamedTool final : public CComObject<IVisualPlugin> {
public:
    // Keeps the pointer and not a copy, so the text has to outlive the tool. The fixture passes
    // string literals and the entries of kBuiltinToolNames.
    explicit CNamedTool(const wchar_t* name) : name_(name) {}
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override
    {
        *pVal = SysAllocString(name_);
        return *pVal ? S_OK : E_OUTOFMEMORY;
    }
    // From here on the members answer E_NOTIMPL apart from Startup and Shutdown, and SetUp still
    // expects S_OK from StartTool. The loader therefore has to get by without a version, key,
    // category or description from a tool.
    STDMETHODIMP get_Version(BSTR*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Key(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_Key(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Category(BSTR*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Desc(BSTR*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_flags(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Startup(IEditCharacter*, ICharacterView*) noexcept override { return S_OK; }
    STDMETHODIMP Shutdown() noexcept override { return S_OK; }
    STDMETHODIMP SetActive(LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetStartPoint(LONG, SHORT, SHORT, float, float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetCurPoint(LONG, SHORT, SHORT, float, float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetLastPoint(LONG, SHORT, SHORT) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnMouseMove(SHORT, SHORT, float, float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnSetCursor(SHORT, SHORT, float, float, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetIcon(HICON*) noexcept override { return E_NOTIMPL; }

private:
    const wchar_t* name_;
};

// Drops the marks that underline a menu letter, so "P&rojection" becomes "Projection" and can be
// compared with the table. The text comes by value and is edited in place, which leaves the
// caller's string alone.
std::wstring WithoutAmpersands(std::wstring text)
{
    std::erase(text, L'&');
    return text;
}

std::wstring NameOfObject(IUserObject* object)
{
    return shell::NameOf(object);
}

// Builds the default user interface afresh for each test through the real loader and builder, with
// name-only tools in place of the plug-ins' own. The order matters: the host and the loader come
// first, then the tools, then the build that refers to their wrappers, and last the collection of
// menu items from the finished tree.
class DefaultUserInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_.Attach(new CPluginTestHost());
        loader_ = std::make_unique<CPluginLoader>(host_.Get(), folder_.Path());
        // The host and the loader refer to each other. The host gets a plain pointer that owns
        // nothing, which TearDown clears.
        host_->loader = loader_.get();
        // The view's built-in tool, so that the tool wrapper the mouse configuration names is there.
        loader_->SetBuiltinToolFactory(&CreateViewBuiltinTool);
        // Runs after the factory is set, so that the built-in tool can be made, and before the
        // name-only tools are started by hand.
        loader_->LoadPlugins();
        // The camera tools of the view-tools plug-in, the selection and information tools of their plug-ins.
        for (const wchar_t* name :
             {L"Settings", L"Zoom Area", L"Rotate Camera", L"Move Camera", L"Zoom Camera", L"Select Vertex",
              L"Select Face", L"Select Group", L"Vertex Info", L"Face Info", L"Bone Info"}) {
            // The name has to match the one used by the default tool list and the mouse
            // configuration, since the tests look wrappers up as "./Schema/ToolWrappers/" plus
            // that name. "Move Camera", for one, is what the middle button has to find.
            ComPtr<CNamedTool> tool;
            tool.Attach(new CNamedTool(name));
            // A failure here is fatal and ends SetUp, so no test body runs against a user
            // interface that lacks a tool.
            ASSERT_EQ(loader_->StartTool(tool.Get()), S_OK);
        }
        // The vertex, normal, mesh-key, whole-character and object tools and the widgets of the transform plug-in.
        for (const wchar_t* name : {L"Move Mesh",
                                    L"Rotate Mesh",
                                    L"Scale Mesh",
                                    L"Rotate Normals",
                                    L"Scale Normals",
                                    L"Move Mesh Key",
                                    L"Rotate Mesh Key",
                                    L"Scale Mesh Key",
                                    L"Move All Mesh Key",
                                    L"Rotate All Mesh Key",
                                    L"Scale All Mesh Key",
                                    L"Move All",
                                    L"Rotate All",
                                    L"Scale All",
                                    L"Move Object",
                                    L"Rotate Object",
                                    L"Rotate Object Local",
                                    L"Scale Object",
                                    L"Move",
                                    L"Rotate",
                                    L"Scale",
                                    L"Mesh Widget",
                                    L"Mesh All Widget",
                                    L"Bone Widget",
                                    L"Skeleton Widget",
                                    L"Transform Widget",
                                    L"Transform All Widget",
                                    L"Vertex Anim Widget",
                                    L"Vertex Anim All Widget",
                                    L"Skeletal Anim Widget"}) {
            ComPtr<CNamedTool> tool;
            tool.Attach(new CNamedTool(name));
            ASSERT_EQ(loader_->StartTool(tool.Get()), S_OK);
        }
        // The flat shapes of the flat-shapes plug-in.
        for (const wchar_t* name : {L"Circle", L"Ellipse", L"Square", L"Rectangle", L"Star", L"Cross", L"Triangle",
                                    L"Trapezoid", L"Pentagon", L"Hexagon", L"Octagon", L"Arrow"}) {
            ComPtr<CNamedTool> tool;
            tool.Attach(new CNamedTool(name));
            ASSERT_EQ(loader_->StartTool(tool.Get()), S_OK);
        }
        // Stand-ins for the program's own tools, which the frame's factory makes.
        for (const wchar_t* name : kBuiltinToolNames) {
            // The view's factory set above stands for this one. Starting a second tool of the same
            // name would upset the later check that each built-in name has exactly one wrapper.
            if (wcscmp(name, L"ContextMenu") == 0)
                continue;
            ComPtr<CNamedTool> tool;
            tool.Attach(new CNamedTool(name));
            ASSERT_EQ(loader_->StartTool(tool.Get()), S_OK);
        }
        // The callback stores the new root in the host, from where GetUserInterface fetches it a
        // few lines down. The builder is given the loader by reference, so it must not outlive
        // loader_.
        builder_ = std::make_unique<CUserInterfaceBuilder>(
            host_.Get(), *loader_, folder_.Path(),
            [this](IUserClassRoot* root) { host_->userInterface = ComPtr<IUserClassRoot>(root); });
        ASSERT_EQ(builder_->LoadUserInterface(nullptr), S_OK);
        ASSERT_EQ(host_->GetUserInterface(top_.put()), S_OK);
        // Needs top_, and fills menuItems_ and offered_ once for the test bodies to read.
        CollectMenuItems();
    }
    void TearDown() override
    {
        // The fixture's own hold on the top object goes first; the builder then takes the user
        // interface down while the loader and the host still exist.
        top_ = nullptr;
        // builder_ is null when SetUp stopped before making it.
        if (builder_)
            builder_->DestroyUserInterface();
        // The builder goes before the loader that it was given by reference.
        builder_.reset();
        loader_.reset();
        // The host outlives the loader, so its plain pointer must not keep the old address.
        host_->loader = nullptr;
    }
    // A path that names nothing has to yield a null pointer: the tests check for it to report a
    // missing object.
    ComPtr<IUserObject> At(const std::wstring& path) { return ObjectAt(top_.Get(), path.c_str()); }

    // Every menu item of the main menu and the context menus: the caption
    // chains ("Menu|Item") under which each script is offered.
    void CollectMenuItems()
    {
        // The main menu and the context menus are walked alike, and the class check in the loop
        // passes over the menus and other objects that are no items.
        for (const wchar_t* folder : {L"./Schema/MainMenu", L"./Schema/ContextMenus"})
            for (const ComPtr<IUserObject>& object : shell::DescendantsOf(At(folder).Get(), 0)) {
                if (!shell::DerivesFrom(object.Get(), L"MenuItem"))
                    continue;
                // Stored before the script is looked up, so an item without one stays in
                // menuItems_ and makes EveryItemRunsAScriptAndTheRecentFilesHaveTheirMenu fail
                // instead of vanishing from it.
                menuItems_.push_back(object);
                const ComPtr<IUserObject> script = shell::ScriptOf(object.Get());
                if (!script)
                    continue;
                // The menu's caption loses its letter mark, while the item's caption is taken as
                // it stands. An item "3D" in a menu "P&rojection" is stored as "Projection|3D".
                const std::wstring parent = WithoutAmpersands(TextOf(shell::ParentOf(object.Get()).Get(), L"Caption"));
                // A script may be offered in several places, so each place adds one more chain to
                // that script's list.
                offered_[script.Get()].push_back(parent + L"|" + TextOf(object.Get(), L"Caption"));
            }
        // A tool button's caption is its tip.
        for (const ComPtr<IUserObject>& button : shell::ChildrenOf(At(L"./Schema/MainToolbar").Get()))
            if (const ComPtr<IUserObject> script = shell::ScriptOf(button.Get()))
                offered_[script.Get()].push_back(L"|" + TextOf(button.Get(), L"Caption"));
    }
    // Whether one of the script's menu items shows the caption ("Menu|Item",
    // "Menu|*" or a bare item caption).
    bool Offers(IUserObject* script, const std::wstring& caption) const
    {
        // A script that no item or button runs has no entry, and so offers nothing.
        const auto found = offered_.find(script);
        if (found == offered_.end())
            return false;
        // Where the separator stands in the caption asked for; npos marks a bare item caption,
        // which may stand in any menu or on the toolbar.
        const size_t bar = caption.find(L'|');
        for (const std::wstring& chain : found->second) {
            // The stored chain is split at its first separator: "Flatten|X" gives the item "X" and
            // the menu "Flatten". A toolbar chain starts with the separator, so its menu part is
            // empty.
            const std::wstring item = chain.substr(chain.find(L'|') + 1);
            const std::wstring menu = chain.substr(0, chain.find(L'|'));
            // For "Projection|*" bar is 10, so the menu must equal "Projection" and the star
            // accepts any item. "Flatten|X" needs both parts to match, so an "X" under "Flip
            // Normals" does not count. A bare "Wireframe" compares the item alone.
            if (bar == std::wstring::npos ? item == caption
                                          : menu == caption.substr(0, bar) &&
                                                (caption.substr(bar + 1) == L"*" || item == caption.substr(bar + 1)))
                return true;
        }
        return false;
    }

    // Declared before the loader and the builder, which are both given it, so it is also destroyed
    // after them.
    ComPtr<CPluginTestHost> host_;
    CPluginFolder folder_;
    std::unique_ptr<CPluginLoader> loader_;
    std::unique_ptr<CUserInterfaceBuilder> builder_;
    ComPtr<IUserObject> top_;
    // Holds a reference on each menu item found, with or without a script.
    std::vector<ComPtr<IUserObject>> menuItems_;
    // The key is the plain interface pointer and holds no reference. A lookup works because
    // ScriptOf and At have to give the same pointer for the same script.
    std::map<IUserObject*, std::vector<std::wstring>> offered_;
};

// Walks the table row by row with non-fatal checks, so one run can report many wrong rows.
TEST_F(DefaultUserInterface, EveryCommandHasItsIdKeyAndCaptions)
{
    for (const CommandRow& row : Commands()) {
        const std::wstring path = std::wstring(L"./Schema/Scripts/") + row.path;
        const ComPtr<IUserObject> script = At(path);
        // A missing script is reported by its path and the loop goes on to the next row, since the
        // checks below would use a null pointer.
        if (!script) {
            ADD_FAILURE() << "no script " << ::testing::PrintToString(path);
            continue;
        }
        EXPECT_TRUE(shell::DerivesFrom(script.Get(), L"Command")) << row.id;
        // No row has the ID 0, so a value that could not be read fails the comparison as well.
        LONG id = 0;
        EXPECT_EQ(script->GetValueLongByName(L"CommandID", &id), S_OK);
        EXPECT_EQ(id, row.id) << ::testing::PrintToString(path);
        LONG key = 0;
        // Here 0 is the right answer for many rows, so it is the S_OK check below that catches a
        // failed read.
        DWORD modifiers = 0;
        EXPECT_EQ(script->GetValueLongByName(L"Key", &key), S_OK);
        EXPECT_EQ(script->GetValueDWORDByName(L"Modifiers", &modifiers), S_OK);
        EXPECT_EQ(key, row.key) << row.id;
        EXPECT_EQ(modifiers, row.modifiers) << row.id;
        // Each caption in the row has to be found somewhere. Further places that offer the script
        // are not reported.
        for (const std::wstring& caption : row.captions)
            EXPECT_TRUE(Offers(script.Get(), caption))
                << row.id << " is offered as " << ::testing::PrintToString(caption) << " nowhere";
    }
    // Beyond the columns of the table, the description text of one script is compared as well.
    EXPECT_EQ(TextOf(At(L"./Schema/Scripts/BoneScripts/MakeRoot").Get(), L"Desc"),
              L"Reorganizes the bone hierarchy to make the selected bone the root.");
}

// The commands of the scripts are those of the table, each ID once: a typing
// slip in an ID would run another command. The IDs the dispatcher treats as
// something else (no built-in script, or the customisation window's own) are
// no script's.
TEST_F(DefaultUserInterface, NoScriptCarriesAnIdOutsideTheTable)
{
    // Together with EveryCommandHasItsIdKeyAndCaptions this ties the table and the tree both ways:
    // that test finds rows without a script, this one finds scripts without a row.
    std::set<LONG> known;
    for (const CommandRow& row : Commands())
        known.insert(row.id);
    std::set<LONG> seen;
    for (const ComPtr<IUserObject>& script : shell::DescendantsOf(At(L"./Schema/Scripts").Get(), 0)) {
        // Folders and scripts of other classes carry no command and are passed over.
        if (!shell::DerivesFrom(script.Get(), L"Command"))
            continue;
        // The result of the read is not checked: a script whose ID cannot be read keeps 0, which
        // is not in the table and so fails the next check.
        LONG id = 0;
        script->GetValueLongByName(L"CommandID", &id);
        EXPECT_TRUE(known.contains(id)) << NameOfObject(script.Get()).c_str() << " " << id;
        // insert reports false when the number is already there, which marks the second script
        // with that ID. A script that was given a neighbour's valid ID passes the table check and
        // is caught here.
        EXPECT_TRUE(seen.insert(id).second) << "ID " << id << " twice";
    }
    // None of these numbers is in the table, so the loop has already complained if a script
    // carries one. The list still matters when a row is added: it fails even if the table and a
    // script agree on such a number.
    for (LONG other : {533, 598, 32971, 32973, 541, 542, 386, 388, 389, 391, 407, 411, 438, 439, 517})
        EXPECT_FALSE(seen.contains(other)) << other;
}

// A menu item, tool button or context-menu item whose script path names
// nothing would show and do nothing; the recent files need their menu.
TEST_F(DefaultUserInterface, EveryItemRunsAScriptAndTheRecentFilesHaveTheirMenu)
{
    // Without this an empty collection would let the loop pass with nothing checked.
    ASSERT_FALSE(menuItems_.empty());
    for (const ComPtr<IUserObject>& item : menuItems_)
        EXPECT_TRUE(shell::ScriptOf(item.Get())) << TextOf(item.Get(), L"Caption").c_str();
    // The toolbar's buttons are not in menuItems_, so they are checked here. Children of other
    // classes need no script.
    for (const ComPtr<IUserObject>& button : shell::ChildrenOf(At(L"./Schema/MainToolbar").Get()))
        if (shell::DerivesFrom(button.Get(), L"ToolButton"))
            EXPECT_TRUE(shell::ScriptOf(button.Get())) << NameOfObject(button.Get()).c_str();
    // Gathered with |=, so one match is enough and later menus cannot undo it. The name is
    // compared without regard to case.
    bool recentFiles = false;
    for (const ComPtr<IUserObject>& menu : shell::DescendantsOf(At(L"./Schema/MainMenu").Get(), 0))
        recentFiles |= shell::DerivesFrom(menu.Get(), L"Menu") &&
                       shell::SameNoCase(NameOfObject(menu.Get()).c_str(), L"RecentFiles");
    EXPECT_TRUE(recentFiles);
    // The customisation and the texture roads look here.
    EXPECT_TRUE(At(L"./Schema/TextureDirectories"));
}

// The Joint Editor offers these two presets from the start.
TEST_F(DefaultUserInterface, TheJointPresetsAllowEverythingOrNothing)
{
    // Both presets have full sweeps of 360, so among the checked values JointType alone tells them
    // apart: 7 for Unrestricted and 0 for Fixed.
    const struct {
        const wchar_t* path;
        DWORD jointType;
        float pitchSweep, yawSweep;
    } cases[] = {{L"./Schema/JointPresets/Unrestricted", 7, 360, 360}, {L"./Schema/JointPresets/Fixed", 0, 360, 360}};
    for (const auto& c : cases) {
        const ComPtr<IUserObject> preset = At(c.path);
        ASSERT_TRUE(preset) << ::testing::PrintToString(std::wstring(c.path));
        // Starts at 99, because 0 is the right answer for Fixed and a value left unread must not
        // pass for it.
        DWORD type = 99;
        float pitch = 0, yaw = 0;
        EXPECT_EQ(preset->GetValueDWORDByName(L"JointType", &type), S_OK);
        EXPECT_EQ(preset->GetValueFloatByName(L"PitchSweep", &pitch), S_OK);
        EXPECT_EQ(preset->GetValueFloatByName(L"YawSweep", &yaw), S_OK);
        EXPECT_EQ(type, c.jointType) << ::testing::PrintToString(std::wstring(c.path));
        EXPECT_EQ(pitch, c.pitchSweep);
        EXPECT_EQ(yaw, c.yawSweep);
    }
}

// Alt and a menu's underlined letter open that menu only while no key
// binding takes Alt with that letter: the binding runs first. Every menu of
// the bar has a letter of its own, and no default binding of any object of
// the user interface holds Alt alone with it (Alt with Shift or Ctrl leaves
// the letter to the menu).
TEST_F(DefaultUserInterface, EveryMenuOfTheBarOpensByALetterNoBindingTakes)
{
    // Maps a capital letter to the caption of its menu. It serves twice: first to find two menus
    // that share a letter, then to look up the keys of the bindings.
    std::map<wchar_t, std::wstring> menus;
    // Takes the direct children, since the sub-menus do not stand on the bar.
    for (const ComPtr<IUserObject>& menu : shell::ChildrenOf(At(L"./Schema/MainMenu").Get())) {
        if (!shell::DerivesFrom(menu.Get(), L"Menu"))
            continue;
        const std::wstring caption = TextOf(menu.Get(), L"Caption");
        // For a caption such as "Fi&le" mark is 2, and the letter is the "l" after it, stored as
        // "L".
        const size_t mark = caption.find(L'&');
        ASSERT_NE(mark, std::wstring::npos) << "no letter in " << ::testing::PrintToString(caption);
        // A mark at the very end would have no letter after it.
        ASSERT_LT(mark + 1, caption.size()) << ::testing::PrintToString(caption);
        // The search starts right behind the first mark, so a doubled ampersand fails here as
        // well.
        EXPECT_EQ(caption.find(L'&', mark + 1), std::wstring::npos)
            << "two letters in " << ::testing::PrintToString(caption);
        // Raised to a capital because the virtual-key code of a letter is its capital ASCII
        // character, and the bindings are looked up by that code.
        const wchar_t letter = wchar_t(towupper(caption[mark + 1]));
        // On a clash emplace leaves the first menu in place and returns its entry, so the message
        // can name both captions.
        const auto [taken, fresh] = menus.emplace(letter, caption);
        EXPECT_TRUE(fresh) << ::testing::PrintToString(caption) << " shares its letter with "
                           << ::testing::PrintToString(taken->second);
    }
    // Fatal, because a missing menu would leave its letter unchecked below. Two menus with the
    // same letter also make the count fall short.
    ASSERT_EQ(menus.size(), 11u) << "the bar's menus";
    const std::vector<ComPtr<IUserObject>> bindings = shell::DescendantsOf(top_.Get(), 126);
    // A lower bound that keeps the loop meaningful: an empty or nearly empty list would pass
    // without proving anything.
    ASSERT_GT(bindings.size(), 100u) << "the default bindings";
    for (const ComPtr<IUserObject>& binding : bindings) {
        // Starts as no key, so a binding whose key cannot be read is passed over below.
        LONG key = kNoKey;
        DWORD modifiers = 0;
        binding->GetValueLongByName(L"Key", &key);
        binding->GetValueDWORDByName(L"Modifiers", &modifiers);
        // Compares the whole modifier value, so Alt with Shift, which is 6, is passed over. The
        // range check drops kNoKey and makes sure that the cast to wchar_t below loses nothing.
        if (modifiers != kAlt || key < 0 || key > 0xFFFF)
            continue;
        // The table gives ShowBackfaces Alt+F, for example, so a menu of the bar marked "&File"
        // would be reported here.
        if (const auto menu = menus.find(wchar_t(key)); menu != menus.end())
            ADD_FAILURE() << "Alt+" << char(key) << " of " << NameOfObject(binding.Get()).c_str()
                          << " takes the letter of " << ::testing::PrintToString(menu->second);
    }
}

// Says by which typed getter a preference is read and to which type its expected value is
// converted.
enum class Kind { Dword, Float, Long, Bool };
struct PreferenceRow {
    // The object's name below "./Schema/Preferences/"; the property beside it is read from that
    // object.
    const wchar_t* object;
    const wchar_t* property;
    Kind kind;
    // A double holds the expected values of all four kinds in one column. A 32-bit colour such as
    // 0xFFC4C4B4 fits exactly, and the fractions are narrowed to float before they are compared.
    double value;
};

// The preferences the 3D view binds to, with the values a new view starts
// from (the navigation step forward and the wheel's direction as the editor
// ships them).
TEST_F(DefaultUserInterface, ThePreferencesHoldTheViewsDefaults)
{
    // The object is looked up again for each row, so the rows may stand in any order and an object
    // may appear in many of them.
    const PreferenceRow rows[] = {
        {L"Grid", L"SnapToGrid", Kind::Bool, 0},
        {L"Grid", L"SnapXToGrid", Kind::Bool, 0},
        {L"Grid", L"SnapYToGrid", Kind::Bool, 0},
        {L"Grid", L"SnapZToGrid", Kind::Bool, 0},
        {L"Face", L"SelectionFillMode", Kind::Long, 1},
        {L"Face", L"SelectionTransparency", Kind::Float, 0.5},
        {L"View", L"BackColor", Kind::Dword, 0xFFC4C4B4},
        {L"Grid", L"GridColor", Kind::Dword, 0xFFAFAFAF},
        {L"Grid", L"MajorGridColor", Kind::Dword, 0xFF878787},
        {L"View", L"ToolColor", Kind::Dword, 0xFF00FF00},
        {L"View", L"ToolBackFaceColor", Kind::Dword, 0xFF0000FF},
        {L"Face", L"SelectedFaceColor", Kind::Dword, 0xFF0000FF},
        {L"Vertex", L"SelectedVertexColor", Kind::Dword, 0xFFFF00FF},
        {L"Vertex", L"VertexColor", Kind::Dword, 0xFF00FFFF},
        {L"View", L"AmbientColor", Kind::Dword, 0xFF404040},
        {L"View", L"DiffuseColor", Kind::Dword, 0xFFC0C0C0},
        {L"Bone", L"BoneColor", Kind::Dword, 0xFFFF0000},
        {L"Bone", L"SelectedBoneColorPrimary", Kind::Dword, 0xFF0000FF},
        {L"Bone", L"SelectedBoneColor", Kind::Dword, 0xFF00C000},
        {L"Face", L"WireFrameColor", Kind::Dword, 0xFFFFFFFF},
        {L"Assignments", L"WeightColorMin", Kind::Dword, 0xFFFF0000},
        {L"Assignments", L"WeightColorMid", Kind::Dword, 0xFF00FFFF},
        {L"Assignments", L"WeightColorMax", Kind::Dword, 0xFF0000FF},
        {L"Grid", L"XAxisColor", Kind::Dword, 0xFFFF0000},
        {L"Grid", L"YAxisColor", Kind::Dword, 0xFF0000FF},
        {L"Grid", L"ZAxisColor", Kind::Dword, 0xFF00FF00},
        {L"Assignments", L"AssignmentTransparency", Kind::Float, 0.2},
        {L"Grid", L"GridRadius", Kind::Float, 300},
        {L"Grid", L"GridSpacing", Kind::Float, 10},
        {L"Bone", L"BoneSize", Kind::Float, 4},
        {L"Vertex", L"VertexSize", Kind::Float, 3},
        {L"Grid", L"MajorGridSpacing", Kind::Long, 5},
        {L"Grid", L"AxisLength", Kind::Float, 100},
        {L"View", L"RedrawAllViewports", Kind::Bool, 1},
        {L"Assignments", L"ShowAssignmentsBone", Kind::Dword, 1},
        {L"Assignments", L"ShowAssignmentsVertex", Kind::Dword, 1},
        {L"Navigation", L"MoveAmount", Kind::Float, 0.5},
        {L"Navigation", L"RotateAmount", Kind::Float, 1.0},
        {L"Navigation", L"ZoomAmount", Kind::Float, 0.1},
        {L"Navigation", L"ForwardAmount", Kind::Float, 20},
        {L"Navigation", L"ReverseWheel", Kind::Bool, 1},
        {L"View", L"CoordSystem", Kind::Long, 0},
        {L"View", L"AnimationType", Kind::Long, 0},
    };
    for (const PreferenceRow& row : rows) {
        const ComPtr<IUserObject> object = At(std::wstring(L"./Schema/Preferences/") + row.object);
        // Fatal, since the getters below are called on this object; a missing one ends the test
        // with its name in the message.
        ASSERT_TRUE(object) << ::testing::PrintToString(std::wstring(row.object));
        // The rows of one kind share the same check lines, so the message has to say which
        // preference failed.
        const std::string name = ::testing::PrintToString(std::wstring(row.object) + L"/" + row.property);
        switch (row.kind) {
        case Kind::Dword: {
            // No Dword row expects 0, so a value left unread fails the comparison too.
            DWORD value = 0;
            EXPECT_EQ(object->GetValueDWORDByName(row.property, &value), S_OK) << name;
            EXPECT_EQ(value, DWORD(row.value)) << name;
            break;
        }
        case Kind::Float: {
            float value = 0;
            EXPECT_EQ(object->GetValueFloatByName(row.property, &value), S_OK) << name;
            // Fractions such as 0.1 and 0.2 have no exact binary form, so both sides are compared
            // as floats with a difference of a few last places allowed.
            EXPECT_FLOAT_EQ(value, float(row.value)) << name;
            break;
        }
        case Kind::Long: {
            // Starts at -1 because CoordSystem and AnimationType expect 0.
            LONG value = -1;
            EXPECT_EQ(object->GetValueLongByName(row.property, &value), S_OK) << name;
            EXPECT_EQ(value, LONG(row.value)) << name;
            break;
        }
        case Kind::Bool: {
            // 2 is neither TRUE nor FALSE but counts as true below, so an unread value fails the
            // four snap rows, which expect false. For the rows that expect true the S_OK check has
            // to catch it.
            BOOL value = 2;
            EXPECT_EQ(object->GetValueBoolByName(row.property, &value), S_OK) << name;
            // Compares truth and not numbers, so a value other than 0 passes for true, whichever
            // it is.
            EXPECT_EQ(value != FALSE, row.value != 0) << name;
            break;
        }
        }
    }
}

// The View preference names the shipped mouse configuration, bound to F2:
// the middle button moves the camera, Ctrl with it zooms, the right button
// rotates, Ctrl with it opens the context menu, and every other gesture
// (the left button among them) is the tool chosen in the Tools pane.
TEST_F(DefaultUserInterface, TheShippedMouseConfigurationDrivesTheCameraAndTheContextMenu)
{
    const ComPtr<IUserObject> config = At(L"./Schema/MouseConfigurations/Default");
    ASSERT_TRUE(config);
    // Compares the objects and not their names, so another configuration that is merely called
    // Default would not do.
    EXPECT_TRUE(SameComObject(ObjectRefOf(At(L"./Schema/Preferences/View").Get(), L"MouseConfig").Get(), config.Get()));
    LONG key = 0;
    // Starts at 1 because the expected value is 0, just as key starts at 0 because VK_F2 is not 0.
    DWORD modifiers = 1;
    EXPECT_EQ(config->GetValueLongByName(L"Key", &key), S_OK);
    EXPECT_EQ(config->GetValueDWORDByName(L"Modifiers", &modifiers), S_OK);
    EXPECT_EQ(key, VK_F2);
    EXPECT_EQ(modifiers, 0u);
    // The four gestures that name a tool. A gesture that is missing from this map has to be left
    // empty in the configuration.
    const std::map<std::wstring, std::wstring> tools = {{L"Middle", L"Move Camera"},
                                                        {L"Ctrl+Middle", L"Zoom Camera"},
                                                        {L"Right", L"Rotate Camera"},
                                                        {L"Ctrl+Right", L"ContextMenu"}};
    // Three buttons with eight sets of modifiers give 24 gestures. The modifiers are written in
    // the fixed order Ctrl, Alt, Shift, because the joined text is the name of the property read
    // from the configuration.
    for (const wchar_t* button : {L"Left", L"Middle", L"Right"})
        for (const wchar_t* keys :
             {L"", L"Ctrl+", L"Alt+", L"Shift+", L"Ctrl+Alt+", L"Ctrl+Shift+", L"Alt+Shift+", L"Ctrl+Alt+Shift+"}) {
            // "Ctrl+" and "Middle" give "Ctrl+Middle", for example, which the map sends to Zoom
            // Camera.
            const std::wstring gesture = std::wstring(keys) + button;
            const auto named = tools.find(gesture);
            // Null for the twenty gestures without a tool; for the other four, the wrapper found
            // under the tool's name.
            const ComPtr<IUserObject> expected =
                named == tools.end() ? nullptr : At(L"./Schema/ToolWrappers/" + named->second);
            // Without this check a missing wrapper would give null, an empty property would match
            // it, and the gesture would pass as if no tool belonged to it. The message may read
            // named->second, because the check cannot fail for a gesture outside the map.
            EXPECT_TRUE(named == tools.end() || expected) << ::testing::PrintToString(named->second);
            // For a gesture without a tool both sides have to be null, and SameComObject has to
            // count two nulls as the same.
            EXPECT_TRUE(SameComObject(ObjectRefOf(config.Get(), gesture.c_str()).Get(), expected.Get()))
                << ::testing::PrintToString(gesture);
        }
}

// The tool box shows the display list "Default": its eleven categories in
// order, each shortcut naming the one wrapper the host registered for its
// tool (the defaults bring keys and settings to it, never a second object)
// or a tool object of the user interface.
TEST_F(DefaultUserInterface, TheDefaultToolListNamesTheRegisteredWrappers)
{
    // The path is in lower case, while other tests write "./Schema" with a capital, so the lookup
    // has to ignore case.
    const ComPtr<IUserObject> list = At(L"./schema/tooldisplaylists/default");
    ASSERT_TRUE(list);
    EXPECT_TRUE(shell::DerivesFrom(list.Get(), L"Binding")) << "a list can be picked by a key";
    // The order counts: the two vectors are compared as a whole at the end, so a swapped, missing
    // or extra category fails.
    const std::vector<std::wstring> expected = {L"Select",           L"Hide",    L"Create 3D", L"Create 2D",
                                                L"Transform",        L"Mesh",    L"Bone",      L"Skeletal Animation",
                                                L"Vertex Animation", L"Texture", L"Camera"};
    std::vector<std::wstring> categories;
    // Gathers the shortcut names across the categories for the check of the built-in tools at the
    // end.
    std::set<std::wstring> listed;
    for (const ComPtr<IUserObject>& category : shell::ChildrenOf(list.Get())) {
        EXPECT_TRUE(shell::DerivesFromId(category.Get(), 17)) << ::testing::PrintToString(NameOfObject(category.Get()));
        categories.push_back(NameOfObject(category.Get()));
        for (const ComPtr<IUserObject>& shortcut : shell::ChildrenOf(category.Get())) {
            // A shortcut carries the name of its tool, and that name alone leads to the target
            // expected of it.
            const std::wstring name = NameOfObject(shortcut.Get());
            EXPECT_TRUE(shell::DerivesFromId(shortcut.Get(), 16)) << ::testing::PrintToString(name);
            // A tool of the user interface itself is its own target.
            ComPtr<IUserObject> wrapper = At(L"./Schema/ToolWrappers/" + name);
            // The shape tools, such as Box, are objects in the Tools folder, so the name is tried
            // there when no wrapper has it.
            if (!wrapper)
                wrapper = At(L"./Schema/Tools/" + name);
            // Fatal, because against a null wrapper a shortcut with an empty Target could pass the
            // next check.
            ASSERT_TRUE(wrapper) << ::testing::PrintToString(name);
            // A second object with the right name is not enough: the target has to be the very
            // object found under the path.
            EXPECT_TRUE(SameComObject(ObjectRefOf(shortcut.Get(), L"Target").Get(), wrapper.Get()))
                << ::testing::PrintToString(name);
            listed.insert(name);
        }
    }
    EXPECT_EQ(categories, expected);
    // Counts the wrappers by name, so one that was made twice shows up as 2.
    std::map<std::wstring, int> wrappers;
    for (const ComPtr<IUserObject>& wrapper : shell::ChildrenOf(At(L"./Schema/ToolWrappers").Get()))
        ++wrappers[NameOfObject(wrapper.Get())];
    for (const wchar_t* name : kBuiltinToolNames) {
        // operator[] enters a name that was not found with the count 0, so a missing wrapper fails
        // here just as a doubled one does.
        EXPECT_EQ(wrappers[name], 1) << ::testing::PrintToString(std::wstring(name));
        // ContextMenu is the exception: it needs its wrapper for the mouse configuration but does
        // not have to stand in the tool box.
        EXPECT_TRUE(wcscmp(name, L"ContextMenu") == 0 || listed.count(name))
            << ::testing::PrintToString(std::wstring(name));
    }
}

// The tools preference with its defaults, and the wrapper the tool box answers through.
TEST_F(DefaultUserInterface, TheToolsPreferenceNamesTheDefaultList)
{
    const ComPtr<IUserObject> tools = At(L"./schema/preferences/tools");
    ASSERT_TRUE(tools);
    EXPECT_TRUE(shell::DerivesFrom(tools.Get(), L"Preference"));
    // The last argument is the opposite of the expected answer, here and in the next line, so an
    // answer that merely fell back on it would fail.
    EXPECT_FALSE(shell::BoolOf(tools.Get(), L"ShowTree", true));
    EXPECT_TRUE(shell::BoolOf(tools.Get(), L"RestoreTools", false));
    // The reference has to lead to the same list object that
    // TheDefaultToolListNamesTheRegisteredWrappers goes through.
    EXPECT_TRUE(
        SameComObject(ObjectRefOf(tools.Get(), L"ToolList").Get(), At(L"./schema/tooldisplaylists/default").Get()));
    // The parentheses and the space are part of the object's name in the path.
    const ComPtr<IUserObject> selected = At(L"./schema/toolwrappers/(selected tool)");
    ASSERT_TRUE(selected);
    EXPECT_TRUE(shell::DerivesFrom(selected.Get(), L"ToolWrapper"));
}

// Each built-in tool's wrapper carries its key.
TEST_F(DefaultUserInterface, TheBuiltinToolsWrappersHaveTheirKeys)
{
    // Each key is given as the character it types; 0 marks a tool whose wrapper has to have no
    // key.
    const std::pair<const wchar_t*, char> keys[] = {
        {L"Select Bone", 'b'},
        {L"Hide Vertex", 'c'},
        {L"Hide Face", 'd'},
        {L"Mirror", 'n'},
        {L"Extrude", 'e'},
        {L"Split", 'x'},
        {L"Rotate Key", ','},
        {L"Rotate Key Local", '.'},
        {L"Translate Key", '/'},
        {L"Scale Key", '\''},
        {L"Inverse Kinematics", 'i'},
        {L"Split Edges", 0},
        {L"Split Bone", 0},
        {L"Translate Key Local", 0},
    };
    for (const auto& [name, key] : keys) {
        const ComPtr<IUserObject> wrapper = At(std::wstring(L"./Schema/ToolWrappers/") + name);
        ASSERT_TRUE(wrapper) << ::testing::PrintToString(std::wstring(name));
        // 0 is neither one of the expected key codes nor kNoKey, so an unread value fails for
        // tools with a key and for those without.
        LONG code = 0;
        EXPECT_EQ(wrapper->GetValueLongByName(L"Key", &code), S_OK);
        // VkKeyScanA returns the virtual-key code in the low byte and the Shift state in the high
        // byte, so the mask keeps the key alone: 'b' gives 0x42. For characters such as ',' and
        // '/' the code depends on the keyboard layout in use, so the expected value is worked out
        // when the test runs.
        EXPECT_EQ(code, key ? LONG(VkKeyScanA(key) & 0xFF) : kNoKey) << ::testing::PrintToString(std::wstring(name));
    }
}

} // namespace

// Create 3D lists the seven shape tools of the user interface, each an
// object of its own class with its key, its clicks' state at rest and the
// defaults its settings start from.
TEST_F(DefaultUserInterface, TheShapeToolsStandInTheToolsFolderWithTheirKeysAndDefaults)
{
    // Describes one shape tool by its own class, its key and a single count setting with the value
    // that it starts from.
    struct Row {
        const wchar_t* name;
        const wchar_t* className;
        // Held as text, but the check uses its first character alone.
        const wchar_t* key;
        // The name of the property to read, which differs from tool to tool: "Sides" for the cone,
        // "HeightSegs" for the tube. The number beside it is the expected default.
        const wchar_t* count;
        LONG value;
    };
    // Seven rows for the keys 3 to 9. A shape tool added to the user interface goes unnoticed here
    // until it gets a row.
    for (const Row& row :
         {Row{L"Box", L"BoxTool", L"3", L"WidthSegs", 1}, Row{L"Cone", L"ConeTool", L"4", L"Sides", 8},
          Row{L"Cylinder", L"CylinderTool", L"5", L"CapSegs", 1}, Row{L"Sphere", L"SphereTool", L"6", L"Segments", 4},
          Row{L"Geosphere", L"GeosphereTool", L"7", L"Subdivisions", 3},
          Row{L"Tube", L"TubeTool", L"8", L"HeightSegs", 1}, Row{L"Torus", L"TorusTool", L"9", L"Segments", 16}}) {
        const std::wstring name = row.name;
        const ComPtr<IUserObject> tool = At(L"./Schema/Tools/" + name);
        ASSERT_TRUE(tool) << ::testing::PrintToString(name);
        EXPECT_TRUE(shell::DerivesFrom(tool.Get(), row.className)) << ::testing::PrintToString(name);
        // Checked apart from the tool's own class, so a class that no longer derives from
        // ShapeTool is reported by itself.
        EXPECT_TRUE(shell::DerivesFrom(tool.Get(), L"ShapeTool")) << ::testing::PrintToString(name);
        // One variable serves four reads, and a failed read would leave the number before it: Box
        // expects 1 for Origin and 1 again for WidthSegs. The S_OK check in front of each
        // comparison is what catches that.
        LONG value = -1;
        EXPECT_EQ(tool->GetValueLongByName(L"Key", &value), S_OK);
        // "3" gives 0x33, for example. The mask drops the Shift state, which is set on keyboard
        // layouts where the digits need Shift.
        EXPECT_EQ(value, LONG(VkKeyScanA(char(row.key[0])) & 0xFF)) << ::testing::PrintToString(name);
        EXPECT_EQ(tool->GetValueLongByName(L"Origin", &value), S_OK);
        EXPECT_EQ(value, 1) << "Center";
        EXPECT_EQ(tool->GetValueLongByName(row.count, &value), S_OK);
        EXPECT_EQ(value, row.value) << ::testing::PrintToString(name);
        EXPECT_EQ(tool->GetValueLongByName(L"CurClick", &value), S_OK);
        EXPECT_EQ(value, 0) << ::testing::PrintToString(name);
        // Made anew for each tool, so the reference that QueryInterface gives is released at the
        // end of the round.
        ComPtr<IVisualPlugin> plugin;
        EXPECT_EQ(tool->QueryInterface(IID_PPV_ARGS(plugin.put())), S_OK) << "the view drives it as a tool";
    }
}
