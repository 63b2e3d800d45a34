// The information tools: the vertex, face or bone under the cursor read out
// in a popup beside it, and a click that opens the item's edit dialog, each
// apply one undo step.
#pragma once

#include "Kinovane_h.h"
#include "KeyFrameListInterface.h"
#include "VisualPlugin.h"
#include "WindowRouting.h"
#include "com/ComPtr.h"

#include <string>
#include <vector>

namespace kinovane::vorninfo {

enum class InfoKind { Vertex, Face, Bone };

// The tool of the kind, made directly.
HRESULT CreateInfoTool(InfoKind kind, IVisualPlugin** tool) noexcept;
void LoadToolIcons(HINSTANCE instance) noexcept;

// ---- read-outs ----

// The object's name (at most 64 characters) in the ANSI code page; "" when it has none.
std::string ObjectName(IUnknown* object);

// "%.6f" in the user's number format: its decimal separator, leading zero
// and negative form, without digit grouping (at most 31 characters).
std::string FormatReal6(float value);
// A typed number: the user's format first, else the C library's reading (0
// when nothing numeric leads the text).
float ParseReal(const std::string& text) noexcept;

// Rotation X, Y, Z in degrees, position and scale of a row-vector matrix
// (translation in the fourth row): the scale is the length of each of the
// first three rows.
void DecomposeMatrix(const tagMatrix& m, float values[9]) noexcept;
// Scaling(scale) x RotationXYZDegrees(rotation) x Translation(position).
tagMatrix ComposeMatrix(const float values[9]) noexcept;
// The model-space transforms of every bone at the frame (identity where the
// skeleton has no bone); without an animation the rest pose.
void BoneTransforms(ISkeleton* skeleton, LONG frame, IAnimation* animation, tagMatrix (&matrices)[256]) noexcept;
// The selected animation and its current frame (0 without one).
ComPtr<IAnimation> SelectedAnimation(IEditCharacter* host, LONG* frame) noexcept;
// A track of the bone's key list for the animation: 0 rotation, 1
// translation, 2 scaling; null when the bone has no such list.
ComPtr<IKeyFrameList> KeyTrack(IBone* bone, IAnimation* animation, int which) noexcept;
// The bone's local values at the frame: its keys with an animation (a list
// the bone lacks leaves its three values as they were), else its matrix.
void LocalValues(IBone* bone, IAnimation* animation, LONG frame, float values[9]) noexcept;
// Local then model-space values of the bone at the selected animation's frame.
void BoneReadout(IEditCharacter* host, IBone* bone, float values[18]) noexcept;

// The weights of the vertex's four bone slots: blend0 to blend2, and for
// slot 3 what the slots 0 to 2 that hold a bone leave of 1.
void SlotWeights(const tagVornVertex& vertex, float weights[4]) noexcept;
std::vector<std::string> VertexLines(LONG index, const tagVornVertex& vertex, ISkeleton* skeleton);
std::vector<std::string> FaceLines(LONG index, const tagVornTriangle& face, IUserObject* tree);
std::vector<std::string> BoneLines(IEditCharacter* host, IBone* bone);

// Where a popup of the size goes beside the cursor, kept inside the work
// area: below right of the cursor, above it near the bottom, against the
// right edge near it.
RECT PopupPlacement(SIZE size, POINT cursor, const RECT& work) noexcept;

// The popup that shows the lines: owned by the main window, never activated,
// shown 150 ms after it was filled, hidden when the mouse moves onto it. Its
// window text holds the lines, one a line, for whoever reads it.
class CInfoPopup {
public:
    explicit CInfoPopup(int slots) noexcept : slots_(slots) {}
    ~CInfoPopup() { Destroy(); }
    CInfoPopup(const CInfoPopup&) = delete;
    CInfoPopup& operator=(const CInfoPopup&) = delete;

    void Create(HWND owner) noexcept;
    void Destroy() noexcept;
    bool Exists() const noexcept { return window_ && IsWindow(window_); }
    // Replaces the lines (hidden meanwhile), sizes the window to them and
    // places it beside the cursor.
    void Fill(std::vector<std::string> lines) noexcept;
    void ShowLater() noexcept;
    void Hide() noexcept;
    HWND Handle() const noexcept { return window_; }

private:
    friend struct WindowRouting<CInfoPopup>;
    void AttachWindow(HWND window) noexcept;
    LRESULT RouteMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint() noexcept;
    int LineHeight(HDC dc) const noexcept;

    int slots_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    std::vector<std::string> lines_;
};

// ---- edit dialogs (modal over the owner); each apply adds one undo unit ----

INT_PTR ShowVertexDialog(HWND owner, IEditCharacter* host, IMesh* mesh, LONG index) noexcept;
INT_PTR ShowFaceDialog(HWND owner, IEditCharacter* host, IMesh* mesh, LONG index) noexcept;
INT_PTR ShowBoneDialog(HWND owner, IEditCharacter* host, IBone* bone) noexcept;

// Adds to the open edit's step a unit that swaps the stored record with the
// live one at the index; an index the mesh no longer has is skipped.
void AddRecordUndoUnit(IMesh* mesh, LONG index, bool face) noexcept;

} // namespace kinovane::vorninfo
