// "Assign Influences + Weights": the modeless window through which the user
// puts bones into the channels (bone slots) of the selected vertices of the
// default mesh and sets their weights, lists the bones influencing the
// selection, limits a change to a subset and a weight range, highlights in
// the 3D view the vertices a change would touch, coloured by weight, and
// drags a weight live along a colour gradient.
#pragma once

#include "EventSinkBase.h"
#include "GradientBar.h"
#include "Kinovane_h.h"
#include "ViewDrawing.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "commands/WeightAssignment.h"
#include "dialogs/AssignWeightsResources.h"
#include "mesh/MeshLock.h"

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CSinkAdvise;

namespace kinovane {

// The weight colours: 257 entries from the lowest colour over the middle one
// to the highest (colour references, top byte 0xFF).
class CWeightColors {
public:
    void Build(ULONG lowest, ULONG middle, ULONG highest) noexcept;
    // The colour of a weight clamped to 0..1 (not a number counts as 1):
    // 0.5 is exactly the middle colour, 1 the highest.
    ULONG ColorOf(float weight) const noexcept;

private:
    std::array<ULONG, 257> table_{};
};

// Messages of the window: the gradient bar's three (sent), and the redraw
// it posts itself.
inline constexpr UINT kMsgAssignRedraw = WM_USER + 37;

class CAssignWeightsDialog final : public CComObject<Body<CEventSinkBase, IKinovaneEvents>, IViewRenderSink> {
public:
    static HRESULT Create(CAssignWeightsDialog** out) noexcept;

    // Keeps the host and the view and reads the weight colours; before each window.
    void Initialize(IEditCharacter* host, ICharacterView* view) noexcept;
    // The window from template 319 over `owner`, shown; it posts
    // `closedMessage` to the host's window when it is gone.
    HWND CreateModeless(HWND owner, UINT closedMessage) noexcept;
    HWND Window() const noexcept { return window_; }

    // Message boxes go through here (tests answer them).
    std::function<int(HWND, const wchar_t*, const wchar_t*, UINT)> messageBox;

    const CWeightColors& Colors() const noexcept { return colors_; }
    // The selected vertices a change touches now, and their colour.
    std::vector<USHORT> Highlighted(ULONG* color = nullptr) noexcept;

    // ---- the dialog procedure's calls ----
    INT_PTR OnDialogInit(HWND window) noexcept;
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnDialogGone() noexcept;

    // ---- events of the character ----
    HRESULT OnRefresh(tagVornEvent* event) noexcept override;
    HRESULT OnConstructor(tagVornEvent* event) noexcept override;
    HRESULT OnRemove(tagVornEvent* event) noexcept override;
    HRESULT OnProperty(tagVornEvent* event) noexcept override;
    HRESULT OnSelChange(tagVornEvent* event) noexcept override;

    // ---- the view's render sink ----
    STDMETHODIMP OnRender(SHORT pane, SHORT viewDir) noexcept override;
    STDMETHODIMP OnViewChanged(SHORT, SHORT) noexcept override { return E_NOTIMPL; }

    ~CAssignWeightsDialog() override;

private:
    CAssignWeightsDialog() = default;

    ComPtr<IMesh> DefaultMesh() noexcept;
    bool Checked(int id) const noexcept;
    int Channel() const noexcept;
    BYTE ChosenBone() const noexcept;
    BYTE SubsetBone() const noexcept; // 0 when none
    bool SubsetMode() const noexcept;
    WeightBounds Bounds() const noexcept;
    WeightTarget Target() const noexcept;

    void ReadSettings() noexcept;
    void WriteSettings() noexcept;
    void FillBoneList() noexcept;
    void ChooseBone(BYTE id) noexcept;
    void RebuildSnapshot() noexcept;
    void RebuildStatistics() noexcept;
    void SelectStatistic(BYTE bone) noexcept;
    void UpdateWeightDisplay() noexcept;
    void ShowWeight(float weight, bool writeText) noexcept;
    void SetAdvanced(bool advanced) noexcept;
    void ApplySubsetMode() noexcept;
    void EnableThresholds() noexcept;
    void Assign(int what, const wchar_t* undoText, const wchar_t* caption) noexcept;
    void BeginDrag() noexcept;
    void MoveDrag() noexcept;
    void EndDrag() noexcept;
    void Deselect(bool highlighted) noexcept;
    void DrawStatistic(const DRAWITEMSTRUCT& item) noexcept;
    void OnCommand(int id, int code) noexcept;
    void OnClose() noexcept;
    void OnDestroy() noexcept;
    void Redraw() noexcept;
    int Message(const wchar_t* text, const wchar_t* caption) noexcept;

    HWND window_ = nullptr;
    bool writingText_ = false;
    bool initialising_ = false;
    UINT closedMessage_ = 0;
    ComPtr<IEditCharacter> host_;
    ComPtr<ICharacterView> view_;
    ULONG cookie_ = 0;
    ULONG lowest_ = 0, middle_ = 0, highest_ = 0;
    CWeightColors colors_;
    views::CGradientBar gradient_;
    views::CBarWindow colorBox_;
    bool advanced_ = false;
    SIZE collapsed_{}, full_{};
    WeightSnapshot snapshot_;
    std::unique_ptr<CSinkAdvise> renderSink_;
    // The influences listed, by bone ID: the list holds IDs only, so a bone
    // that goes leaves no entry pointing at it.
    std::vector<BoneInfluence> influences_;

    struct Drag {
        bool active = false;
        bool open = false; // the undo group and the lock are held
        ComPtr<IMesh> mesh;
        std::unique_ptr<CMeshLock> lock;
        WeightTarget target;
        bool adjust = false;
        std::vector<USHORT> highlighted;
        WeightSnapshot start;
    } drag_;
};

// The window the frame toggles: created, initialised and shown over `owner`;
// null when it cannot be made. `object` receives the window's object.
HWND OpenAssignWeightsDialog(HWND owner, IEditCharacter* host, ICharacterView* view, UINT closedMessage,
                             ComPtr<IUnknown>& object) noexcept;

} // namespace kinovane
