// The Joint Editor: a modeless tool window over the rotation limits of one
// bone's joint (which turning motions it allows; for pitch and yaw the start
// and the range in degrees), with two angle pickers, typed fields, presets
// from the user interface, the "JointData" clipboard format and a live
// preview of the limits in every pane of the 3D view. It follows the bone
// selection and writes its changes to the bone as one Undo step, "Edit Joint".
#pragma once

#include "AnglePicker.h"
#include "EventSinkBase.h"
#include "Kinovane_h.h"
#include "ViewDrawing.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "dialogs/JointEditorResources.h"
#include "skeleton/JointGeometry.h"

#include <windows.h>

#include <memory>

class CSinkAdvise;

namespace kinovane {

// The registered clipboard format of a joint's settings (a JointDataRecord).
UINT JointDataFormat() noexcept;

class CJointEditor final : public CComObject<Body<CEventSinkBase, IKinovaneEvents>, IViewRenderSink> {
public:
    static HRESULT Create(CJointEditor** out) noexcept;

    // Shows the editor for `bone` over `owner`: opens the window, or moves
    // the open one to the bone. Null when the window cannot be made.
    HWND Open(IEditCharacter* host, IBone* bone, HWND owner) noexcept;
    // Moves the editor to another bone (none: the fields go blank), first
    // writing pending edits to the previous one when "Apply When Selection
    // Changes" is checked.
    void SetBone(IBone* bone) noexcept;
    HWND Window() const noexcept { return window_; }

    // What the preview and the tests look at: the values last loaded or
    // applied, whether fields changed since, and the preview's shapes.
    const JointDataRecord& Loaded() const noexcept { return loaded_; }
    bool Dirty() const noexcept { return dirty_; }
    IMesh* PreviewMesh(size_t shape) const noexcept
    {
        return shape < CJoint::kShapeCount ? meshes_[shape].Get() : nullptr;
    }
    BYTE BoneID() const noexcept { return boneID_; }

    // ---- the dialog procedure's calls ----
    INT_PTR OnDialogInit(HWND window) noexcept;
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnDialogGone() noexcept;

    // ---- events of bones ----
    HRESULT OnRefresh(tagVornEvent* event) noexcept override;
    HRESULT OnSelChange(tagVornEvent* event) noexcept override;
    // A change of the bone's values from elsewhere (Undo, Properties) shows
    // in the fields unless the user has edits pending.
    HRESULT OnProperty(tagVornEvent* event) noexcept override;

    // ---- the view's render sink ----
    STDMETHODIMP OnRender(SHORT pane, SHORT viewDir) noexcept override;
    STDMETHODIMP OnViewChanged(SHORT, SHORT) noexcept override { return E_NOTIMPL; }

    ~CJointEditor() override;

private:
    CJointEditor();

    ComPtr<IBone> BoneByID(BYTE id) const noexcept;
    JointDataRecord ReadBone(IBone* bone) noexcept;
    void LoadFields(BYTE id, const JointDataRecord& record) noexcept;
    void ReadFields(JointDataRecord& record) noexcept;
    void CommitText() noexcept;
    void OnPitchCheck() noexcept;
    void OnYawCheck() noexcept;
    void SetPickerValues(uikit::CAnglePicker& picker, float start, float sweep) noexcept;
    void ApplyPitchLimits() noexcept;
    void ShowPickerValues(const uikit::CAnglePicker& picker) noexcept;
    void ChoosePreset() noexcept;
    void Apply() noexcept;
    void CreatePreset() noexcept;
    void Copy() noexcept;
    void Paste() noexcept;
    void StartPreviewTimer() noexcept;
    void RebuildPreview() noexcept;
    void FillPresets() noexcept;
    void OnCommand(int id, int code) noexcept;
    void OnDestroy() noexcept;
    bool Checked(int id) const noexcept;
    void SetField(int id, float value) noexcept;
    float FieldValue(int id) const noexcept;

    HWND window_ = nullptr;
    ComPtr<IEditCharacter> host_;
    ComPtr<ICharacterView> view_;
    BYTE boneID_ = 0;
    BYTE pendingBone_ = 0; // the bone the window opens on
    ULONG cookie_ = 0;
    std::unique_ptr<CSinkAdvise> renderSink_;
    DWORD applyOnSelection_ = 1;
    bool dirty_ = false;
    int loading_ = 0;       // field changes made by the editor itself are no edits
    bool applying_ = false; // the bone's changes are the editor's own
    JointDataRecord loaded_;
    uikit::CAnglePicker pitch_{0xff0000};
    uikit::CAnglePicker yaw_{255};
    ComPtr<IMesh> meshes_[CJoint::kShapeCount];
    JointOutline outlines_[CJoint::kShapeCount];
    std::vector<ComPtr<IUserObject>> presets_; // held while the list points at them
};

} // namespace kinovane
