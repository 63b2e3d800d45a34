/*
 * Keeps the rows of a key track view as a tree threaded through a fixed table by index links. The
 * two builders walk bones or meshes recursively, fill a row for each and for its key lists, and
 * hang it in the tree with AppendChild. The skeletal builder resets the whole table first, while
 * the mesh builder clears links, objects and frames but leaves the flags. CollectRows then walks
 * the finished links, refreshes the visible flag and picks rows by their flags, so it has to run
 * again after flags or links change.
 */
#include "TrackRows.h"

#include "MeshAnimation.h"

#include "com/BestEffort.h"
#include "model/ModelClassIDs.h"

namespace kinovane::animeditors {

void CTrackRow::Reset() noexcept
{
    flags = kRowExpanded | kRowListed;
    parent = firstChild = lastChild = nextSibling = kNoRow;
    index = 0;
    boneID = 0;
    kind = 0;
    // Frame -1 stands for "no key"; the bone ranges built below rely on it.
    firstFrame = lastFrame = -1;
    object = nullptr;
}

// The interface is asked of the object on each call. A row without an object, or whose object
// lacks the interface, gives null.
ComPtr<IKeyFrameList> CTrackRow::KeyList() const noexcept
{
    ComPtr<IKeyFrameList> list;
    if (object)
        BestEffort(object.As(&list));
    return list;
}

ComPtr<IMeshKeyList> CTrackRow::MeshKeyList() const noexcept
{
    ComPtr<IMeshKeyList> list;
    if (object)
        BestEffort(object.As(&list));
    return list;
}

void CTrackRows::ResetAll() noexcept
{
    for (CTrackRow& row : rows_)
        row.Reset();
}

void CTrackRows::SetRowFlags(int row, BYTE mask, BYTE value) noexcept
{
    // Bits in mask are cleared before value is set, so flags 9 with mask 2 and value 2 become 11,
    // and with value 0 they stay 9. Bits of value outside mask are set as well, so value should
    // lie within mask.
    rows_[size_t(row)].flags = BYTE((rows_[size_t(row)].flags & ~mask) | value);
}

void CTrackRows::SetRowFlagsRecursive(int row, BYTE mask, BYTE value) noexcept
{
    SetRowFlags(row, mask, value);
    for (int child = rows_[size_t(row)].firstChild; child != kNoRow; child = rows_[size_t(child)].nextSibling)
        SetRowFlagsRecursive(child, mask, value);
}

// The last child is remembered, so appending needs no walk along the siblings. The row must not
// hang elsewhere in the tree: its parent and sibling links are overwritten without being taken out
// of an old list.
void CTrackRows::AppendChild(int parent, int row) noexcept
{
    CTrackRow& p = rows_[size_t(parent)];
    CTrackRow& r = rows_[size_t(row)];
    r.parent = parent;
    r.nextSibling = kNoRow;
    if (p.lastChild == kNoRow)
        p.firstChild = row;
    else
        rows_[size_t(p.lastChild)].nextSibling = row;
    p.lastChild = row;
}

int CTrackRows::CollectRows(int start, BYTE mask, BYTE value, std::vector<int>& out) noexcept
{
    out.clear();
    // An explicit stack: the rows' links may come from a tree as deep as the
    // table; each entry carries whether every ancestor below start is expanded.
    struct Entry {
        int row;
        bool open;
    };
    Entry stack[kRowCount];
    int top = 0;
    stack[top++] = {start, true};
    int walked = 0;
    // The count of walked rows ends the loop even if the links should form a ring.
    while (top > 0 && walked < kRowCount) {
        const Entry e = stack[--top];
        ++walked;
        CTrackRow& row = rows_[size_t(e.row)];
        // A row needs its own listed flag and open ancestors, but not its own expanded flag: a
        // collapsed bone stays visible while the rows under it do not. The flag is refreshed
        // before the mask test, so a caller can ask for kRowVisible and get the new state.
        const bool visible = e.open && (row.flags & kRowListed);
        row.flags = BYTE(visible ? row.flags | kRowVisible : row.flags & ~kRowVisible);
        if ((row.flags & mask) == value)
            out.push_back(e.row);
        // Children pushed last-first so that they come out in order.
        int children[kRowCount];
        int count = 0;
        for (int c = row.firstChild; c != kNoRow && count < kRowCount; c = rows_[size_t(c)].nextSibling)
            children[count++] = c;
        const bool open = e.open && (row.flags & kRowExpanded) && (row.flags & kRowListed);
        for (int i = count - 1; i >= 0 && top < kRowCount; --i)
            stack[top++] = {children[i], open};
    }
    return int(out.size());
}

int CTrackRows::Depth(int row) const noexcept
{
    int depth = 0;
    // The limit on depth ends the climb if the parent links should run in a circle.
    for (int p = rows_[size_t(row)].parent; p != kNoRow && depth < kRowCount; p = rows_[size_t(p)].parent)
        ++depth;
    return depth;
}

// Adds to out without clearing it, unlike CollectRows, because the recursive calls share the one
// list.
void CTrackRows::CollectPostOrder(int start, std::vector<int>& out) const
{
    for (int c = rows_[size_t(start)].firstChild; c != kNoRow; c = rows_[size_t(c)].nextSibling)
        CollectPostOrder(c, out);
    out.push_back(start);
}

void CTrackRows::BuildSkeletalRows(USHORT showKeys, ISkeleton* skeleton, IAnimation* animation) noexcept
{
    // Flags are reset too, so expanded rows do not carry over from an earlier build; selection is
    // read back from the bones. Without a skeleton the table stays empty apart from these
    // defaults.
    ResetAll();
    CTrackRow& root = rows_[0];
    if (skeleton)
        BestEffort(skeleton->QueryInterface(IID_PPV_ARGS(root.object.put())));
    if (root.object)
        BuildBoneRows(root.object.Get(), 0, showKeys, animation);
}

void CTrackRows::BuildBoneRows(IUserObject* parent, int parentRow, USHORT showKeys, IAnimation* animation) noexcept
{
    ComPtr<IUserObject> child;
    for (HRESULT hr = parent->GetFirstChildByDerivedClassID(kClassBone, child.put()); SUCCEEDED(hr) && child;) {
        ComPtr<IBone> bone;
        BYTE id = 0;
        // Bone ID 0 is the skeleton's own row: such a bone gets no row.
        if (SUCCEEDED(child.As(&bone)) && SUCCEEDED(bone->get_ID(&id)) && id != 0) {
            CTrackRow& row = rows_[id];
            // The reset clears the links, so it must come before this row is appended and before
            // its key lists and child bones are hung under it.
            row.Reset();
            row.index = id;
            row.boneID = id;
            row.object = child;
            ComPtr<IUserObject> matrix;
            LONG selected = 0;
            // The selection is kept in the document, in the "Selected" value of the bone's matrix
            // child, and not in the table.
            if (SUCCEEDED(child->GetFirstChildByDerivedClassID(kClassMatrix4x4, matrix.put())) && matrix &&
                SUCCEEDED(matrix->GetValueLongByName(L"Selected", &selected)) && selected)
                row.flags |= kRowSelected;
            AppendChild(parentRow, id);
            ComPtr<IUnknown> set;
            ComPtr<IAnimKeyList> keys;
            if (animation && SUCCEEDED(bone->GetAnimKeyList(animation, set.put())) && set && SUCCEEDED(set.As(&keys))) {
                for (SHORT kind = 0; kind < 3; ++kind) {
                    ComPtr<IUnknown> list;
                    ComPtr<IKeyFrameList> frames;
                    if (FAILED(keys->GetFrameList(kind, list.put())) || !list || FAILED(list.As(&frames)))
                        continue;
                    // For bone 5 the translation list, kind 1, gets row 5 + 512 = 517. The largest
                    // ID, 255, with kind 2 gives 1023, the last row of the table.
                    const int index = KeyListRow(id, kind);
                    CTrackRow& listRow = rows_[size_t(index)];
                    listRow.Reset();
                    listRow.index = index;
                    listRow.boneID = id;
                    listRow.kind = kind;
                    BestEffort(list.As(&listRow.object));
                    frames->GetFirstFrame(&listRow.firstFrame);
                    frames->GetLastFrame(&listRow.lastFrame);
                    // The bits of ShowKeys follow the kinds: 1 << 0 is rotations, 1 << 1
                    // translations, 1 << 2 scaling. A hidden list still gets its row and still
                    // counts in the bone's frame range.
                    if (!(showKeys & (1 << kind)))
                        listRow.flags &= BYTE(~kRowListed);
                    AppendChild(id, index);
                    // The bone spans all its lists: 5 to 15 and 10 to 20 give 5 to 20. The minimum
                    // must skip -1, which would win as the smallest value; the maximum needs no
                    // such test.
                    if (listRow.firstFrame >= 0 && (row.firstFrame < 0 || listRow.firstFrame < row.firstFrame))
                        row.firstFrame = listRow.firstFrame;
                    if (listRow.lastFrame > row.lastFrame)
                        row.lastFrame = listRow.lastFrame;
                }
            }
            // The bone's key lists are appended before its child bones, so they come first in the
            // walk.
            BuildBoneRows(child.Get(), id, showKeys, animation);
        }
        ComPtr<IUserObject> next;
        hr = child->GetNextByDerivedClassID(kClassBone, next.put());
        child = next;
    }
}

int CTrackRows::BuildMeshRows(IMesh* mesh, IAnimation* animation) noexcept
{
    ComPtr<IUserObject> meshObject, folder;
    // Reset is not used here because it would also overwrite the flags that have to outlast the
    // rebuild.
    for (CTrackRow& row : rows_) {
        row.parent = row.firstChild = row.lastChild = row.nextSibling = kNoRow;
        row.object = nullptr;
        row.firstFrame = row.lastFrame = -1;
    }
    if (!mesh || FAILED(mesh->QueryInterface(IID_PPV_ARGS(meshObject.put()))) ||
        FAILED(meshObject->GetParent(folder.put())) || !folder)
        return 0;
    CTrackRow& root = rows_[0];
    // Row 0 is the exception: its flags are set anew, so the folder is expanded after each build.
    root.flags = kRowExpanded | kRowListed;
    root.index = 0;
    root.object = folder;
    int next = 1;
    BuildMeshChildren(folder.Get(), 0, animation, next);
    return next;
}

void CTrackRows::BuildMeshChildren(IUserObject* parent, int parentRow, IAnimation* animation, int& next) noexcept
{
    ComPtr<IUserObject> child;
    for (HRESULT hr = parent->GetFirstChildByDerivedClassID(kClassMesh, child.put()); SUCCEEDED(hr) && child;) {
        if (next >= kRowCount)
            return;
        // Numbers are handed out in walking order: a mesh, its key list, then the meshes below it.
        // A folder with mesh A, which has keys, and mesh B, which has none, gives A row 1, its
        // list row 2 and B row 3, and the answer is 4. Kept flags belong to the number, not to the
        // mesh.
        const int meshRow = next++;
        CTrackRow& row = rows_[size_t(meshRow)];
        row.flags |= kRowListed;
        row.index = meshRow;
        row.object = child;
        AppendChild(parentRow, meshRow);
        ComPtr<IMeshAnimation> meshAnimation;
        ComPtr<IMeshKeyList> list;
        // The second check of next is needed because the mesh itself may just have taken the last
        // row, 1023; it then stays without a key-list row.
        if (animation && next < kRowCount && SUCCEEDED(child.As(&meshAnimation)) &&
            SUCCEEDED(meshAnimation->GetMeshKeyList(animation, list.put())) && list) {
            list->GetFirstFrame(&row.firstFrame);
            list->GetLastFrame(&row.lastFrame);
            const int listRow = next++;
            CTrackRow& keys = rows_[size_t(listRow)];
            keys.flags |= kRowListed;
            keys.index = listRow;
            keys.firstFrame = row.firstFrame;
            keys.lastFrame = row.lastFrame;
            BestEffort(list.As(&keys.object));
            AppendChild(meshRow, listRow);
        }
        BuildMeshChildren(child.Get(), meshRow, animation, next);
        ComPtr<IUserObject> sibling;
        hr = child->GetNextByDerivedClassID(kClassMesh, sibling.put());
        child = sibling;
    }
}

} // namespace kinovane::animeditors
