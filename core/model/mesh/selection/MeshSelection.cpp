// Selecting, hiding and assigning the vertices and faces of a mesh. Every
// operation that changes records needs the mesh's own lock to be the only
// one; undo units and change notification are the caller's.
#include "math/FiniteValues.h"
#include "mesh/MeshCore.h"
#include "mesh/selection/ModelObjectIDs.h"
#include "mesh/selection/SelectionFlags.h"

namespace kinovane {

namespace {

// Runs `edit` on the buffer when the caller holds no other lock of the mesh.
template <typename Edit>
HRESULT EditExclusive(CMeshCore& mesh, Edit&& edit) noexcept
{
    // The lock lives until the function returns, so the whole edit runs under it. Without
    // exclusivity E_FAIL comes back before any record is touched. The edit has no way to report
    // failure, which is why the methods below check their arguments before they call this.
    CMeshCore::OwnLock lock(mesh);
    if (!lock.Exclusive())
        return E_FAIL;
    edit(mesh.Buffer());
    return S_OK;
}

template <typename Visit>
void ForEachVertex(CMeshBuffer& buffer, Visit&& visit) noexcept
{
    // The buffer's count sets the bound, not the size of the array. The visitor gets a reference,
    // so what it changes is written straight into the record.
    for (LONG i = 0; i < buffer.vertexCount; ++i)
        visit(buffer.vertices[size_t(i)]);
}

template <typename Visit>
void ForEachFace(CMeshBuffer& buffer, Visit&& visit) noexcept
{
    for (LONG i = 0; i < buffer.faceCount; ++i)
        visit(buffer.faces[size_t(i)]);
}

// The face's vertices; indices past the vertex array are skipped.
template <typename Visit>
void ForEachCornerVertex(CMeshBuffer& buffer, const tagVornTriangle& face, Visit&& visit) noexcept
{
    for (USHORT index : face.index)
        if (LONG(index) < buffer.vertexCount)
            visit(buffer.vertices[index]);
}

void DeselectAll(CMeshBuffer& buffer) noexcept
{
    ForEachVertex(buffer, [](tagVornVertex& v) { Deselect(v.flags); });
    ForEachFace(buffer, [](tagVornTriangle& f) { Deselect(f.flags); });
}

// Faces whose `field` holds `id`, selected or deselected with their vertices.
void SelectFacesWithID(CMeshBuffer& buffer, ULONG tagVornTriangle::*field, ULONG id, bool select, ULONG multi) noexcept
{
    // Clearing has to come before the loop: done per face, it would wipe the faces selected
    // earlier in the same pass. It does not depend on `select` or on a match, so selSingle empties
    // the old selection even when no face holds the ID.
    if (multi == selSingle)
        DeselectAll(buffer);
    ForEachFace(buffer, [&](tagVornTriangle& face) {
        if (face.*field != id)
            return;
        SetFaceSelected(face, select, multi);
        // A vertex shared by several such faces is visited once per face.
        ForEachCornerVertex(buffer, face, [&](tagVornVertex& v) {
            if (select)
                UpdateSelectFlag(v.flags, multi);
            else
                Deselect(v.flags);
        });
    });
}

// Hiding reaches vertices that the group shares with other faces, while those faces keep their own
// flags. With face (0, 1, 2) in group 1 and face (2, 1, 3) in group 2, hiding group 1 hides
// vertices 0, 1 and 2; the second face stays unhidden, as does vertex 3.
void ShowFacesWithID(CMeshBuffer& buffer, ULONG tagVornTriangle::*field, ULONG id, bool show) noexcept
{
    // Showing clears just the hidden bit, so a selection that was dropped by hiding does not come
    // back.
    auto apply = [show](USHORT& flags) {
        if (show)
            flags = USHORT(flags & ~kElementHidden);
        else
            HideAndDeselect(flags);
    };
    ForEachFace(buffer, [&](tagVornTriangle& face) {
        if (face.*field != id)
            return;
        apply(face.flags);
        ForEachCornerVertex(buffer, face, [&](tagVornVertex& v) { apply(v.flags); });
    });
}

// The field holds a single ID, so a face leaves its former group, smoothing group or material when
// it gets the new one. Vertices are not touched, and with `all` hidden faces are assigned too.
void AssignFaces(CMeshBuffer& buffer, ULONG tagVornTriangle::*field, ULONG id, bool all) noexcept
{
    ForEachFace(buffer, [&](tagVornTriangle& face) {
        if (all || IsSelected(face.flags))
            face.*field = id;
    });
}

// The first slot whose bone is `bone`, -1 when there is none.
int SlotOf(const tagVornVertex& v, BYTE bone) noexcept
{
    // Weights are not looked at here, so callers that need a bone with influence test the weight
    // of the returned slot themselves. A search for 0 would hit the first empty slot.
    for (int slot = 0; slot < 4; ++slot)
        if (v.matrixIndex[slot] == bone)
            return slot;
    return -1;
}

// A slot counts only with both a bone and a weight. Bones (0, 7, 0, 0) with weights 1 and 0 in the
// first two slots give false: slot 0 has no bone, slot 1 no weight, and the last two are empty.
bool IsAssigned(const tagVornVertex& v) noexcept
{
    for (int slot = 0; slot < 4; ++slot)
        if (v.matrixIndex[slot] != 0 && GetVertexWeight(v, slot) != 0.0f)
            return true;
    return false;
}

// The vertex stores three weights. Slot 3 matches no branch, so a call for it changes nothing.
void SetSlotWeight(tagVornVertex& v, int slot, float weight) noexcept
{
    if (slot == 0)
        v.blend0 = weight;
    else if (slot == 1)
        v.blend1 = weight;
    else if (slot == 2)
        v.blend2 = weight;
}

} // namespace

STDMETHODIMP CMeshCore::InvertSelection(ULONG flags) noexcept
{
    // Vertices and faces are inverted independently, each from its own flag; a face's new state is
    // not carried over to its corners. A kind excluded by `flags` keeps its selection.
    return EditExclusive(*this, [flags](CMeshBuffer& buffer) {
        auto invert = [](USHORT& f) {
            if (IsSelected(f))
                Deselect(f);
            else
                UpdateSelectFlag(f, selMulti);
        };
        if (!(flags & kMeshNoVerts))
            ForEachVertex(buffer, [&](tagVornVertex& v) { invert(v.flags); });
        if (!(flags & kMeshNoTris))
            ForEachFace(buffer, [&](tagVornTriangle& f) { invert(f.flags); });
    });
}

STDMETHODIMP CMeshCore::SelectGroup(IGroup* pGroup, LONG bSelect, eMultiSelect multi) noexcept
{
    ULONG id = 0;
    // The ID is resolved before the mesh is locked, in keeping with the model's order of tree
    // before mesh. A group that is refused leaves the selection as it was, even with selSingle.
    if (HRESULT hr = GroupIDOf(static_cast<IMesh*>(this), pGroup, id); FAILED(hr))
        return hr;
    return EditExclusive(*this, [&](CMeshBuffer& buffer) {
        SelectFacesWithID(buffer, &tagVornTriangle::groupID, id, bSelect != 0, ULONG(multi));
    });
}

STDMETHODIMP CMeshCore::SelectSmoothingGroup(ISmoothingGroup* pGroup, LONG bSelect, eMultiSelect multi) noexcept
{
    ULONG id = 0;
    if (HRESULT hr = SmoothingGroupIDOf(static_cast<IMesh*>(this), pGroup, id); FAILED(hr))
        return hr;
    return EditExclusive(*this, [&](CMeshBuffer& buffer) {
        SelectFacesWithID(buffer, &tagVornTriangle::smoothID, id, bSelect != 0, ULONG(multi));
    });
}

STDMETHODIMP CMeshCore::SelectAll(LONG bSelect, ULONG dwFlags) noexcept
{
    // No clearing pass is needed, since every record of an included kind is visited. With both
    // exclusion bits set the call succeeds and changes nothing.
    return EditExclusive(*this, [&](CMeshBuffer& buffer) {
        auto apply = [bSelect](USHORT& f) {
            if (bSelect)
                UpdateSelectFlag(f, selMulti);
            else
                Deselect(f);
        };
        if (!(dwFlags & kMeshNoTris))
            ForEachFace(buffer, [&](tagVornTriangle& f) { apply(f.flags); });
        if (!(dwFlags & kMeshNoVerts))
            ForEachVertex(buffer, [&](tagVornVertex& v) { apply(v.flags); });
    });
}

STDMETHODIMP CMeshCore::SelectByMaterial(IMaterial* pMaterial, LONG bSelect, eMultiSelect multi) noexcept
{
    ULONG id = 0;
    if (HRESULT hr = MaterialIDOf(static_cast<IMesh*>(this), pMaterial, id); FAILED(hr))
        return hr;
    // Only faces take part, both in the clearing and in the selecting, unlike SelectGroup, which
    // carries the change to the corner vertices. A vertex selection made earlier survives this
    // call.
    return EditExclusive(*this, [&](CMeshBuffer& buffer) {
        if (multi == selSingle)
            ForEachFace(buffer, [](tagVornTriangle& f) { Deselect(f.flags); });
        ForEachFace(buffer, [&](tagVornTriangle& f) {
            if (f.matID == id)
                SetFaceSelected(f, bSelect != 0, ULONG(multi));
        });
    });
}

STDMETHODIMP CMeshCore::SelectAssigned(IBone* pBone, LONG bSelect, eMultiSelect multi) noexcept
{
    BYTE bone = 0;
    if (HRESULT hr = BoneIDOf(static_cast<IMesh*>(this), pBone, bone); FAILED(hr))
        return hr;
    return EditExclusive(*this, [&](CMeshBuffer& buffer) {
        // This pass also covers hidden vertices, which the next one skips, so selSingle leaves no
        // stale selection on them.
        if (multi == selSingle)
            ForEachVertex(buffer, [](tagVornVertex& v) { Deselect(v.flags); });
        ForEachVertex(buffer, [&](tagVornVertex& v) {
            if (v.flags & kElementHidden)
                return;
            // The slot must be tested first, because -1 is no slot to ask a weight for. A bone
            // listed with weight 0 counts as not assigned, the same rule as in IsAssigned.
            const int slot = SlotOf(v, bone);
            if (slot < 0 || GetVertexWeight(v, slot) == 0.0f)
                return;
            if (bSelect)
                UpdateSelectFlag(v.flags, ULONG(multi));
            else
                Deselect(v.flags);
        });
    });
}

STDMETHODIMP CMeshCore::SelectUnassigned(LONG bSelect, eMultiSelect multi) noexcept
{
    return EditExclusive(*this, [&](CMeshBuffer& buffer) {
        if (multi == selSingle)
            ForEachVertex(buffer, [](tagVornVertex& v) { Deselect(v.flags); });
        ForEachVertex(buffer, [&](tagVornVertex& v) {
            // Assigned vertices are passed over whatever `bSelect` says: deselecting with a mode
            // other than selSingle takes only the visible boneless vertices out of the selection.
            if ((v.flags & kElementHidden) || IsAssigned(v))
                return;
            if (bSelect)
                UpdateSelectFlag(v.flags, ULONG(multi));
            else
                Deselect(v.flags);
        });
    });
}

STDMETHODIMP CMeshCore::AssignVertices(IBone* pBone, LONG bAll) noexcept
{
    BYTE bone = 0;
    if (HRESULT hr = BoneIDOf(static_cast<IMesh*>(this), pBone, bone); FAILED(hr))
        return hr;
    return EditExclusive(*this, [&](CMeshBuffer& buffer) {
        ForEachVertex(buffer, [&](tagVornVertex& v) {
            if (!bAll && !IsSelected(v.flags))
                return;
            // The new bone replaces the whole blend, so the other slots must be emptied or the
            // former bones would stay listed. Bones 3 and 5 at 0.5 each become, for bone 4, the
            // indices (4, 0, 0, 0) with weights 1, 0, 0.
            v.matrixIndex[0] = bone;
            v.matrixIndex[1] = v.matrixIndex[2] = v.matrixIndex[3] = 0;
            v.blend0 = 1.0f;
            v.blend1 = v.blend2 = 0.0f;
        });
    });
}

STDMETHODIMP CMeshCore::ReassignVertices(IBone* pOldBone, IBone* pNewBone, float weight, LONG bAll) noexcept
{
    // A weight that is no number would blend every reassigned vertex to nowhere.
    if (!AllFinite(weight))
        return E_INVALIDARG;
    BYTE from = 0, to = 0;
    // Both bones are resolved before the edit starts, so a bad second argument cannot leave some
    // vertices already changed.
    if (HRESULT hr = BoneIDOf(static_cast<IMesh*>(this), pOldBone, from); FAILED(hr))
        return hr;
    if (HRESULT hr = BoneIDOf(static_cast<IMesh*>(this), pNewBone, to); FAILED(hr))
        return hr;
    return EditExclusive(*this, [&](CMeshBuffer& buffer) {
        ForEachVertex(buffer, [&](tagVornVertex& v) {
            if (!bAll && !IsSelected(v.flags))
                return;
            // Even with `bAll`, a vertex that does not list the old bone is left alone; this
            // replaces a bone and never adds one.
            const int slot = SlotOf(v, from);
            if (slot < 0)
                return;
            // The remaining slots keep their bones and stored weights; nothing is rescaled. Bones
            // 3 and 5 at 0.5 each, with 5 replaced by 7 at 0.25, end as 3 at 0.5 and 7 at 0.25.
            v.matrixIndex[slot] = to;
            // Slot 3 keeps no weight of its own.
            SetSlotWeight(v, slot, weight);
        });
    });
}

STDMETHODIMP CMeshCore::UnassignVertices(LONG bAll) noexcept
{
    return EditExclusive(*this, [&](CMeshBuffer& buffer) {
        ForEachVertex(buffer, [&](tagVornVertex& v) {
            if (!bAll && !IsSelected(v.flags))
                return;
            // Zero indices alone make IsAssigned false, so SelectUnassigned will pick these
            // vertices up while they are visible. The weights are cleared with them so that no
            // blend value remains without a bone.
            v.matrixIndex[0] = v.matrixIndex[1] = v.matrixIndex[2] = v.matrixIndex[3] = 0;
            v.blend0 = v.blend1 = v.blend2 = 0.0f;
        });
    });
}

STDMETHODIMP CMeshCore::ShowGroup(IGroup* pGroup, LONG bShow) noexcept
{
    ULONG id = 0;
    if (HRESULT hr = GroupIDOf(static_cast<IMesh*>(this), pGroup, id); FAILED(hr))
        return hr;
    return EditExclusive(
        *this, [&](CMeshBuffer& buffer) { ShowFacesWithID(buffer, &tagVornTriangle::groupID, id, bShow != 0); });
}

STDMETHODIMP CMeshCore::ShowSmoothingGroup(ISmoothingGroup* pGroup, LONG bShow) noexcept
{
    ULONG id = 0;
    if (HRESULT hr = SmoothingGroupIDOf(static_cast<IMesh*>(this), pGroup, id); FAILED(hr))
        return hr;
    return EditExclusive(
        *this, [&](CMeshBuffer& buffer) { ShowFacesWithID(buffer, &tagVornTriangle::smoothID, id, bShow != 0); });
}

STDMETHODIMP CMeshCore::ShowAll(ULONG dwFlags) noexcept
{
    return EditExclusive(*this, [&](CMeshBuffer& buffer) {
        // Masking out one bit leaves the rest of the flags alone, so nothing becomes selected by
        // being shown.
        auto show = [](USHORT& f) { f = USHORT(f & ~kElementHidden); };
        if (!(dwFlags & kMeshNoVerts))
            ForEachVertex(buffer, [&](tagVornVertex& v) { show(v.flags); });
        if (!(dwFlags & kMeshNoTris))
            ForEachFace(buffer, [&](tagVornTriangle& f) { show(f.flags); });
    });
}

STDMETHODIMP CMeshCore::Hide(LONG bAll, ULONG dwFlags) noexcept
{
    return EditExclusive(*this, [&](CMeshBuffer& buffer) {
        // Each record is judged by its own flag: hiding a selected vertex does not hide the faces
        // that use it, and hiding a face leaves its corners visible unless they are selected too.
        auto hide = [bAll](USHORT& f) {
            if (bAll || IsSelected(f))
                HideAndDeselect(f);
        };
        if (!(dwFlags & kMeshNoVerts))
            ForEachVertex(buffer, [&](tagVornVertex& v) { hide(v.flags); });
        if (!(dwFlags & kMeshNoTris))
            ForEachFace(buffer, [&](tagVornTriangle& f) { hide(f.flags); });
    });
}

STDMETHODIMP CMeshCore::AssignToGroup(IGroup* pGroup, LONG bAll) noexcept
{
    ULONG id = 0;
    if (HRESULT hr = GroupIDOf(static_cast<IMesh*>(this), pGroup, id); FAILED(hr))
        return hr;
    return EditExclusive(*this, [&](CMeshBuffer& buffer) { AssignFaces(buffer, &tagVornTriangle::groupID, id, bAll); });
}

STDMETHODIMP CMeshCore::AssignToSmoothingGroup(ISmoothingGroup* pGroup, LONG bAll) noexcept
{
    ULONG id = 0;
    if (HRESULT hr = SmoothingGroupIDOf(static_cast<IMesh*>(this), pGroup, id); FAILED(hr))
        return hr;
    return EditExclusive(*this,
                         [&](CMeshBuffer& buffer) { AssignFaces(buffer, &tagVornTriangle::smoothID, id, bAll); });
}

STDMETHODIMP CMeshCore::AssignMaterial(IMaterial* pMaterial, LONG bAll) noexcept
{
    ULONG id = 0;
    if (HRESULT hr = MaterialIDOf(static_cast<IMesh*>(this), pMaterial, id); FAILED(hr))
        return hr;
    return EditExclusive(*this, [&](CMeshBuffer& buffer) { AssignFaces(buffer, &tagVornTriangle::matID, id, bAll); });
}

// ---- Selection groups: bit masks in selGroup ----

STDMETHODIMP CMeshCore::SelectSelectionGroup(ULONG selGroupID, LONG bSelect, ULONG flags) noexcept
{
    return EditExclusive(*this, [&](CMeshBuffer& buffer) {
        if (flags == selSingle)
            DeselectAll(buffer);
        // One common bit is enough: a selGroupID of 6 matches records in group 2 or group 4 but
        // not one in group 1 alone. An ID of 0 matches nothing, though selSingle has cleared the
        // selection by then.
        auto apply = [&](USHORT& f, USHORT groups) {
            if (!(groups & selGroupID))
                return;
            if (bSelect)
                UpdateSelectFlag(f, flags);
            else
                Deselect(f);
        };
        ForEachVertex(buffer, [&](tagVornVertex& v) { apply(v.flags, v.selGroup); });
        ForEachFace(buffer, [&](tagVornTriangle& f) { apply(f.flags, f.selGroup); });
    });
}

STDMETHODIMP CMeshCore::ShowSelectionGroup(ULONG selGroupID, LONG bShow) noexcept
{
    // The records keep 16 group bits, so higher bits of the ID are dropped. If none remain, no
    // record matches and the call still returns S_OK.
    const USHORT mask = USHORT(selGroupID & 0xFFFF);
    return EditExclusive(*this, [&](CMeshBuffer& buffer) {
        auto apply = [&](USHORT& f, USHORT groups) {
            if (!(groups & mask))
                return;
            if (bShow)
                f = USHORT(f & ~kElementHidden);
            else
                HideAndDeselect(f);
        };
        ForEachVertex(buffer, [&](tagVornVertex& v) { apply(v.flags, v.selGroup); });
        ForEachFace(buffer, [&](tagVornTriangle& f) { apply(f.flags, f.selGroup); });
    });
}

STDMETHODIMP CMeshCore::AssignToSelectionGroup(ULONG selGroupID, LONG bAssign, LONG bAll) noexcept
{
    const USHORT mask = USHORT(selGroupID & 0xFFFF);
    return EditExclusive(*this, [&](CMeshBuffer& buffer) {
        // Only the bits in the mask change, so a record can belong to several groups at once. With
        // groups 5 and mask 3, assigning gives (5 & ~3) | 3 = 7, and removing gives 4.
        auto apply = [&](USHORT flags, USHORT& groups) {
            if (bAll || IsSelected(flags))
                groups = USHORT((groups & ~mask) | (bAssign ? mask : 0));
        };
        // Vertices and faces carry separate masks, and each is changed by its own selection flag;
        // assigning a face does not put its corners into the group.
        ForEachVertex(buffer, [&](tagVornVertex& v) { apply(v.flags, v.selGroup); });
        ForEachFace(buffer, [&](tagVornTriangle& f) { apply(f.flags, f.selGroup); });
    });
}

} // namespace kinovane
