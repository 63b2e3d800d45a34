/*
 * Lets the user pick bones by click or rectangle, marks the picked ones and names the one under
 * the resting cursor. A press and its moves are stored, and the release decides: equal points go
 * to TellHost, others to SelectInRectangle. Both tell the host, whose selection event comes back
 * through the listener to OnSelectionChanged, which writes the Selected flags that OnBoneRendered
 * reads to draw axes. Mouse moves arm a timer; HoverStep then hit-tests and stores the bone that
 * Render2d rings. OnStartup registers the listener, and OnShutdown has to end both it and the
 * timer, since each calls back into the tool.
 */
#include "SelectBoneTool.h"

#include "BoneProjection.h"

#include "ToolHelpers.h"
#include "ScreenDevice.h"
#include "ViewDrawing.h"
#include "ViewEnums.h"
#include "VornHitTest.h"
#include "com/BestEffort.h"
#include "commands/BoneWalk.h"
#include "model/ModelClassIDs.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace kinovane {

namespace {

constexpr PROPCAT kBoneSelection = 31002;
constexpr ToolCategory kSelectBoneCategories[] = {{kBoneSelection, kBoneSelection, true, {}}};
constexpr int kSelectBoneIcon = 3;
constexpr ToolIdentity kSelectBone{
    L"Select Bone", L"Select", 'b', L"Click a bone to make it the current selection.", L"Select Bone", kSelectBoneIcon};
constexpr float kPickRadiusSquared = 100.0f; // 10 pixels
constexpr UINT kHoverMilliseconds = 10;
constexpr SHORT kPointModeNone = 0;
constexpr SHORT kPointModeRect = 2;

// Gives null for a null bone or one without IUserObject; the flag helpers below accept null.
ComPtr<IUserObject> ObjectOfBone(IUnknown* bone) noexcept
{
    ComPtr<IUserObject> object;
    if (bone)
        BestEffort(bone->QueryInterface(IID_PPV_ARGS(object.put())));
    return object;
}

// The bone's selection flag lives on its first matrix child.
ComPtr<IUserObject> SelectionFlagOf(IUserObject* bone) noexcept
{
    ComPtr<IUserObject> matrix;
    if (bone && bone->GetFirstChildByDerivedClassID(kClassMatrix4x4, matrix.put()) == S_OK)
        return matrix;
    return nullptr;
}

// The last argument is the answer when the object is null or the value cannot be read: callers
// pass true for Visible, so a bone counts as shown unless told otherwise, and false for Selected.
bool FlagOf(IUserObject* object, const wchar_t* name, bool missing) noexcept
{
    BOOL value = FALSE;
    if (!object || FAILED(object->GetValueBoolByName(name, &value)))
        return missing;
    return value != FALSE;
}

void SetFlag(IUserObject* object, const wchar_t* name, bool on) noexcept
{
    if (!object)
        return;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BOOL;
    value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    BestEffort(object->SetValueByName(name, &value));
}

// Every descendant of the object, depth first.
void ForEachDescendant(IUserObject* parent, const std::function<void(IUserObject*)>& visit)
{
    ComPtr<IUserObject> child;
    if (!parent || parent->GetFirstChild(child.put()) != S_OK)
        return;
    while (child) {
        // The next sibling is asked of the child after its visit and its subtree, so visit must
        // leave the child in its place in the tree.
        visit(child.Get());
        ForEachDescendant(child.Get(), visit);
        ComPtr<IUserObject> next;
        if (child->GetNextSibling(next.put()) != S_OK)
            break;
        child = next;
    }
}

ULONG SelectionMode() noexcept
{
    const ULONG keys = GetModifierKeys();
    // Bit 2 is tested first, so with both keys held the selection toggles.
    if (keys & 2)
        return selMultiToggle;
    if (keys & 1)
        return selMulti;
    return selSingle;
}

// One look once the cursor has rested: a timer left running would hit-test
// the view a hundred times a second while nothing moves.
void CALLBACK HoverTimer(HWND window, UINT, UINT_PTR id, DWORD) noexcept
{
    // The timer's id is the tool's own address, as OnMouseMove set it, which is how the cast below
    // finds the tool.
    KillTimer(window, id);
    reinterpret_cast<CSelectBoneTool*>(id)->HoverStep();
}

} // namespace

CSelectBoneTool::CSelectBoneTool() noexcept : CBuiltinTool(kSelectBone)
{
    categories_ = kSelectBoneCategories;
}

CSelectBoneTool::~CSelectBoneTool()
{
    // The listener's callback keeps a bare pointer to the tool, and the host may hold the listener
    // longer. After OnShutdown listener_ is null and nothing is left to do here.
    if (listener_)
        listener_->Detach();
}

// Clears Selected on each matrix below the skeleton, as the flag sits on the matrices and not on
// the bones. Undo units are held off meanwhile, so that picking a bone does not fill the undo
// history, and the TRUE and FALSE calls have to stay paired, also when memory runs out half-way.
void CSelectBoneTool::DeselectAll(IUserObject* skeleton) noexcept
{
    if (!skeleton)
        return;
    BestEffort(skeleton->PreventUndoUnits(TRUE));
    try {
        ForEachDescendant(skeleton, [](IUserObject* object) {
            if (object->DerivesFromID(kClassMatrix4x4) == S_OK)
                SetFlag(object, L"Selected", false);
        });
    } catch (const std::bad_alloc&) {
        // What was cleared stays cleared; the rest keep their flags.
    }
    BestEffort(skeleton->PreventUndoUnits(FALSE));
}

// Visits a parent before its children. A hidden bone is skipped together with its whole subtree,
// since the recursion sits behind the same test.
void CSelectBoneTool::WalkVisibleBones(IUnknown* parent, const std::function<void(IBone*)>& visit)
{
    for (const ComPtr<IBone>& bone : ChildrenAnswering<IBone>(parent)) {
        if (!FlagOf(ObjectOfBone(bone.Get()).Get(), L"Visible", true))
            continue;
        visit(bone.Get());
        WalkVisibleBones(bone.Get(), visit);
    }
}

bool CSelectBoneTool::ProjectJoints(SHORT pane, JointPoints& points) noexcept
{
    try {
        auto joints = std::make_unique<BoneJoints>();
        if (!ProjectBoneJoints(editChar_.Get(), viewer_.Get(), pane, *joints))
            return false;
        points = joints->screen;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

STDMETHODIMP CSelectBoneTool::HitTest(tagVertex2d* point, SHORT pane, IBone** bone) noexcept
{
    if (!bone)
        return E_POINTER;
    *bone = nullptr;
    if (!point)
        return E_POINTER;
    JointPoints screen;
    ComPtr<ISkeleton> skeleton;
    // No projection or skeleton means no bone was hit, which is S_OK with a null bone and not an
    // error.
    if (!ProjectJoints(pane, screen) || FAILED(editChar_->GetSkeleton(skeleton.put())))
        return S_OK;
    try {
        ComPtr<IBone> nearest;
        float best = 1.0e9f;
        WalkVisibleBones(skeleton.Get(), [&](IBone* candidate) {
            const tagVertexScreen& at = screen[BoneIdOf(candidate)];
            const float dx = at.x - point->x, dy = at.y - point->y;
            // A joint 6 pixels across and 8 down gives 36 + 64 = 100, just within the limit.
            const float distance = dx * dx + dy * dy;
            // Strictly nearer: of equal distances the first met stays.
            if (distance <= kPickRadiusSquared && distance < best) {
                best = distance;
                nearest = ComPtr<IBone>(candidate);
            }
        });
        *bone = nearest.Detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP CSelectBoneTool::SetStartPoint(LONG, SHORT pane, SHORT, float x, float y) noexcept
{
    pane_ = pane;
    // Both points start equal, so a release without a move counts as a click.
    press_ = current_ = {x, y};
    selecting_ = true;
    if (viewer_) {
        BestEffort(viewer_->SetDisplayFlags(pane, SHOW_SKELETON, SHOW_SKELETON));
        BestEffort(viewer_->SetPointMode(pane, kPointModeRect));
    }
    return S_OK;
}

STDMETHODIMP CSelectBoneTool::SetCurPoint(LONG, SHORT, SHORT, float x, float y) noexcept
{
    current_ = {x, y};
    return S_OK;
}

HRESULT CSelectBoneTool::TellHost(IBone* bone, ULONG mode) noexcept
{
    const HRESULT hr = editChar_->SetSelBone(bone, mode);
    // The host's bone alone shows nowhere: the picked bone also becomes the
    // selected object, so that the trees, Properties and the view follow.
    if (SUCCEEDED(hr) && bone)
        BestEffort(editChar_->SetSelection(ObjectOfBone(bone).Get(), mode));
    // A plain click on empty space leaves no bone selected: the flags, and
    // with them the axes, go, and the trees and Properties show the skeleton.
    ComPtr<ISkeleton> skeleton;
    // With a modifier held, a click on empty space changes no flags here: mode is then not
    // selSingle.
    if (SUCCEEDED(hr) && !bone && mode == selSingle && SUCCEEDED(editChar_->GetSkeleton(skeleton.put())) && skeleton) {
        const ComPtr<IUserObject> folder = ObjectOfBone(skeleton.Get());
        DeselectAll(folder.Get());
        BestEffort(editChar_->SetSelection(folder.Get(), selSingle));
    }
    return hr;
}

HRESULT CSelectBoneTool::SelectInRectangle(const RECT& box, ULONG mode, SHORT pane) noexcept
{
    ComPtr<ISkeleton> skeleton;
    if (!editChar_ || FAILED(editChar_->GetSkeleton(skeleton.put())) || !skeleton)
        return S_OK;
    JointPoints screen;
    if (!ProjectJoints(pane, screen))
        return S_OK;
    BestEffort(editChar_->PreventUndoUnits(TRUE));
    const bool fresh = mode == selSingle;
    // A fresh rectangle becomes an additive one on an emptied selection, so the walk below has
    // just two modes to tell apart; fresh remembers the difference for the end.
    if (fresh) {
        DeselectAll(ObjectOfBone(skeleton.Get()).Get());
        mode = selMulti;
    }
    ComPtr<IBone> first;
    std::vector<ComPtr<IUserObject>> flagged;
    try {
        WalkVisibleBones(skeleton.Get(), [&](IBone* bone) {
            const tagVertexScreen& at = screen[BoneIdOf(bone)];
            if (at.x < float(box.left) || at.x > float(box.right) || at.y < float(box.top) || at.y > float(box.bottom))
                return;
            // In toggle mode, flagging the first bone here as well would flip it twice, since
            // OnSelectionChanged flips it again.
            if (!first) {
                // The host selects the first one, and its change sets the flag.
                first = ComPtr<IBone>(bone);
                return;
            }
            const ComPtr<IUserObject> flag = SelectionFlagOf(ObjectOfBone(bone).Get());
            SetFlag(flag.Get(), L"Selected", mode == selMultiToggle ? !FlagOf(flag.Get(), L"Selected", false) : true);
            if (flag)
                flagged.push_back(flag);
        });
    } catch (const std::bad_alloc&) {
        // The bones met so far keep their change.
    }
    BestEffort(editChar_->PreventUndoUnits(FALSE));
    // With no joint in the box first is null and the host is told so; the selection step below is
    // then skipped.
    const HRESULT hr = editChar_->SetSelBone(first.Get(), mode);
    if (SUCCEEDED(hr) && first) {
        // The host's bone alone shows nowhere: the first bone also becomes the
        // selected object. A fresh selection shows it as the one selection,
        // whose change clears the other flags, which are set again.
        BestEffort(editChar_->SetSelection(ObjectOfBone(first.Get()).Get(), fresh ? ULONG(selSingle) : mode));
        // For bones A, B and C the selection of A raises the event that clears all three and flags
        // A; B and C get their flags back from the list.
        if (fresh) {
            BestEffort(editChar_->PreventUndoUnits(TRUE));
            for (const ComPtr<IUserObject>& flag : flagged)
                SetFlag(flag.Get(), L"Selected", true);
            BestEffort(editChar_->PreventUndoUnits(FALSE));
        }
    }
    return hr;
}

STDMETHODIMP CSelectBoneTool::SetLastPoint(LONG, SHORT pane, SHORT) noexcept
{
    // The keys count as they are at the release, not at the press.
    const ULONG mode = SelectionMode();
    // Drops the ring, and makes the next look see a change even on the same bone.
    hoverBone_ = 0;
    selecting_ = false;
    HRESULT hr = S_OK;
    // Compared exactly: a move of a single pixel already makes a rectangle.
    if (press_.x == current_.x && press_.y == current_.y) {
        ComPtr<IVornHitTest> hits;
        ComPtr<IUserClass> boneClass;
        ComPtr<ICharacter> character;
        ComPtr<IUserObject> characterObject, hit;
        if (viewer_)
            BestEffort(viewer_->QueryInterface(IID_PPV_ARGS(hits.put())));
        // The bone class comes from the character and narrows the hit test to bones; a failure
        // leaves boneClass null and the test still runs.
        if (editChar_ && SUCCEEDED(editChar_->GetCharacter(character.put())) && character &&
            SUCCEEDED(character.As(&characterObject)))
            BestEffort(characterObject->GetClassByID(kClassBone, boneClass.put()));
        if (hits)
            BestEffort(hits->HitTestSingleObject(pane, current_.x, current_.y, boneClass.Get(), 0, hit.put()));
        ComPtr<IBone> bone;
        if (hit)
            BestEffort(hit.As(&bone));
        if (editChar_)
            hr = TellHost(bone.Get(), mode);
    } else {
        // min and max allow a drag in either direction, and rounding outwards keeps joints at
        // fractional positions: 10.4 to 20.2 becomes 10 to 21.
        const RECT box{
            LONG(std::floor(std::min(press_.x, current_.x))), LONG(std::floor(std::min(press_.y, current_.y))),
            LONG(std::ceil(std::max(press_.x, current_.x))), LONG(std::ceil(std::max(press_.y, current_.y)))};
        hr = SelectInRectangle(box, mode, pane);
    }
    if (viewer_)
        BestEffort(viewer_->SetPointMode(pane, kPointModeNone));
    return SUCCEEDED(hr) ? S_OK : hr;
}

// Brings the flags in line with the selection events the listener receives, whether or not this
// tool caused them. A single selection clears the whole skeleton before the source's own flag is
// set; a toggle flips that flag and leaves the others alone.
HRESULT CSelectBoneTool::OnSelectionChanged(IUserObject* source, ULONG mode) noexcept
{
    if (!source)
        return S_OK;
    BestEffort(source->PreventUndoUnits(TRUE));
    if (mode == selSingle && editChar_) {
        ComPtr<ISkeleton> skeleton;
        if (SUCCEEDED(editChar_->GetSkeleton(skeleton.put())) && skeleton)
            DeselectAll(ObjectOfBone(skeleton.Get()).Get());
    }
    const ComPtr<IUserObject> flag = SelectionFlagOf(source);
    if (flag)
        SetFlag(flag.Get(), L"Selected", mode == selMultiToggle ? !FlagOf(flag.Get(), L"Selected", false) : true);
    BestEffort(source->PreventUndoUnits(FALSE));
    return S_OK;
}

HRESULT CSelectBoneTool::OnBoneRendered(IUserObject* bone, SHORT pane, SHORT view) noexcept
{
    ULONG shown = 0;
    if (!viewer_ || !bone || FAILED(viewer_->GetDisplayFlags(pane, SHOW_SKELETON, &shown)) || !shown)
        return S_OK;
    if (!FlagOf(SelectionFlagOf(bone).Get(), L"Selected", false))
        return S_OK;
    ComPtr<IBone> asBone;
    if (FAILED(ComPtr<IUserObject>(bone).As(&asBone)))
        return S_OK;
    tagMatrix world = CMat4();
    if (FAILED(viewer_->GetBoneTransform(BoneIdOf(asBone.Get()), &world)))
        return S_OK;
    // The axes show the bone's turn, not its scale.
    const CMat4 posed(world);
    const CVec3 scale = posed.GetScale();
    // The inverse scaling goes ahead of the pose: a bone scaled by (2, 1, 1) gets 0.5 on x. A
    // scale of zero or less gives a factor of 1, which avoids dividing by zero.
    CMat4 matrix =
        CMat4::FromScaling(scale.x > 0 ? 1 / scale.x : 1, scale.y > 0 ? 1 / scale.y : 1, scale.z > 0 ? 1 / scale.z : 1);
    matrix.Multiply(posed);
    float frameScale = 1, boneSize = 1;
    BestEffort(viewer_->GetFrameOfRefScale(pane, view, &frameScale));
    BestEffort(viewer_->get_BoneSize(&boneSize));
    // Depth testing is off so that the axes show through the mesh around the bone, and has to be
    // on again for whatever is drawn next.
    BestEffort(viewer_->SetRenderState(RS_ZENABLE, 0));
    BestEffort(viewer_->RenderAxis(pane, &matrix, frameScale * boneSize, AXIS_X | AXIS_Y | AXIS_Z, 0));
    BestEffort(viewer_->SetRenderState(RS_ZENABLE, 1));
    return S_OK;
}

STDMETHODIMP CSelectBoneTool::OnMouseMove(SHORT pane, SHORT, float x, float y) noexcept
{
    if (selecting_)
        return S_OK;
    hoverPane_ = pane;
    hoverPoint_ = {x, y};
    HWND window = nullptr;
    // Setting a timer with the same window and id restarts it, so moves less than 10 ms apart lead
    // to one look, after the last of them.
    if (editChar_ && SUCCEEDED(editChar_->GetWindow(&window)) && window)
        timerRunning_ = SetTimer(window, reinterpret_cast<UINT_PTR>(this), kHoverMilliseconds, &HoverTimer) != 0;
    return S_OK;
}

void CSelectBoneTool::HoverStep() noexcept
{
    ComPtr<IVornHitTest> hits;
    if (!viewer_ || FAILED(viewer_->QueryInterface(IID_PPV_ARGS(hits.put()))))
        return;
    ComPtr<IUserClass> boneClass;
    ComPtr<ICharacter> character;
    ComPtr<IUserObject> characterObject, hit;
    if (editChar_ && SUCCEEDED(editChar_->GetCharacter(character.put())) && character &&
        SUCCEEDED(character.As(&characterObject)))
        BestEffort(characterObject->GetClassByID(kClassBone, boneClass.put()));
    BestEffort(hits->HitTestSingleObject(hoverPane_, hoverPoint_.x, hoverPoint_.y, boneClass.Get(), 0, hit.put()));
    ComPtr<IBone> bone;
    if (hit)
        BestEffort(hit.As(&bone));
    // Id 0 stands for no bone, here and in Render2d.
    const BYTE id = bone ? BoneIdOf(bone.Get()) : 0;
    if (id == hoverBone_)
        return;
    hoverBone_ = id;
    BestEffort(editChar_->DisplayHelpText(nullptr, 0));
    BestEffort(viewer_->Redraw(TRUE));
    if (hit) {
        wchar_t name[65] = {};
        if (SUCCEEDED(hit->GetName(name, 64)))
            BestEffort(editChar_->DisplayHelpText(name, 0));
    }
}

STDMETHODIMP CSelectBoneTool::Render2d(SHORT pane, SHORT) noexcept
{
    ComPtr<IVornRender2D> drawing;
    if (!hoverBone_ || !viewer_ || FAILED(viewer_->QueryInterface(IID_PPV_ARGS(drawing.put()))))
        return S_OK;
    tagMatrix world = CMat4();
    if (FAILED(viewer_->GetBoneTransform(hoverBone_, &world)))
        return S_OK;
    tagVertex3d joint = TranslationOf(world);
    tagVertexScreen at{};
    if (FAILED(viewer_->WorldToScreen(pane, &joint, 1, &at)))
        return S_OK;
    float boneSize = 1;
    ULONG color = 0;
    BestEffort(viewer_->get_BoneSize(&boneSize));
    BestEffort(viewer_->get_SelectedBoneColorPrimary(&color));
    // A boneSize of 1 gives 6.5, cut to 6: for a joint at (100, 50) the ring's box starts at (97,
    // 47).
    const LONG size = LONG(boneSize * 2 + 4.5f);
    BestEffort(drawing->SetColor(color));
    BestEffort(drawing->DrawEllipse(LONG(at.x) - size / 2, LONG(at.y) - size / 2, size, size, 32));
    return S_OK;
}

void CSelectBoneTool::OnStartup() noexcept
{
    if (!editChar_)
        return;
    try {
        listener_.Attach(new CToolListener([this](tagVornEvent* event) -> HRESULT {
            if (event->type == eventRender)
                return OnBoneRendered(event->obj, event->Render.pane, event->Render.viewDir);
            if (event->type == eventSelChange)
                return OnSelectionChanged(event->obj, event->sel.flags);
            return S_OK;
        }));
    } catch (const std::bad_alloc&) {
        return;
    }
    BestEffort(editChar_->Listen(esActiveChar, listener_.Get(), eventRender, SOURCE_PHASE, ltClass, L"class:Bone",
                                 nullptr, &renderCookie_));
    // Listens at the skeleton with the bubble phase as well, so that changes on the bones below
    // reach it.
    BestEffort(editChar_->Listen(esActiveChar, listener_.Get(), eventSelChange, SOURCE_PHASE | BUBBLE_PHASE, ltInstance,
                                 L"./Skeleton", nullptr, &selectionCookie_));
}

void CSelectBoneTool::OnShutdown() noexcept
{
    if (editChar_) {
        // A cookie of 0 means there is nothing to stop; zeroing both below lets a second shutdown
        // pass without stopping anything twice.
        if (renderCookie_)
            BestEffort(editChar_->StopListening(renderCookie_));
        if (selectionCookie_)
            BestEffort(editChar_->StopListening(selectionCookie_));
        HWND window = nullptr;
        // timerRunning_ stays true after the timer has fired, so KillTimer may find nothing to
        // end, which does no harm. A timer still pending would call HoverStep through the address
        // of a tool that may be gone.
        if (timerRunning_ && SUCCEEDED(editChar_->GetWindow(&window)) && window)
            KillTimer(window, reinterpret_cast<UINT_PTR>(this));
    }
    renderCookie_ = selectionCookie_ = 0;
    timerRunning_ = false;
    if (listener_)
        listener_->Detach();
    listener_ = nullptr;
}

HRESULT CreateSelectBoneTool(IVisualPlugin** tool) noexcept
{
    return MakeBuiltinTool<CSelectBoneTool>(tool);
}

} // namespace kinovane
