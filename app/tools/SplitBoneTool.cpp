/*
 * Marks the spot on a bone nearest the cursor and, on release, puts a new bone there. The press,
 * drag and move handlers store the cursor in current_; FindSplit projects the joints, lets
 * FindBoneSplit pick a segment in pixels, and turns its fraction into a local offset and a world
 * point. Hover text, mark and release each repeat that search, so no found split is kept between
 * calls. Split changes the skeleton inside one undo group.
 */
#include "SplitBoneTool.h"

#include "ViewDrawing.h"
#include "com/BestEffort.h"
#include "commands/BoneWalk.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

namespace kinovane {

namespace {

constexpr ToolCategory kSplitBoneCategories[] = {{31033, 31033, true, {}}};
constexpr ToolIdentity kSplitBoneIdentity{
    L"Split Bone", L"Bone", 0, L"Click bones in the character viewer to split them.", L"Split Bone", 81};

} // namespace

// Works in pixels: a segment runs from the parent's joint p to the bone's joint b, and the
// cursor's offset from p gives the distance by cross product and t by dot product. With p (0, 0),
// b (100, 0) and cursor (25, 5), the distance is 500 / 100 = 5 and t is 2500 / 10000 = 0.25. On a
// miss, bone and t keep the caller's values.
bool FindBoneSplit(const BoneJoints& joints, const std::array<BYTE, 256>& parentOf, const tagVertex2d& cursor,
                   float tolerance, BYTE& bone, float& t) noexcept
{
    // Starting here makes the tolerance an exclusive limit: with 20, a cursor exactly 20 pixels
    // away finds nothing.
    float best = tolerance;
    bool found = false;
    for (int id = 1; id < 256; ++id) {
        const BYTE parent = parentOf[size_t(id)];
        if (!joints.used[size_t(id)] || !parent)
            continue;
        const tagVertexScreen& p = joints.screen[parent];
        const tagVertexScreen& b = joints.screen[size_t(id)];
        const float ex = b.x - p.x, ey = b.y - p.y;
        const float length2 = ex * ex + ey * ey;
        if (length2 < 0.00001f)
            continue;
        const float cx = cursor.x - p.x, cy = cursor.y - p.y;
        // The first product is negative before the parent's joint, the second past the bone's own,
        // so t stays between 0 and 1.
        if (cx * ex + cy * ey < 0 || (cursor.x - b.x) * -ex + (cursor.y - b.y) * -ey < 0)
            continue;
        const float length = std::sqrt(length2);
        const float distance = std::fabs(cx * -ey + cy * ex) / length;
        if (distance < best) {
            best = distance;
            bone = BYTE(id);
            t = std::fabs(cx * ex + cy * ey) / length2;
            found = true;
        }
    }
    return found;
}

CSplitBoneTool::CSplitBoneTool() noexcept : CBuiltinTool(kSplitBoneIdentity)
{
    categories_ = kSplitBoneCategories;
}

bool CSplitBoneTool::FindSplit(SHORT pane, const tagVertex2d& point, BoneSplitPoint& split) noexcept
{
    ComPtr<ISkeleton> skeleton;
    if (!editChar_ || FAILED(editChar_->GetSkeleton(skeleton.put())) || !skeleton)
        return false;
    try {
        auto joints = std::make_unique<BoneJoints>();
        if (!ProjectBoneJoints(editChar_.Get(), viewer_.Get(), pane, *joints))
            return false;
        std::array<BYTE, 256> parentOf{};
        for (int id = 1; id < 256; ++id) {
            ComPtr<IBone> bone;
            // Entries left at 0 count as parentless, so a bone that cannot be fetched is passed
            // over by the search rather than failing it.
            if (joints->used[size_t(id)] && SUCCEEDED(skeleton->GetBoneByID(BYTE(id), bone.put())) && bone)
                parentOf[size_t(id)] = ParentBoneIdOf(bone.Get());
        }
        if (!FindBoneSplit(*joints, parentOf, point, tolerance_, split.bone, split.t))
            return false;
        ComPtr<IBone> bone;
        if (FAILED(skeleton->GetBoneByID(split.bone, bone.put())) || !bone)
            return false;
        const CVec3 offset = TranslationOf(LocalMatrixOf(bone.Get()));
        // The fraction found on screen is applied to the bone's own offset and to the world
        // segment alike: offset (4, 0, 0) with t 0.25 gives local (1, 0, 0).
        split.local.Set(split.t * offset.x, split.t * offset.y, split.t * offset.z);
        const CVec3& p = joints->world[parentOf[split.bone]];
        const CVec3& b = joints->world[split.bone];
        split.world.Set(p.x + split.t * (b.x - p.x), p.y + split.t * (b.y - p.y), p.z + split.t * (b.z - p.z));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

HRESULT CSplitBoneTool::Split(const BoneSplitPoint& split) noexcept
{
    ComPtr<ISkeleton> skeleton;
    ComPtr<IBone> bone, parent;
    // These checks precede BeginUndoGroup, so an early return leaves no group open. A bone without
    // a parent is refused, since the new bone is made as the parent's child.
    if (!editChar_ || FAILED(editChar_->GetSkeleton(skeleton.put())) || !skeleton ||
        FAILED(skeleton->GetBoneByID(split.bone, bone.put())) || !bone || FAILED(bone->GetParentBone(parent.put())) ||
        !parent)
        return E_INVALIDARG;
    ComPtr<IUserObject> object;
    if (FAILED(bone.As(&object)))
        return E_NOINTERFACE;
    BestEffort(object->BeginUndoGroup(L"Split Bone"));
    // The new bone gets a pure translation, without a turn, which is why taking the same vector
    // off the bone's offset is enough to hold it in place: an offset of 4 becomes 1 for the new
    // bone plus 3 for the old.
    CMat4 at;
    at.Translation(split.local.x, split.local.y, split.local.z);
    ComPtr<IBone> inserted;
    ComPtr<IUserObject> insertedObject;
    HRESULT hr = parent->CreateBone(nullptr, 0, &at, inserted.put());
    if (SUCCEEDED(hr) && inserted)
        hr = inserted.As(&insertedObject);
    if (SUCCEEDED(hr))
        hr = insertedObject->MoveChild(object.Get(), nullptr);
    if (SUCCEEDED(hr)) {
        // The bone keeps its place: what the new bone moved it by comes off its own offset.
        tagMatrix local = LocalMatrixOf(bone.Get());
        local.m[12] -= split.local.x;
        local.m[13] -= split.local.y;
        local.m[14] -= split.local.z;
        hr = bone->put_LocalMatrix(&local);
    }
    // A split that could not be made in full leaves the skeleton as it was.
    if (FAILED(hr) && insertedObject) {
        ComPtr<IUserObject> parentObject;
        if (SUCCEEDED(parent.As(&parentObject)))
            BestEffort(parentObject->RemoveChild(insertedObject.Get()));
    }
    // Closed on success and failure alike, as a group was opened above; the flag passes on the
    // outcome.
    BestEffort(object->EndUndoGroup(SUCCEEDED(hr)));
    return hr;
}

STDMETHODIMP CSplitBoneTool::SetStartPoint(LONG, SHORT pane, SHORT, float x, float y) noexcept
{
    pane_ = pane;
    current_ = {x, y};
    return S_OK;
}

STDMETHODIMP CSplitBoneTool::SetCurPoint(LONG, SHORT, SHORT, float x, float y) noexcept
{
    current_ = {x, y};
    return S_OK;
}

STDMETHODIMP CSplitBoneTool::SetLastPoint(LONG, SHORT pane, SHORT) noexcept
{
    BoneSplitPoint split;
    // A press released without a drag splits at the press point, as SetStartPoint stored it too.
    if (FindSplit(pane, current_, split))
        BestEffort(Split(split));
    return S_OK;
}

STDMETHODIMP CSplitBoneTool::OnMouseMove(SHORT pane, SHORT, float x, float y) noexcept
{
    pane_ = pane;
    current_ = {x, y};
    if (viewer_)
        BestEffort(viewer_->RedrawPane(pane));
    if (!editChar_)
        return S_OK;
    BestEffort(editChar_->DisplayHelpText(nullptr, 0));
    BoneSplitPoint split;
    if (!FindSplit(pane, current_, split))
        return S_OK;
    wchar_t text[256] = {};
    // The length is the new bone's distance from the parent's joint; t is shown as a percentage,
    // 0.25 as 25.00%.
    const float length = std::sqrt(split.local.LengthSquared());
    std::swprintf(text, std::size(text),
                  L"Local:  {%.6f, %.6f, %.6f}\r\nWorld:  {%.6f, %.6f, %.6f}\r\nLength: %.6f (%.2f%ls)",
                  double(split.local.x), double(split.local.y), double(split.local.z), double(split.world.x),
                  double(split.world.y), double(split.world.z), double(length), double(split.t * 100), L"%");
    BestEffort(editChar_->DisplayHelpText(text, 25000));
    return S_OK;
}

STDMETHODIMP CSplitBoneTool::OnSetCursor(SHORT, SHORT, float, float, LONG* handled) noexcept
{
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32515))); // the cross
    if (handled)
        *handled = 1;
    return S_OK;
}

STDMETHODIMP CSplitBoneTool::Render2d(SHORT pane, SHORT) noexcept
{
    ComPtr<IVornRender2D> drawing;
    BoneSplitPoint split;
    if (!viewer_ || FAILED(viewer_->QueryInterface(IID_PPV_ARGS(drawing.put()))) || !FindSplit(pane, current_, split))
        return S_OK;
    tagVertex3d at = split.world;
    tagVertexScreen screen{};
    if (FAILED(viewer_->WorldToScreen(pane, &at, 1, &screen)))
        return S_OK;
    float radius = 1;
    ULONG color = 0;
    BestEffort(viewer_->get_BoneSize(&radius));
    BestEffort(viewer_->get_ToolColor(&color));
    BestEffort(drawing->SetColor(color));
    BestEffort(
        drawing->DrawEllipse(LONG(screen.x - radius), LONG(screen.y - radius), LONG(2 * radius), LONG(2 * radius), 8));
    return S_OK;
}

HRESULT CreateSplitBoneTool(IVisualPlugin** tool) noexcept
{
    return MakeBuiltinTool<CSplitBoneTool>(tool);
}

} // namespace kinovane
