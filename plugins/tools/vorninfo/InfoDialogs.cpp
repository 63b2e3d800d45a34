// The edit dialogs of the information tools and their undo units: a vertex
// or face record, or a bone's keys at a frame, copied before each apply and
// swapped back and forth by undo and redo.
#include "VornInfo.h"

#include "EditTransaction.h"
#include "Module.h"
#include "PluginUndoUnit.h"
#include "TextConversion.h"
#include "WindowRouting.h"
#include "com/BestEffort.h"
#include "com/ComObject.h"
#include "math/Math3d.h"
#include "mesh/MeshLock.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

namespace kinovane::vorninfo {

namespace {

// Sits beside IDOK and IDCANCEL in WM_COMMAND: HandleDialogMessage calls the state's Apply for it
// as for IDOK, but leaves the dialog open.
constexpr int kApply = 3;
constexpr int kTabs = 216;
constexpr DWORD kNoId = 0xFFFFFFFF;

// ---- the undo unit ----

// One vertex or face record of a mesh.
class CRecordUndoUnit final : public CPluginUndoUnit {
public:
    // Copies the live record; E_FAIL when the mesh has no record at the index.
    HRESULT Init(IMesh* mesh, LONG index, bool face) noexcept
    {
        // Both fields must be set before Swap, which uses them to pick the array and the element.
        face_ = face;
        index_ = index;
        if (HRESULT hr = Bind(mesh, face ? L"Edit Face" : L"Edit Vertex"); FAILED(hr))
            return hr;
        // With exchange false, Swap copies the live record and leaves the mesh as it is. This is
        // the state the first Do brings back.
        return Swap(mesh, false) ? S_OK : E_FAIL;
    }
    STDMETHODIMP Do(IOleUndoManager*) noexcept override
    {
        // The swap leaves the replaced record in the unit, so one Do undoes and the next redoes.
        // With x saved as 1 and live as 5, Do puts 1 in the mesh and keeps 5. The event fires
        // after Swap has returned and its lock has ended, and not at all when the record was
        // skipped.
        if (ComPtr<IMesh> mesh = Target<IMesh>())
            if (Swap(mesh.Get(), true))
                mesh->FireChangeEvent();
        return S_OK;
    }

private:
    // The stored index is checked against the mesh as it is now: a record
    // that no longer exists is skipped, never written past the arrays.
    bool Swap(IMesh* mesh, bool exchange) noexcept
    {
        CMeshLock lock(mesh);
        if (index_ < 0 || index_ >= (face_ ? lock.faceCount : lock.vertexCount))
            return false;
        if (face_) {
            if (exchange)
                std::swap(triangle_, lock.faces[index_]);
            else
                triangle_ = lock.faces[index_];
        } else {
            if (exchange)
                std::swap(vertex_, lock.vertices[index_]);
            else
                vertex_ = lock.vertices[index_];
        }
        return true;
    }

    bool face_ = false;
    LONG index_ = 0;
    // Just one of the two records is in use, chosen by face_; the other stays zeroed.
    tagVornVertex vertex_{};
    tagVornTriangle triangle_{};
    CModuleLock lock_;
};

// ---- dialog helpers ----

std::string TextOf(HWND dialog, int id)
{
    // Takes 63 characters and the terminator, the same length ParseReal cuts to. Longer text is
    // truncated.
    char text[64] = {};
    GetDlgItemTextA(dialog, id, text, int(sizeof text));
    return text;
}

void SetNumber(HWND dialog, int id, float value)
{
    // Setting the text of an edit box sends EN_CHANGE back to the dialog, so filling a box sets
    // `changed` just as typing does. The Init methods clear the flag last for that reason.
    SetDlgItemTextA(dialog, id, FormatReal6(value).c_str());
}

float NumberOf(HWND dialog, int id)
{
    return ParseReal(TextOf(dialog, id));
}

void AddEntry(HWND dialog, int id, const std::string& text, LPARAM data)
{
    // CB_ADDSTRING returns where the entry landed, which in a sorted list need not be the end, so
    // the data is attached by that index. Negative results are errors and get no data.
    const LRESULT at = SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, LPARAM(text.c_str()));
    if (at >= 0)
        SendDlgItemMessageA(dialog, id, CB_SETITEMDATA, WPARAM(at), data);
}

// Selects the entry whose data is the value (compared as 32-bit values); none when no entry has it.
void SelectData(HWND dialog, int id, DWORD value)
{
    // An error count is negative, so the loop does not run and the selection is cleared below.
    const LRESULT count = SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        if (DWORD(SendDlgItemMessageA(dialog, id, CB_GETITEMDATA, WPARAM(i), 0)) == value) {
            SendDlgItemMessageA(dialog, id, CB_SETCURSEL, WPARAM(i), 0);
            return;
        }
    // Index -1 clears the selection. SelectedData then returns its fallback, and so an id missing
    // from the list survives an Apply.
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, WPARAM(-1), 0);
}

// The data of the selected entry, or `fallback` when none is selected.
DWORD SelectedData(HWND dialog, int id, DWORD fallback)
{
    const LRESULT at = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
    return at < 0 ? fallback : DWORD(SendDlgItemMessageA(dialog, id, CB_GETITEMDATA, WPARAM(at), 0));
}

// Tabs are inserted in list order, and the OnTab handlers read the tab's position back as the
// corner or the mode. Changing the order of the names changes what a tab selects.
void InsertTabs(HWND dialog, std::initializer_list<const char*> names)
{
    int at = 0;
    for (const char* name : names) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        // TCITEMA has a non-const pszText, but inserting a tab just reads the text.
        item.pszText = const_cast<char*>(name);
        SendDlgItemMessageA(dialog, kTabs, TCM_INSERTITEMA, WPARAM(at++), LPARAM(&item));
    }
}

// ---- the vertex dialog ----

struct CVertexDialog {
    // Borrowed pointers: the dialog is modal, so the caller's references must last for the call.
    // ShowVertexDialog fills these members by position, so their order matters.
    IEditCharacter* host;
    IMesh* mesh;
    LONG index;
    // Apply does nothing while this is false, so pressing OK on an untouched dialog leaves no undo
    // entry.
    bool changed = false;

    void Init(HWND dialog)
    {
        // Data 0 stands for no bone, as a zero matrixIndex does in the vertex record. The lists
        // are controls 210 to 213, one for each slot.
        for (int slot = 0; slot < 4; ++slot)
            AddEntry(dialog, 210 + slot, "<none>", 0);
        ComPtr<ISkeleton> skeleton;
        if (SUCCEEDED(host->GetSkeleton(skeleton.put())) && skeleton)
            for (int id = 0; id < 256; ++id) {
                ComPtr<IBone> bone;
                if (FAILED(skeleton->GetBoneByID(BYTE(id), bone.put())) || !bone)
                    continue;
                BYTE boneId = 0;
                BestEffort(bone->get_ID(&boneId));
                for (int slot = 0; slot < 4; ++slot)
                    AddEntry(dialog, 210 + slot, ObjectName(bone.Get()), boneId);
            }
        // Zeroed so that an index beyond the mesh shows zeros and empty slots.
        tagVornVertex vertex{};
        {
            // The lock lasts just for the copy. The control messages below run after it is
            // released.
            CMeshLock lock(mesh);
            if (index < lock.vertexCount)
                vertex = lock.vertices[index];
        }
        SetNumber(dialog, 201, vertex.x);
        SetNumber(dialog, 202, vertex.y);
        SetNumber(dialog, 203, vertex.z);
        float weights[4];
        SlotWeights(vertex, weights);
        for (int slot = 0; slot < 4; ++slot) {
            const BYTE id = vertex.matrixIndex[slot];
            // If the skeleton has no bone with this id, nothing is selected and Apply keeps the
            // id.
            SelectData(dialog, 210 + slot, id);
            // Weight boxes 214 to 217 pair with lists 210 to 213. A slot without a bone has its
            // box disabled and shows 0.0, whatever blend the record holds.
            EnableWindow(GetDlgItem(dialog, 214 + slot), id != 0);
            if (id)
                SetNumber(dialog, 214 + slot, weights[slot]);
            else
                SetDlgItemTextA(dialog, 214 + slot, "0.0");
        }
        // Must come last, because filling the boxes above has set the flag.
        changed = false;
    }
    void OnCommand(HWND dialog, int id, int code)
    {
        if (code == EN_CHANGE) {
            changed = true;
        } else if (code == CBN_SELCHANGE && id >= 210 && id <= 213) {
            EnableWindow(GetDlgItem(dialog, id + 4), SelectedData(dialog, id, 0) != 0);
            changed = true;
        }
    }
    void OnTab(HWND) {}
    void Apply(HWND dialog)
    {
        if (!changed)
            return;
        // Opened first and closed on return, so the undo unit, the write and the change event all
        // fall inside its lifetime.
        CEditTransaction edit(host, mesh, L"Edit Vertex");
        // Must come before the write, since the unit copies the record as it stands; afterwards it
        // would save the new values. It also takes its own mesh lock, so it stays outside the
        // block below.
        AddRecordUndoUnit(mesh, index, false);
        {
            CMeshLock lock(mesh);
            if (index < lock.vertexCount) {
                // A reference into the locked array, valid until the block ends. Fields not
                // assigned here, such as flags, keep their values.
                tagVornVertex& vertex = lock.vertices[index];
                vertex.x = NumberOf(dialog, 201);
                vertex.y = NumberOf(dialog, 202);
                vertex.z = NumberOf(dialog, 203);
                float* blends[3] = {&vertex.blend0, &vertex.blend1, &vertex.blend2};
                for (int slot = 0; slot < 4; ++slot) {
                    // A list without a selection (a bone the skeleton lacks) keeps the slot's bone.
                    vertex.matrixIndex[slot] = BYTE(SelectedData(dialog, 210 + slot, vertex.matrixIndex[slot]) & 0xFF);
                    // The record holds three blends. The fourth weight has no field, and
                    // SlotWeights works it out as what the others leave.
                    if (slot < 3)
                        *blends[slot] = NumberOf(dialog, 214 + slot);
                }
            }
        }
        // Fired after the block has released the lock, so a handler that reads the mesh does not
        // run under it.
        mesh->FireChangeEvent();
        changed = false;
    }
};

// ---- the face dialog ----

struct CFaceDialog {
    IEditCharacter* host;
    IMesh* mesh;
    LONG index;
    // The working copy. Edits to the three corners gather here and reach the mesh in Apply.
    tagVornTriangle face{};
    // The corner whose numbers are in the boxes. Read stores into it, so it must not change before
    // Read has run.
    int corner = 0;
    bool changed = false;

    void Fill(HWND dialog)
    {
        SetNumber(dialog, 201, face.normals[corner].x);
        SetNumber(dialog, 202, face.normals[corner].y);
        SetNumber(dialog, 203, face.normals[corner].z);
        SetNumber(dialog, 204, face.uv[corner].x);
        SetNumber(dialog, 205, face.uv[corner].y);
        // These three ids belong to the whole face and are the same on each tab. An id without an
        // entry leaves its list unselected.
        SelectData(dialog, 213, face.matID);
        SelectData(dialog, 214, face.groupID);
        SelectData(dialog, 215, face.smoothID);
    }
    void Read(HWND dialog)
    {
        // The present id is the fallback, so an id the list could not show is kept and not
        // replaced by kNoId.
        face.matID = SelectedData(dialog, 213, face.matID);
        face.groupID = SelectedData(dialog, 214, face.groupID);
        face.smoothID = SelectedData(dialog, 215, face.smoothID);
        face.normals[corner] = {NumberOf(dialog, 201), NumberOf(dialog, 202), NumberOf(dialog, 203)};
        face.uv[corner] = {NumberOf(dialog, 204), NumberOf(dialog, 205)};
    }
    void Init(HWND dialog)
    {
        // The tab names are the corner numbers, and each tab's position is the index into normals
        // and uv.
        InsertTabs(dialog, {"0", "1", "2"});
        for (int id = 213; id <= 215; ++id)
            AddEntry(dialog, id, "<none>", LPARAM(kNoId));
        ComPtr<IModel> model;
        if (SUCCEEDED(host->GetModel(model.put())) && model) {
            // The index ties three things together: folder 0 holds materials for list 213, folder
            // 1 groups for 214, folder 2 smoothing groups for 215. The interface tested below is
            // chosen by the same index.
            ComPtr<IUserObject> folders[3];
            BestEffort(model->GetMaterials(folders[0].put()));
            BestEffort(model->GetGroups(folders[1].put()));
            BestEffort(model->GetSmoothingGroups(folders[2].put()));
            for (int list = 0; list < 3; ++list) {
                ComPtr<IUserObject> child;
                // A missing folder starts with E_FAIL and skips the loop. The walk ends at the
                // first result other than S_OK or at a null child.
                for (HRESULT hr = folders[list] ? folders[list]->GetFirstChild(child.put()) : E_FAIL;
                     hr == S_OK && child;) {
                    ComPtr<IUnknown> typed;
                    const IID& iid = list == 0   ? __uuidof(IMaterial)
                                     : list == 1 ? __uuidof(IGroup)
                                                 : __uuidof(ISmoothingGroup);
                    // The query is a filter: children of another kind are passed over, and `typed`
                    // itself is not used further.
                    if (SUCCEEDED(child->QueryInterface(iid, reinterpret_cast<void**>(typed.put()))))
                        AddEntry(dialog, 213 + list, ObjectName(child.Get()),
                                 LPARAM(CPluginUndoUnit::IdOf(child.Get())));
                    // The next sibling goes into a fresh pointer because `child` is the object
                    // being asked and must stay held during the call.
                    ComPtr<IUserObject> next;
                    hr = child->GetNextSibling(next.put());
                    child = next;
                }
            }
        }
        {
            CMeshLock lock(mesh);
            if (index < lock.faceCount)
                face = lock.faces[index];
        }
        corner = 0;
        Fill(dialog);
        changed = false;
    }
    void OnCommand(HWND, int, int code)
    {
        if (code == EN_CHANGE || code == CBN_SELCHANGE)
            changed = true;
    }
    // The boxes keep what was typed for the corner that was shown.
    void OnTab(HWND dialog)
    {
        // By the time TCN_SELCHANGE arrives the control has moved to the new tab, while the boxes
        // and `corner` still belong to the old one. Reading first saves those numbers; after the
        // change they would land in the wrong corner.
        Read(dialog);
        const LRESULT tab = SendDlgItemMessageA(dialog, kTabs, TCM_GETCURSEL, 0, 0);
        // No selected tab (-1) falls back to corner 0, which keeps the index within the three
        // corners.
        corner = tab >= 0 && tab < 3 ? int(tab) : 0;
        Fill(dialog);
    }
    void Apply(HWND dialog)
    {
        if (!changed)
            return;
        // The shown corner may exist just in the boxes; corners left earlier were stored by OnTab.
        Read(dialog);
        CEditTransaction edit(host, mesh, L"Edit Face");
        // Copies the live face before it is overwritten below, so the order matters.
        AddRecordUndoUnit(mesh, index, true);
        {
            CMeshLock lock(mesh);
            // The whole record is written back, so fields the dialog does not show return as Init
            // copied them.
            if (index < lock.faceCount)
                lock.faces[index] = face;
        }
        mesh->FireChangeEvent();
        changed = false;
    }
};

// ---- the bone dialog ----

struct CBoneDialog {
    IEditCharacter* host;
    IBone* bone;
    // Null when no animation is selected. Apply then writes the bone's local matrix and no keys.
    ComPtr<IAnimation> animation;
    LONG frame = 0;
    // 0 for the Local tab, 1 for World.
    int mode = 0;
    // Rotation in degrees at 0 to 2, position at 3 to 5, scale at 6 to 8: the layout
    // DecomposeMatrix writes and ComposeMatrix reads.
    float values[9] = {};
    bool changed = false;

    // Box i shows values[i]: 219 to 221 hold the rotation, 204 to 206 the position, 207 to 209 the
    // scale.
    static constexpr int kBoxes[9] = {219, 220, 221, 204, 205, 206, 207, 208, 209};

    // Returns 0 when the bone has no parent or the id cannot be read. Callers use the result as an
    // index into a 256-entry matrix list, which a byte cannot exceed.
    BYTE ParentId() const
    {
        ComPtr<IBone> parent;
        BYTE id = 0;
        if (SUCCEEDED(bone->GetParentBone(parent.put())) && parent)
            BestEffort(parent->get_ID(&id));
        return id;
    }
    void Compute()
    {
        if (mode == 1) {
            ComPtr<ISkeleton> skeleton;
            BYTE id = 0;
            BestEffort(host->GetSkeleton(skeleton.put()));
            BestEffort(bone->get_ID(&id));
            // Static, so 256 matrices stay off the stack. BoneTransforms refills the array at each
            // call, so nothing carries over.
            static tagMatrix matrices[256];
            BoneTransforms(skeleton.Get(), frame, animation.Get(), matrices);
            DecomposeMatrix(matrices[id], values);
        } else {
            LocalValues(bone, animation.Get(), frame, values);
        }
    }
    void Show(HWND dialog)
    {
        for (int i = 0; i < 9; ++i)
            SetNumber(dialog, kBoxes[i], values[i]);
    }
    void Init(HWND dialog)
    {
        InsertTabs(dialog, {"Local", "World"});
        mode = 0;
        // Also sets `frame`, so it must run before Compute. Both are read once and stay fixed
        // while the dialog is open.
        animation = SelectedAnimation(host, &frame);
        Compute();
        Show(dialog);
        changed = false;
    }
    void OnCommand(HWND, int, int code)
    {
        if (code == EN_CHANGE)
            changed = true;
    }
    // Values typed and not applied give way to the new mode's.
    void OnTab(HWND dialog)
    {
        const LRESULT tab = SendDlgItemMessageA(dialog, kTabs, TCM_GETCURSEL, 0, 0);
        mode = tab == 1 ? 1 : 0;
        Compute();
        Show(dialog);
    }
    void Apply(HWND dialog)
    {
        if (!changed)
            return;
        for (int i = 0; i < 9; ++i)
            values[i] = NumberOf(dialog, kBoxes[i]);
        // Used as a model-space transform in World mode and as the local matrix when there is no
        // animation. Local keys below take the numbers directly.
        const CMat4 typed = ComposeMatrix(values);
        ComPtr<ISkeleton> skeleton;
        BestEffort(host->GetSkeleton(skeleton.put()));
        if (animation) {
            // The bone's keys at the frame; a track the bone lacks is left alone.
            CEditTransaction edit(host, bone, L"Edit Bone");
            // Each track is handed to the transaction for this frame before SetValues changes it.
            for (int which = 0; which < 3; ++which)
                if (ComPtr<IKeyFrameList> track = KeyTrack(bone, animation.Get(), which))
                    BestEffort(edit.Lock(track.Get(), kEditKey, frame));
            // The rotation key is a 4x4 matrix of 16 floats, while position and scale are three
            // floats each. In Local mode the typed numbers become the keys as they are.
            float rotation[16];
            float position[3] = {values[3], values[4], values[5]};
            float scale[3] = {values[6], values[7], values[8]};
            CMat4 r;
            r.RotationXYZDegrees(values[0], values[1], values[2]);
            std::copy(r.m, r.m + 16, rotation);
            if (mode == 1) {
                // The key that makes key x local x parent the typed model-space transform.
                static tagMatrix matrices[256];
                BoneTransforms(skeleton.Get(), frame, animation.Get(), matrices);
                // Identity stands in if the local matrix cannot be read, so its inverse below
                // changes nothing.
                tagMatrix local = CMat4();
                BestEffort(bone->get_LocalMatrix(&local));
                CMat4 key = typed;
                // Solves key x local x parent = typed by removing the parent from the right first,
                // then the local matrix. With plain offsets of 10 typed, 4 parent and 1 local, the
                // key is 5, and 5 + 1 + 4 gives 10 again. Swapping the two steps breaks this once
                // rotations are involved.
                key.Multiply(CMat4(matrices[ParentId()]).GetInverse());
                key.Multiply(CMat4(local).GetInverse());
                float parts[9];
                DecomposeMatrix(key, parts);
                // Dividing each axis row by its scale leaves rotation and translation. The inverse
                // goes on the left, so row 3, the position, is not scaled.
                CMat4 unscaled = CMat4::FromScaling(parts[6], parts[7], parts[8]).GetInverse();
                unscaled.Multiply(key);
                for (int i = 0; i < 3; ++i) {
                    // The position must be taken before the next line clears it; the rotation key
                    // carries no translation.
                    position[i] = unscaled.m[12 + i];
                    unscaled.m[12 + i] = 0;
                    scale[i] = parts[6 + i];
                }
                std::copy(unscaled.m, unscaled.m + 16, rotation);
            }
            // The order is KeyTrack's `which`: 0 rotation, 1 translation, 2 scaling. The counts
            // must match it.
            const float* written[3] = {rotation, position, scale};
            const LONG counts[3] = {16, 3, 3};
            for (int which = 0; which < 3; ++which)
                if (ComPtr<IKeyFrameList> track = KeyTrack(bone, animation.Get(), which))
                    track->SetValues(frame, written[which], counts[which]);
        } else if (mode == 1) {
            // The rest pose's parent, taken out of the typed model-space transform.
            tagMatrix matrices[256];
            // Identity first, so a missing skeleton leaves the parent without effect.
            for (tagMatrix& m : matrices)
                m = CMat4();
            ULONG map[256] = {};
            if (skeleton)
                BestEffort(skeleton->BuildLocalTransformList(matrices, map, 256));
            CMat4 local = typed;
            // Without keys the relation is local x parent = typed, so one inverse is enough: 10
            // typed under a parent at 4 gives a local offset of 6.
            local.Multiply(CMat4(matrices[ParentId()]).GetInverse());
            BestEffort(bone->put_LocalMatrix(&local));
        } else {
            tagMatrix local = typed;
            BestEffort(bone->put_LocalMatrix(&local));
        }
        changed = false;
    }
};

// The procedure of the three dialogs: OK applies and closes, Apply applies,
// Cancel closes; the rest goes to the dialog's own handlers.
template <class State>
INT_PTR HandleDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The state arrives as the lParam of WM_INITDIALOG. Windows sends some messages before that
    // one, and with no state yet they get the default handling.
    auto* state = DialogObject<State>(dialog, message, lParam);
    if (!state)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        state->Init(dialog);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDOK || id == kApply) {
            state->Apply(dialog);
            if (id == IDOK)
                EndDialog(dialog, IDOK);
        } else if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        } else {
            state->OnCommand(dialog, id, HIWORD(wParam));
        }
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // The control id is checked as well as the code, so notifications from other controls do
        // not switch tabs.
        if (header->idFrom == kTabs && header->code == TCN_SELCHANGE)
            state->OnTab(dialog);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

template <class State>
INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        return HandleDialogMessage<State>(dialog, message, wParam, lParam);
    } catch (...) {
        // Nothing may leave a window procedure; the dialog stays as it was.
        return FALSE;
    }
}

INT_PTR RunDialog(HWND owner, int resource, DLGPROC procedure, void* state) noexcept
{
    // The tab control's class must be registered before the dialog template is loaded, or creating
    // the dialog can fail.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    // Modal: it returns after EndDialog, so a state on the caller's stack outlives the dialog. The
    // result is IDOK, IDCANCEL, or an error value when no dialog could be made.
    return DialogBoxParamW(ModuleInstance(), MAKEINTRESOURCEW(resource), owner, procedure, LPARAM(state));
}

} // namespace

INT_PTR ShowVertexDialog(HWND owner, IEditCharacter* host, IMesh* mesh, LONG index) noexcept
{
    // Members after `index` take their defaults, and Init loads the rest. Changes made with Apply
    // stay even if the dialog is then cancelled.
    CVertexDialog state{host, mesh, index};
    return RunDialog(owner, 204, &DialogProcedure<CVertexDialog>, &state);
}

INT_PTR ShowFaceDialog(HWND owner, IEditCharacter* host, IMesh* mesh, LONG index) noexcept
{
    CFaceDialog state{host, mesh, index};
    return RunDialog(owner, 206, &DialogProcedure<CFaceDialog>, &state);
}

INT_PTR ShowBoneDialog(HWND owner, IEditCharacter* host, IBone* bone) noexcept
{
    CBoneDialog state{host, bone};
    return RunDialog(owner, 207, &DialogProcedure<CBoneDialog>, &state);
}

void AddRecordUndoUnit(IMesh* mesh, LONG index, bool face) noexcept
{
    // Call this before changing the record, because Init copies it as it is now. A failure is not
    // reported to the caller, whose edit goes on.
    BestEffort(
        AddPluginUndoUnit<CRecordUndoUnit>(mesh, [&](CRecordUndoUnit& unit) { return unit.Init(mesh, index, face); }));
}

} // namespace kinovane::vorninfo
