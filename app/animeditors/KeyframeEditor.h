// The modeless "Keyframe Editor" window: a tool bar and menu over the
// skeletal key track view, the commands of both, the enabling of items and
// buttons, its placement in the registry, and a listener that keeps the view
// in step with the character. The main frame toggles it with the command
// KeyframeEditor.
#pragma once

#include "AnimationDialogs.h"
#include "KeyScriptDialog.h"
#include "KeyScripts.h"
#include "KeyTrackView.h"
#include "KeyValuesDialog.h"
#include "MeshKeyTrackView.h"
#include "PoseSymmetry.h"
#include "ModalWindow.h"
#include "com/ComObject.h"

#include <functional>
#include <memory>
#include <string>

namespace kinovane::animeditors {

// What the Insert and Remove Frames dialog asks.
struct FramesChoice {
    LONG frame = 1;
    LONG count = 10;
    bool selectedRowsOnly = false;
};

// Runs dialog 408 modally over `owner` captioned for inserting or removing
// frames of an animation of `numFrames` frames; false on Cancel.
bool AskFrames(HWND owner, bool insert, LONG numFrames, bool canSelectRows, FramesChoice& choice) noexcept;

class CKeyframeEditor final : public CComObject<IKinovaneEvents>, private IKeyViewOwner {
public:
    static HRESULT Create(CKeyframeEditor** out) noexcept;

    // The host and the 3D view, kept before the window is made.
    void SetHost(IEditCharacter* host, ICharacterView* view) noexcept;
    // The window from template 200 of the program's module, a modeless child
    // of `owner` that holds this object; its placement and ShowKeys live in
    // the registry key `settingsKey` (below HKEY_CURRENT_USER); when it is
    // destroyed `closedMessage` is posted to the host's window.
    HWND CreateModeless(HWND owner, const std::string& settingsKey, UINT closedMessage) noexcept;

    HWND Window() const noexcept { return window_; }
    HWND ToolBar() const noexcept { return toolBar_; }
    CKeyTrackView* View() const noexcept { return view_.get(); }
    CMeshKeyTrackView* MeshView() const noexcept { return meshView_.get(); }
    // True while the mesh-key view shows (AnimationType Vertex).
    bool VertexMode() const noexcept { return vertexMode_; }
    USHORT GetShowKeys() const noexcept { return showKeys_; }
    void ToggleShowKeys(USHORT bit) noexcept;
    void Execute(UINT command) noexcept;
    void UpdateEditMenu() noexcept;

    // ---- IKeyViewOwner ----
    IEditCharacter* Host() override { return host_.Get(); }
    USHORT ShowKeys() override { return showKeys_; }
    void EnablePaste(bool paste, bool blended) override;
    void ScheduleMenuUpdate() override;
    void EditKeyValues() noexcept override;

    // ---- IKinovaneEvents ----
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

    // Stands in for dialog 408 (tests); the dialog itself when empty.
    using FramesAsker = std::function<bool(bool insert, LONG numFrames, bool canSelectRows, FramesChoice& choice)>;
    void SetFramesAsker(FramesAsker asker) { asker_ = std::move(asker); }
    // Stands in for the file dialogs of Split and Append Animations (tests).
    void SetFileChooser(TextFileChooser chooser) { fileChooser_ = std::move(chooser); }
    // Stands in for the script language of the key scripts (tests); the
    // schema's listener objects when null.
    void SetKeyScriptLanguage(IKeyScriptLanguage* language) { keyScriptLanguage_ = language; }
    // Stands in for the Edit Key Values dialog (tests): true as OK.
    using KeyValuesAsker = std::function<bool(std::vector<KeyframeRecord>& records)>;
    void SetKeyValuesAsker(KeyValuesAsker asker) { keyValuesAsker_ = std::move(asker); }
    // Stands in for the Pose commands' message boxes (tests).
    void SetPoseNotice(PoseNotice notice) { poseNotice_ = std::move(notice); }

private:
    CKeyframeEditor() = default;
    ~CKeyframeEditor() override;

    template <class T>
    friend INT_PTR CALLBACK uikit::HeldDialogProc(HWND, UINT, WPARAM, LPARAM);
    INT_PTR OnDialogInit(HWND window) noexcept;
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnDialogGone() noexcept;
    void OnInitDialog() noexcept;
    void OnDestroy() noexcept;
    void Layout() noexcept;
    void TakeSelection() noexcept;
    void SelectKeys(UINT command) noexcept;
    void FrameCommand(bool insert) noexcept;
    void RunPose(UINT command) noexcept;
    void AnimationDialog(bool split) noexcept;
    void KeyScriptCommand() noexcept;
    void ShowAnimationType(bool vertex) noexcept;
    void EnableKeyLists(UINT command) noexcept;
    void SetTool(int tool) noexcept;
    void SetButton(UINT command, bool enabled, bool checked) noexcept;
    void SetMenuItem(UINT command, bool enabled) noexcept;

    HWND window_ = nullptr;
    HWND toolBar_ = nullptr;
    ComPtr<IEditCharacter> host_;
    ComPtr<ICharacterView> characterView_;
    ComPtr<ISkeleton> skeleton_;
    ComPtr<IAnimation> animation_;
    ULONG cookies_[3] = {};
    USHORT showKeys_ = kShowAll;
    std::unique_ptr<CKeyTrackView> view_;
    std::unique_ptr<CMeshKeyTrackView> meshView_;
    ComPtr<IMesh> mesh_;
    bool vertexMode_ = false;
    bool menuUpdatePending_ = false;
    bool pasteEnabled_ = false;
    std::string settingsKey_;
    UINT closedMessage_ = 0;
    FramesAsker asker_;
    PoseNotice poseNotice_;
    KeyValuesAsker keyValuesAsker_;
    TextFileChooser fileChooser_;
    IKeyScriptLanguage* keyScriptLanguage_ = nullptr;
    CSchemaKeyScripts schemaScripts_;
};

} // namespace kinovane::animeditors
