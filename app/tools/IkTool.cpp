/*
 * Turns a mouse drag or a single invoke into one undoable inverse kinematics pull, and toggles
 * bone flags by click. SetStartPoint selects the bone and calls BeginPull, which opens the
 * transaction, reads the start position and builds the chain; SetCurPoint solves and writes keys;
 * SetLastPoint solves once more and calls EndPull. The invoke runs the same steps in one call.
 * dragging_ stays nonzero from a successful BeginPull to EndPull, and the move, release and sphere
 * drawing return early without it. A property listener and Ctrl+click share OnAnchorChanged to
 * keep a single anchor.
 */
#include "IkTool.h"

#include "CreateFromDll.h"
#include "IkTargetMarker.h"
#include "SettingsKey.h"
#include "SkeletalViewQuestion.h"
#include "ToolHelpers.h"
#include "ViewDrawing.h"
#include "VornHitTest.h"
#include "com/BestEffort.h"
#include "commands/BoneWalk.h"
#include "commands/TransformList.h"
#include "model/ModelClassIDs.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace kinovane {

namespace {

constexpr ToolCategory kAnimateIKCategories[] = {{kConstraintsCategory, kConstraintsCategory, false, kAxisLockMembers},
                                                 {31019, 31019, true, {}}};
constexpr ToolValueList kAnimateIKLists[] = {{7, VT_I2, kCoordSpaceChoices}};
constexpr ToolDataType kAnimateIKTypes[] = {
    {L"Move", L"Invoke"}, {L"DampingAngle", L"Angle"}, {L"CoordSpace", L"DropDownEnums"}, {L"Key", kVirtualKeyType}};
constexpr wchar_t kCaption[] = L"Inverse Kinematics";
constexpr char kLockBarKey[] = "IK";
constexpr float kSmallestFrameScale = 0.00001f;
constexpr ULONG kShadowColor = 0xFFD0D0D0;
constexpr WORD kAnchorCursor = 104;
constexpr WORD kLockCursor = 402;

CMat4 TranslationMatrixOf(const CVec3& at) noexcept
{
    CMat4 m;
    m.Translation(at.x, at.y, at.z);
    return m;
}
constexpr ToolIdentity kAnimateIK{kCaption, L"Animate", 'i', L"Click+drag a bone to pull it.", kCaption, 1};
// Any of these joint type bits makes BeginPull key a bone's translation as well as its rotation.
constexpr ULONG kSlideBits = 8 | 16 | 32;
constexpr float kSmallestDepth = 0.001f;
constexpr ULONG kAnchorColor = 0xFFFFFFFF;
constexpr ULONG kLockedColor = 0xFF0000FF;

// A null object and a failed read both count as false, so callers can pass the result of ObjectOf
// unchecked.
bool BoolOf(IUserObject* object, const wchar_t* name) noexcept
{
    BOOL value = FALSE;
    return object && SUCCEEDED(object->GetValueBoolByName(name, &value)) && value;
}

// The object must not be null. VT_BOOL carries VARIANT_TRUE, which is -1, and not the TRUE of
// BOOL, which is 1.
void PutBool(IUserObject* object, const wchar_t* name, bool on) noexcept
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BOOL;
    value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    BestEffort(object->SetValueByName(name, &value));
}

ComPtr<IUserObject> ObjectOf(IUnknown* object) noexcept
{
    ComPtr<IUserObject> user;
    if (object)
        BestEffort(object->QueryInterface(IID_PPV_ARGS(user.put())));
    return user;
}

// Keys the list at the frame with its present values, locked in the pull first.
void KeyFrame(CEditTransaction& pull, IKeyFrameList* list, LONG frame, LONG count) noexcept
{
    if (!list)
        return;
    // Room for the largest count passed in, 16 for a rotation; a translation uses 3. A larger
    // count would need a larger array.
    float values[16] = {};
    // The values are read before the key exists, so the new key holds the pose the animation
    // already had at this frame. A failed read adds no key.
    if (FAILED(list->GetInterpolatedValuesByFrame(frame, values, count)))
        return;
    BestEffort(pull.Lock(list, kEditKey, frame));
    BestEffort(list->CreateFrame(frame, values, count));
}

} // namespace

CAnimateIKTool::CAnimateIKTool() noexcept : CBuiltinTool(kAnimateIK)
{
    categories_ = kAnimateIKCategories;
    valueLists_ = kAnimateIKLists;
    dataTypes_ = kAnimateIKTypes;
}

CAnimateIKTool::~CAnimateIKTool()
{
    // The callback holds a bare pointer to this tool and the reference-counted listener may
    // outlive it, so the tie is cut here when OnShutdown has not done so already.
    if (listener_)
        listener_->Detach();
}

STDMETHODIMP CAnimateIKTool::get_MaxIterations(LONG* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = maxIterations_;
    return S_OK;
}

STDMETHODIMP CAnimateIKTool::put_MaxIterations(LONG newVal) noexcept
{
    maxIterations_ = std::clamp<LONG>(newVal, 0, 100);
    return S_OK;
}

STDMETHODIMP CAnimateIKTool::get_Damping(VARIANT_BOOL* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = damping_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CAnimateIKTool::put_Damping(VARIANT_BOOL newVal) noexcept
{
    // Any nonzero value turns damping on, so a 1 put in reads back as VARIANT_TRUE, -1.
    damping_ = newVal != VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CAnimateIKTool::get_DampingAngle(float* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = dampingAngle_;
    return S_OK;
}

STDMETHODIMP CAnimateIKTool::put_DampingAngle(float newVal) noexcept
{
    SetDampingAngle(newVal);
    return S_OK;
}

void CAnimateIKTool::SetDampingAngle(float degrees) noexcept
{
    // std::clamp would let a NaN through, since its comparisons are all false, so NaN is caught
    // first and becomes the default. 0 gives 1, 720 gives 360 and NaN gives 15.
    dampingAngle_ = std::isnan(degrees) ? 15.0f : std::clamp(degrees, 1.0f, 360.0f);
}

HRESULT CAnimateIKTool::Pull() noexcept
{
    // Set before BeginPull, which reports that there is nothing to pull by clearing it again; the
    // invoke then still answers S_OK.
    dragging_ = 1;
    BeginPull();
    if (!dragging_)
        return S_OK;
    dragOffset_ = CVec3(target_[0], target_[1], target_[2]);
    // In this space target_ is a position, not an offset. Target adds the start position back, so
    // it is taken off here: start x 2 and target x 5 give an offset of 3 and a goal of 5. This has
    // to follow BeginPull, which sets startPosition_.
    if (coordSpace_ == 1)
        dragOffset_.Set(dragOffset_.x - startPosition_.x, dragOffset_.y - startPosition_.y,
                        dragOffset_.z - startPosition_.z);
    GetFocusPaneAndView(&pane_, &view_);
    Pull(true);
    EndPull();
    return S_OK;
}

// The pointer returned is borrowed from `hit` and lasts as long as `hit` holds the bone. A miss or
// a failure leaves both null.
IUserObject* CAnimateIKTool::HitBone(SHORT pane, float x, float y, ComPtr<IUserObject>& hit) noexcept
{
    hit = nullptr;
    ComPtr<IVornHitTest> hits;
    if (!viewer_ || FAILED(viewer_->QueryInterface(IID_PPV_ARGS(hits.put()))))
        return nullptr;
    // The bone class narrows the hit test. If it can't be found it stays null, and the
    // DerivesFromID test below still keeps other objects out.
    ComPtr<IUserClass> boneClass;
    ComPtr<ICharacter> character;
    if (editChar_ && SUCCEEDED(editChar_->GetCharacter(character.put())) && character)
        if (const ComPtr<IUserObject> top = ObjectOf(character.Get()))
            BestEffort(top->GetClassByID(kClassBone, boneClass.put()));
    ComPtr<IUserObject> found;
    // Compared with S_OK because SUCCEEDED would also accept S_FALSE, a success code that commonly
    // means no.
    if (hits->HitTestSingleObject(pane, x, y, boneClass.Get(), 0, found.put()) == S_OK && found &&
        found->DerivesFromID(kClassBone) == S_OK)
        hit = found;
    return hit.Get();
}

STDMETHODIMP CAnimateIKTool::SetStartPoint(LONG, SHORT pane, SHORT view, float x, float y) noexcept
{
    dragging_ = 1;
    dragOffset_ = CVec3();
    pane_ = pane;
    view_ = view;
    startPt_ = curPt_ = {x, y};
    // Bit 1 toggles Locked and bit 2 IsAnchor. With both set, both flags change in the one step,
    // which then carries the IsAnchor caption.
    const ULONG keys = GetModifierKeys();
    ComPtr<IUserObject> bone;
    // A click that hits no bone skips this block and goes on to pull whichever bone is already
    // selected.
    if (HitBone(pane, x, y, bone)) {
        if (keys) {
            // A flag click: no drag follows. The new anchor and the anchor
            // it clears are one step, which one Edit > Undo takes back whole.
            CEditTransaction flag(editChar_.Get(), bone.Get(), (keys & 2) ? L"Change IsAnchor" : L"Change Locked");
            if (keys & 1)
                PutBool(bone.Get(), L"Locked", !BoolOf(bone.Get(), L"Locked"));
            if (keys & 2) {
                const bool anchored = !BoolOf(bone.Get(), L"IsAnchor");
                PutBool(bone.Get(), L"IsAnchor", anchored);
                if (anchored)
                    OnAnchorChanged(bone.Get());
            }
            BestEffort(flag.Commit());
            // Cleared so that the SetCurPoint and SetLastPoint calls that belong to this click do
            // nothing.
            dragging_ = 0;
            if (viewer_)
                BestEffort(viewer_->Redraw(0));
            return S_OK;
        }
        // The selection must be right before BeginPull, which takes the pulled bone from it and
        // not from the hit. A bone that is already selected is not selected again.
        ComPtr<IUserObject> selected;
        if (editChar_ && (FAILED(editChar_->GetSelection(selected.put())) || selected.Get() != bone.Get()))
            BestEffort(editChar_->SetSelection(bone.Get(), 0));
    }
    BeginPull();
    return S_OK;
}

STDMETHODIMP CAnimateIKTool::SetCurPoint(LONG, SHORT pane, SHORT view, float x, float y) noexcept
{
    if (!dragging_)
        return S_OK;
    curPt_ = {x, y};
    // Measured from the start point on each move and not added to the previous offset, so rounding
    // does not build up and moving back to the start gives the start position again.
    const tagVertex3d d = ScreenDeltaToWorld(pane, view, startPt_, curPt_);
    dragOffset_ = CVec3(d);
    Pull(false);
    return S_OK;
}

STDMETHODIMP CAnimateIKTool::SetLastPoint(LONG, SHORT, SHORT) noexcept
{
    if (!dragging_)
        return S_OK;
    // Solves again at the last offset, this time with the change events, before EndPull commits
    // the keys.
    Pull(true);
    EndPull();
    return S_OK;
}

// Prepares a pull or clears dragging_. The caller sets dragging_ beforehand and, on success, must
// reach EndPull so that the transaction is committed.
void CAnimateIKTool::BeginPull() noexcept
{
    chain_.Clear();
    pulled_ = nullptr;
    animation_ = nullptr;
    if (!editChar_) {
        dragging_ = 0;
        return;
    }
    BestEffort(editChar_->StopAnimation());
    // Opened before the checks below, so the branch for a missing selection has to cancel it.
    pull_.emplace(editChar_.Get(), nullptr, kCaption);
    ComPtr<ISkeleton> skeleton;
    BestEffort(editChar_->GetSkeleton(skeleton.put()));
    // The first failed check decides the message: without a selected bone the animation is not
    // even asked for.
    const wchar_t* missing = nullptr;
    if (FAILED(editChar_->GetSelBone(pulled_.put())) || !pulled_)
        missing = L"Please select a bone.";
    else if (FAILED(editChar_->GetSelAnimation(animation_.put())) || !animation_)
        missing = L"Please select an animation.";
    else if (!skeleton)
        missing = L"Please select a bone.";
    if (missing) {
        BestEffort(editChar_->DisplayHelpText(missing, 0));
        BestEffort(pull_->Cancel());
        pull_.reset();
        // Both references go too, because Pull and Render take a non-null pulled_ as a sign that
        // there is something to work on.
        pulled_ = nullptr;
        animation_ = nullptr;
        dragging_ = 0;
        return;
    }
    BestEffort(animation_->get_CurrentFrame(&frame_));
    // The list is allocated on the heap and this method is noexcept, so an allocation failure must
    // be caught here or it would end the program. The pull then goes on from a default start
    // position.
    try {
        auto posed = std::make_unique<CTransformList>();
        BestEffort(skeleton->BuildTransformListFrame(frame_, animation_.Get(), posed->entries, posed->used,
                                                     CTransformList::kSize));
        startPosition_ = TranslationOf((*posed)[BoneIdOf(pulled_.Get())]);
    } catch (const std::bad_alloc&) {
        startPosition_ = CVec3();
    }
    ComPtr<IBone> anchor;
    // Bone ids run from 1 to 255. The counter is an int because a BYTE would wrap from 255 to 0
    // and never reach 256. The search stops at the first anchor; without one, `anchor` stays null
    // and the chain is built with that.
    for (int id = 1; id < 256 && !anchor; ++id) {
        ComPtr<IBone> bone;
        if (SUCCEEDED(skeleton->GetBoneByID(BYTE(id), bone.put())) && bone &&
            BoolOf(ObjectOf(bone.Get()).Get(), L"IsAnchor"))
            anchor = bone;
    }
    BestEffort(chain_.Build(skeleton.Get(), pulled_.Get(), anchor.Get(), frame_, animation_.Get()));
    // Every bone of the chain gets a key at the frame, recorded first, so
    // that the group brings back the pose before the drag.
    for (const auto& link : chain_.Links()) {
        if (!pull_)
            break;
        KeyFrame(*pull_, link->rotationList.Get(), frame_, 16);
        ComPtr<IBone> parent;
        // A bone without a parent gets a translation key whatever its joint type.
        const bool top = FAILED(link->bone->GetParentBone(parent.put())) || !parent;
        // The slide bits add up to 56: a joint type of 16 shares a bit with them and is keyed,
        // while 7 shares none and is keyed for a top bone alone.
        if (top || (link->limits.jointType & kSlideBits))
            KeyFrame(*pull_, link->translationList.Get(), frame_, 3);
    }
}

// A locked axis keeps its start value: start (1, 2, 3) with offset (4, 5, 6) and Y locked gives
// (5, 2, 9). Pull and Render both use this, so the sphere sits where the chain is being pulled to.
CVec3 CAnimateIKTool::Target() const noexcept
{
    CVec3 target = startPosition_;
    target.Add(
        CVec3(locks_[0] ? 0.0f : dragOffset_.x, locks_[1] ? 0.0f : dragOffset_.y, locks_[2] ? 0.0f : dragOffset_.z));
    return target;
}

STDMETHODIMP CAnimateIKTool::Render(SHORT pane, SHORT view) noexcept
{
    IMesh* marker = IkTargetMarker();
    if (!marker || !dragging_ || !pulled_ || !viewer_)
        return S_OK;
    const CVec3 target = Target();
    float frameScale = 0;
    // Written as a negated comparison so that a NaN scale falls back to the floor along with zero,
    // negative and failed ones.
    if (FAILED(viewer_->GetFrameOfRefScale(pane, view, &frameScale)) || !(frameScale > kSmallestFrameScale))
        frameScale = kSmallestFrameScale;
    // Sizes the sphere by the view's scale: with a frame scale of 2 the factor is 6, and the mesh
    // of radius 0.5 gets a radius of 3.
    const float scale = 3 * frameScale;
    CMat4 world = CMat4::FromScaling(scale, scale, scale);
    // Scaling comes first and the move second; the other way round the target position would be
    // scaled as well.
    world.Multiply(TranslationMatrixOf(target));
    // The sphere and its shadow on the ground draw unlit and over the
    // character; the view's states come back as they were.
    constexpr ULONG kStates[] = {3, 4, 5, 1, 8};
    // The list above must name each state set below, since the last loop restores just those.
    ULONG saved[std::size(kStates)] = {};
    for (size_t i = 0; i < std::size(kStates); ++i)
        BestEffort(viewer_->GetRenderState(kStates[i], &saved[i]));
    BestEffort(viewer_->SetRenderState(3, 1));
    BestEffort(viewer_->SetRenderState(4, 3));
    BestEffort(viewer_->SetRenderState(5, 4));
    BestEffort(viewer_->SetRenderState(1, 0));
    ULONG color = 0;
    BestEffort(viewer_->get_ToolColor(&color));
    BestEffort(viewer_->RenderMesh(pane, marker, &world, color, 0, 1, 0));
    CMat4 shadow = world;
    // Applied after the sphere is placed, so it sets the world Y of the whole shape to 0 and
    // leaves X and Z as they are.
    shadow.Multiply(CMat4::FromScaling(1, 0, 1));
    BestEffort(viewer_->SetRenderState(8, 0));
    BestEffort(viewer_->RenderMesh(pane, marker, &shadow, kShadowColor, 0, 1, 0));
    for (size_t i = 0; i < std::size(kStates); ++i)
        BestEffort(viewer_->SetRenderState(kStates[i], saved[i]));
    return S_OK;
}

STDMETHODIMP CAnimateIKTool::OnSetCursor(SHORT pane, SHORT, float x, float y, LONG* handled) noexcept
{
    // Reset first, so that the early returns below leave the cursor to the caller.
    if (handled)
        *handled = 0;
    const bool ctrl = IsKeyHeld(VK_CONTROL);
    // The keys are tested before the hit test, which is then spared on plain mouse moves.
    if (!ctrl && !IsKeyHeld(VK_SHIFT))
        return S_OK;
    ComPtr<IUserObject> bone;
    if (!HitBone(pane, x, y, bone))
        return S_OK;
    // Over a bone the cursor tells what a click toggles: the anchor with
    // Ctrl, the lock with Shift alone.
    SetCursor(LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ctrl ? kAnchorCursor : kLockCursor)));
    if (handled)
        *handled = 1;
    return S_OK;
}

// One solve and one write of keys, shared by the drag and the invoke. `final` marks the last one
// of a pull, which also announces the change.
void CAnimateIKTool::Pull(bool final) noexcept
{
    if (!pulled_)
        return;
    const CVec3 target = Target();
    chain_.Solve(target, damping_, dampingAngle_, threshold_, int(maxIterations_));
    BestEffort(chain_.WriteKeys(frame_));
    // Change events wait for the last solve, so listeners are not notified through these calls on
    // each mouse move.
    if (final)
        for (const auto& link : chain_.Links()) {
            // Either list may be null for a link, so each is tested by itself.
            if (link->rotationList)
                BestEffort(link->rotationList->FireChangeEvent());
            if (link->translationList)
                BestEffort(link->translationList->FireChangeEvent());
        }
    if (viewer_)
        BestEffort(viewer_->Redraw(0));
}

// Commits the group and then lets go of all that BeginPull gathered. The document is marked dirty
// when a transaction was open, even if the bone ended where it began.
void CAnimateIKTool::EndPull() noexcept
{
    if (pull_) {
        BestEffort(pull_->Commit());
        if (editChar_)
            BestEffort(editChar_->SetDirty(1));
    }
    pull_.reset();
    chain_.Clear();
    pulled_ = nullptr;
    animation_ = nullptr;
    dragging_ = 0;
}

HRESULT CAnimateIKTool::OnAnchorChanged(IUserObject* bone) noexcept
{
    // A nonzero guard means a call is already clearing flags, so a nested call returns at once.
    if (anchorGuard_ || !bone || !editChar_)
        return S_OK;
    ComPtr<ISkeleton> skeleton;
    ComPtr<IBone> changed;
    if (FAILED(editChar_->GetSkeleton(skeleton.put())) || !skeleton || FAILED(ComPtr<IUserObject>(bone).As(&changed)))
        return S_OK;
    // Clearing a flag below raises property events of its own; the listener ignores them while
    // this is nonzero. No return may come between here and the decrement, or the listener would
    // stay deaf.
    ++anchorGuard_;
    const BYTE keep = BoneIdOf(changed.Get());
    for (int id = 1; id < 256; ++id) {
        ComPtr<IBone> other;
        if (id == keep || FAILED(skeleton->GetBoneByID(BYTE(id), other.put())) || !other)
            continue;
        const ComPtr<IUserObject> object = ObjectOf(other.Get());
        if (BoolOf(object.Get(), L"IsAnchor"))
            PutBool(object.Get(), L"IsAnchor", false);
    }
    --anchorGuard_;
    return S_OK;
}

STDMETHODIMP CAnimateIKTool::SetActive(LONG active) noexcept
{
    const HRESULT hr = CComInterfaces::SetActive(active);
    // A bar whose window is gone is made anew, while a second activation with the window still
    // open leaves the bar alone.
    if (active && !(lockBar_ && lockBar_->Window())) {
        OfferSkeletalAnimation(editChar_.Get(), kCaption);
        lockBar_ = MakeIkLockBar();
        HWND owner = nullptr;
        if (lockBar_ && editChar_)
            BestEffort(editChar_->GetWindow(&owner));
        RECT frame{};
        POINT place{};
        // The centre of the owner is the first choice: edges at 100 and 900 give 500. Without an
        // owner it stays (0, 0), and a stored X or Y replaces its own half below.
        if (owner && GetWindowRect(owner, &frame))
            place = {(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
        const CSettingsKey key(kLockBarKey);
        // The place is read as the signed value it was written from.
        if (const std::optional<DWORD> x = ReadDword(key.Handle(), "ToolbarX"))
            place.x = LONG(*x);
        if (const std::optional<DWORD> y = ReadDword(key.Handle(), "ToolbarY"))
            place.y = LONG(*y);
        // A bar that fails to open is dropped, so LockBar answers null and the next activation
        // tries again.
        if (lockBar_ && FAILED(lockBar_->Open(editChar_.Get(), owner, place)))
            lockBar_.reset();
    } else if (!active && lockBar_) {
        RECT place{};
        // The place must be read before the reset destroys the bar. If the window is already gone,
        // the stored place is left unchanged.
        if (lockBar_->Window() && GetWindowRect(lockBar_->Window(), &place)) {
            const CSettingsKey key(kLockBarKey);
            // The left edge is negative on a screen to the left of the primary one: -200 is stored
            // as 4294967096 and turns back into -200 when read.
            WriteDword(key.Handle(), "ToolbarX", DWORD(place.left));
            WriteDword(key.Handle(), "ToolbarY", DWORD(place.top));
        }
        lockBar_.reset();
    }
    if (viewer_)
        BestEffort(viewer_->Redraw(1));
    return hr;
}

STDMETHODIMP CAnimateIKTool::OnMouseMove(SHORT pane, SHORT, float x, float y) noexcept
{
    if (dragging_ || !editChar_)
        return S_OK;
    ComPtr<IUserObject> bone;
    HitBone(pane, x, y, bone);
    // The bar is told on each move, ahead of the early return below, and gets null when the mouse
    // is over no bone.
    if (lockBar_)
        lockBar_->SetBone(bone.Get());
    ComPtr<IBone> asBone;
    // 0 stands for no bone, which works because bone ids start at 1.
    const BYTE id = bone && SUCCEEDED(bone.As(&asBone)) ? BoneIdOf(asBone.Get()) : 0;
    if (id == hoverBone_)
        return S_OK;
    // Remembering the id limits the help text and the redraw to moves that enter or leave a bone.
    hoverBone_ = id;
    // The old text is cleared first, so leaving a bone, or reaching one whose name can't be read,
    // shows no stale name.
    BestEffort(editChar_->DisplayHelpText(nullptr, 0));
    if (viewer_)
        BestEffort(viewer_->Redraw(1));
    if (bone) {
        // One element more than the length passed, and zeroed, so the name ends in a null.
        wchar_t name[65] = {};
        if (SUCCEEDED(bone->GetName(name, 64)))
            BestEffort(editChar_->DisplayHelpText(name, 0));
    }
    return S_OK;
}

// Draws around the origin that Render2d has set and ignores Z: with size 4 the model point (1, 2)
// lands at (4, -8). Face indices are not checked here, so they must lie within the marker's
// vertices.
void CAnimateIKTool::DrawMarker(IVornRender2D* drawing, const MarkerModel& marker, float size, ULONG color) noexcept
{
    BestEffort(drawing->BeginPrimitive2d(4));
    BestEffort(drawing->SetColor(color));
    for (const auto& face : marker.faces)
        // The model's Y runs up, the screen's down: flipped, the marker stands
        // upright, and its faces, taken in reverse, keep the winding the 2D
        // pass draws (the other one is culled).
        for (int corner : {2, 1, 0}) {
            const tagVertex3d& v = marker.vertices[face[size_t(corner)]];
            BestEffort(drawing->AddVertex2d(size * v.x, -size * v.y));
        }
    BestEffort(drawing->EndPrimitive2d());
}

STDMETHODIMP CAnimateIKTool::Render2d(SHORT pane, SHORT) noexcept
{
    ComPtr<IVornRender2D> drawing;
    ComPtr<ISkeleton> skeleton;
    if (!viewer_ || !editChar_ || FAILED(viewer_->QueryInterface(IID_PPV_ARGS(drawing.put()))) ||
        FAILED(editChar_->GetSkeleton(skeleton.put())) || !skeleton)
        return S_OK;
    // Kept so that the origin can be put back after the loop, which moves it for each marker.
    LONG originX = 0, originY = 0;
    BestEffort(drawing->GetOrigin(&originX, &originY));
    RECT paneRect{};
    BestEffort(viewer_->GetPaneRect(pane, &paneRect));
    float boneSize = 1;
    BestEffort(viewer_->get_BoneSize(&boneSize));
    for (int id = 1; id < 256; ++id) {
        ComPtr<IBone> bone;
        if (FAILED(skeleton->GetBoneByID(BYTE(id), bone.put())) || !bone)
            continue;
        const ComPtr<IUserObject> object = ObjectOf(bone.Get());
        const bool anchor = BoolOf(object.Get(), L"IsAnchor");
        const bool locked = BoolOf(object.Get(), L"Locked");
        // Bones without a flag are left before the costlier transform and projection.
        if (!anchor && !locked)
            continue;
        tagMatrix world = CMat4();
        if (FAILED(viewer_->GetBoneTransform(BYTE(id), &world)))
            continue;
        tagVertex3d joint = TranslationOf(world);
        tagVertexScreen at{};
        if (FAILED(viewer_->WorldToScreen(pane, &joint, 1, &at)))
            continue;
        // Adding a half before the cast rounds positive values to the nearest pixel, and the
        // pane's corner moves the point into the window: 99.6 in a pane that starts at 400 gives
        // 100 + 400 = 500.
        BestEffort(drawing->SetOrigin(LONG(at.x + 0.5f) + paneRect.left, LONG(at.y + 0.5f) + paneRect.top));
        if (anchor)
            DrawMarker(drawing.Get(), anchorMarker_, boneSize * 4, kAnchorColor);
        // Drawn second, so on a bone with both flags the lock marker comes after the anchor marker
        // at the same spot.
        if (locked)
            DrawMarker(drawing.Get(), lockedMarker_, boneSize * 4, kLockedColor);
    }
    BestEffort(drawing->SetOrigin(originX, originY));
    return S_OK;
}

void CAnimateIKTool::OnStartup() noexcept
{
    try {
        const std::wstring folder = ProgramFolder();
        lockedMarker_ = LoadMarkerModel((folder + L"locked.arg").c_str(), editChar_.Get());
        anchorMarker_ = LoadMarkerModel((folder + L"anchor.arg").c_str(), editChar_.Get());
        // The markers are loaded by now; without an editor there is nothing to listen to.
        if (!editChar_)
            return;
        listener_.Attach(new CToolListener([this](tagVornEvent* event) -> HRESULT {
            // The tool's own changes and undo's replays keep what they set.
            if (event->type != eventProperty || anchorGuard_ || !editChar_ ||
                editChar_->IsExecutingUndoUnit() == S_OK || !event->obj)
                return S_OK;
            // The event comes from the joint, while the flag is read from its parent, the bone. An
            // event that turned the flag off is ignored, because the flag then reads as false.
            ComPtr<IUserObject> bone;
            if (FAILED(event->obj->GetParent(bone.put())) || !bone || !BoolOf(bone.Get(), L"IsAnchor"))
                return S_OK;
            return OnAnchorChanged(bone.Get());
        }));
    } catch (const std::bad_alloc&) {
        return;
    }
    // The cookie is what OnShutdown needs to end the listening; 0 means that there is none to end.
    BestEffort(editChar_->Listen(esActiveChar, listener_.Get(), eventProperty, SOURCE_PHASE, ltClass, L"class:Joint",
                                 L"class:Joint/IsAnchor", &listenerCookie_));
}

void CAnimateIKTool::OnShutdown() noexcept
{
    // A drag still running is committed first, while the editor and the chain are at hand.
    if (dragging_)
        EndPull();
    lockBar_.reset();
    if (editChar_ && listenerCookie_)
        BestEffort(editChar_->StopListening(listenerCookie_));
    // Zeroed, like the listener below, so that a second call or the destructor finds nothing left
    // to undo.
    listenerCookie_ = 0;
    if (listener_)
        listener_->Detach();
    listener_ = nullptr;
    lockedMarker_ = {};
    anchorMarker_ = {};
}

float CAnimateIKTool::GetPerspectiveDragScale(const tagMatrix* viewMatrix) noexcept
{
    if (!viewMatrix)
        return 3.0f;
    const CMat4 view(*viewMatrix);
    const CMat4 inverse = view.GetInverse();
    // The inverse of a view matrix holds the camera's world position in these three elements.
    const CVec3 camera(inverse.m[12], inverse.m[13], inverse.m[14]);
    const CVec3 forward = CVec3(view.m[8], view.m[9], view.m[10]).Normalized();
    float depth = (startPosition_.x - camera.x) * forward.x + (startPosition_.y - camera.y) * forward.y +
                  (startPosition_.z - camera.z) * forward.z;
    // A depth at or behind the camera would make the drag infinite or reversed.
    if (!(depth > kSmallestDepth))
        depth = kSmallestDepth;
    // A depth of 500 gives 2 and one of 50 gives 20; the floor of 0.001, which also replaces a
    // NaN, holds the result to about 1,000,000.
    return 1000.0f / depth;
}

HRESULT CreateAnimateIKTool(IVisualPlugin** tool) noexcept
{
    return MakeBuiltinTool<CAnimateIKTool>(tool);
}

} // namespace kinovane
