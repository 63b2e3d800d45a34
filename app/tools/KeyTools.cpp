/*
 * Edits the rotation, translation and scale keys of the selected bones, by a mouse drag or by
 * values applied in one go. Both ways open an undo group and collect entries that hold each key
 * and world pose as they were at the start. Drag works out every new key from those start values,
 * so repeated moves do not add up. EndDrag then takes the change to the other frames of the chosen
 * range, and CloseGroup commits or cancels the group. The entries, the frame and the range belong
 * to one drag, so the calls have to come in that order.
 */
#include "KeyTools.h"

#include "SkeletalViewQuestion.h"
#include "ToolHelpers.h"
#include "anim/BonePose.h"
#include "com/BestEffort.h"
#include "commands/BoneAim.h"
#include "commands/BoneWalk.h"
#include "commands/ObjectTransforms.h"
#include "commands/TransformList.h"
#include "model/ModelClassIDs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace kinovane {

namespace {

constexpr SHORT kFrontView = 4;
constexpr SHORT kPerspectiveView = 6;
constexpr size_t kReservedEntries = 256;
// Two floors that keep later arithmetic usable: a scale factor never reaches zero, and the depth
// that GetPerspectiveDragScale divides by is never zero or negative.
constexpr float kSmallestFactor = 0.0001f;
constexpr float kSmallestDepth = 0.001f;

constexpr ToolCategory kRotateKeyCategories[] = {{kConstraintsCategory, kConstraintsCategory, false, kAxisLockMembers},
                                                 {31027, 31027, true, {}}};
constexpr ToolCategory kRotateKeyLocalCategories[] = {
    {kConstraintsCategory, kConstraintsCategory, false, kAxisLockMembers}, {31028, 31028, true, {}}};
constexpr ToolCategory kTranslateKeyCategories[] = {
    {kConstraintsCategory, kConstraintsCategory, false, kAxisLockMembers}, {31029, 31029, true, {}}};
constexpr ToolCategory kScaleKeyCategories[] = {{kConstraintsCategory, kConstraintsCategory, false, kAxisLockMembers},
                                                {31032, 31032, true, {}}};

constexpr DISPID kApplyToId = 50;
constexpr DISPID kCoordSpaceId = 7;
// The numbers are the applyTo values that ApplyToRange switches on, so the two have to change
// together.
constexpr PropertyChoice kApplyToChoices[] = {{L"Current Frame", 0},
                                              {L"Current + Frames Before", 1},
                                              {L"Current + Frames After", 2},
                                              {L"Animation Loop", 3},
                                              {L"All Frames", 4}};
constexpr ToolValueList kApplyToList[] = {{kApplyToId, VT_I4, kApplyToChoices}};
constexpr ToolValueList kTranslateKeyLists[] = {{kCoordSpaceId, VT_I2, kCoordSpaceChoices},
                                                {kApplyToId, VT_I4, kApplyToChoices}};

constexpr ToolDataType kRotateKeyTypes[] = {{L"AngleX", L"Angle"},          {L"AngleY", L"Angle"},
                                            {L"AngleZ", L"Angle"},          {L"Rotate", L"Invoke"},
                                            {L"ApplyTo", L"DropDownEnums"}, {L"Key", kVirtualKeyType}};
constexpr ToolDataType kTranslateKeyTypes[] = {{L"Translate", L"Invoke"},
                                               {L"CoordSpace", L"DropDownEnums"},
                                               {L"ApplyTo", L"DropDownEnums"},
                                               {L"Key", kVirtualKeyType}};
constexpr ToolDataType kScaleKeyTypes[] = {
    {L"Scale", L"Invoke"}, {L"ApplyTo", L"DropDownEnums"}, {L"Key", kVirtualKeyType}};

constexpr wchar_t kRotateDescription[] =
    L"Click and drag to create/rotate the key on the selected bone at the current frame in world space.";
constexpr wchar_t kTranslateDescription[] =
    L"Click and drag to create/translate the key on the selected bone at the current frame in world space.";
constexpr ToolIdentity kRotateKey{L"Rotate Key", L"Animate", ',', kRotateDescription, L"Keyframe Rotation", 38};
constexpr ToolIdentity kRotateKeyLocal{L"Rotate Key Local", L"Animate",           ',',
                                       kRotateDescription,  L"Keyframe Rotation", 80};
constexpr ToolIdentity kRotateKeyBone{L"Rotate Key Bone", L"Animate",           ',',
                                      kRotateDescription, L"Keyframe Rotation", 80};
constexpr ToolIdentity kTranslateKey{L"Translate Key",        L"Animate", '/', kTranslateDescription,
                                     L"Keyframe Translation", 40};
constexpr ToolIdentity kTranslateKeyLocal{L"Translate Key Local",  L"Animate", '/', kTranslateDescription,
                                          L"Keyframe Translation", 40};
constexpr ToolIdentity kTranslateKeyBone{L"Translate Key Bone",   L"Animate", '/', kTranslateDescription,
                                         L"Keyframe Translation", 40};
constexpr ToolIdentity kScaleKey{
    L"Scale Key",
    L"Animate",
    '\'',
    L"Click and drag to create/scale the key on the selected bone at the current frame in local space.",
    L"Keyframe Scale",
    39};

// Products are written from the bone outwards, as in key x local x parent: the left factor acts
// first, rows hold the axes, and m[12] to m[14] hold the translation.
CMat4 Product(const tagMatrix& a, const tagMatrix& b) noexcept
{
    CMat4 out(a);
    out.Multiply(b);
    return out;
}

CVec3 Row(const tagMatrix& m, int row) noexcept
{
    return {m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]};
}

float RowLength(const tagMatrix& m, int row) noexcept
{
    return std::sqrt(Row(m, row).LengthSquared());
}

// Rows 1 and 2 normalised, row 0 their normalised cross product, no translation.
CMat4 PureRotation(CMat4 m) noexcept
{
    m.Orthonormalize();
    m.m[12] = m.m[13] = m.m[14] = 0;
    return m;
}

CMat4 Translation(const tagVertex3d& t) noexcept
{
    CMat4 m;
    m.Translation(t.x, t.y, t.z);
    return m;
}

// Gives back missing for a null object, a failed read or a value that does not convert to a whole
// number. The conversion is done in place, and the variant is cleared afterwards because it may
// still own a string or an object.
LONG IntegerOf(IUserObject* object, const wchar_t* name, LONG missing) noexcept
{
    VARIANT value;
    VariantInit(&value);
    if (!object || FAILED(object->GetValueByName(name, &value)))
        return missing;
    LONG result = missing;
    if (SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4)))
        result = value.lVal;
    VariantClear(&value);
    return result;
}

ComPtr<IKeyFrameList> TrackOfKind(IAnimKeyList* keys, KeyKind kind) noexcept
{
    ComPtr<IUnknown> unknown;
    HRESULT hr = E_FAIL;
    switch (kind) {
    case KeyKind::Rotation:
        hr = keys->GetRotationList(unknown.put());
        break;
    case KeyKind::Translation:
        hr = keys->GetTranslationList(unknown.put());
        break;
    case KeyKind::Scale:
        hr = keys->GetScalingList(unknown.put());
        break;
    }
    ComPtr<IKeyFrameList> list;
    if (SUCCEEDED(hr) && unknown)
        BestEffort(unknown.As(&list));
    return list;
}

ComPtr<IAnimKeyList> KeyListOf(IBone* bone, IAnimation* animation, bool create) noexcept
{
    ComPtr<IUnknown> unknown;
    // A failed call and a success without an object both count as having no keys. With create the
    // list is then made in the animation; without it the result is null.
    if (FAILED(bone->GetAnimKeyList(animation, unknown.put())) || !unknown) {
        unknown = nullptr;
        if (!create || FAILED(bone->CreateAnimKeyList(animation, unknown.put())) || !unknown)
            return nullptr;
    }
    ComPtr<IAnimKeyList> keys;
    BestEffort(unknown.As(&keys));
    return keys;
}

LONG ValueCount(KeyKind kind) noexcept
{
    return kind == KeyKind::Rotation ? 16 : 3;
}

// The bone's key transform at the frame; the identity without keys.
CMat4 KeyTransformOf(IBone* bone, IAnimation* animation, LONG frame) noexcept
{
    CMat4 key;
    ComPtr<IUnknown> unknown;
    ComPtr<IAnimKeyList> keys;
    if (SUCCEEDED(bone->GetAnimKeyList(animation, unknown.put())) && unknown && SUCCEEDED(unknown.As(&keys)))
        BestEffort(keys->GetTransformByFrame(frame, &key));
    return key;
}

// The pose of the bone at the frame from its keys and rest transforms up to the top.
CMat4 BonePoseMatrix(LONG frame, IBone* bone, IAnimation* animation) noexcept
{
    // Each step multiplies on the right by the next ancestor, so for a hand under an arm the
    // result is handKey x handLocal x armKey x armLocal. The keys are read at the time of the
    // call, which lets KeepChildPoses see a bone's new pose right after its key was written.
    CMat4 pose;
    for (ComPtr<IBone> at(bone); at;) {
        pose = Product(pose, Product(KeyTransformOf(at.Get(), animation, frame), LocalMatrixOf(at.Get())));
        ComPtr<IBone> parent;
        if (FAILED(at->GetParentBone(parent.put())))
            parent = nullptr;
        at = parent;
    }
    return pose;
}

// The 3 x 3 part of a matrix, by rows.
using Matrix3 = std::array<float, 9>;

Matrix3 PartOf(const float* m) noexcept
{
    return {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
}

Matrix3 Times(const Matrix3& a, const Matrix3& b) noexcept
{
    Matrix3 out;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out[size_t(3 * row + column)] = a[size_t(3 * row)] * b[size_t(column)] +
                                            a[size_t(3 * row + 1)] * b[size_t(3 + column)] +
                                            a[size_t(3 * row + 2)] * b[size_t(6 + column)];
    return out;
}

// The comparison is exact: a last column even slightly off 0, 0, 0, 1, or one holding a NaN, sends
// the caller to the full matrices.
bool Affine(const float* m) noexcept
{
    return m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1;
}

// Rotate Key's turn of a key in world space, world x turn x world^-1 x key,
// from the 3 x 3 parts alone, rows 1 and 2 of it: the pure rotation made of
// it keeps no translation and takes only those rows, and the 3 x 3 part of a
// product of affine matrices is the product of their parts. The world is
// Scaling(scale) x key x local x parent. False where that does not hold or
// the world does not invert: the whole matrices then serve.
bool TurnedPart(const CMat4& start, const float* scale, const Matrix3& localPart, const CMat4& local,
                const CMat4& parent, const Matrix3& turn, CMat4& out) noexcept
{
    if (!Affine(start.m) || !Affine(local.m) || !Affine(parent.m))
        return false;
    const Matrix3 key = PartOf(start.m);
    Matrix3 world = key;
    // Scaling from the left multiplies whole rows, so i / 3 picks the factor: elements 3 to 5 take
    // scale[1].
    for (size_t i = 0; i < 9; ++i)
        world[i] *= scale[i / 3];
    world = Times(world, localPart);
    // A bone without a parent comes with the identity here, and the product is skipped for it.
    if (!(parent.m[0] == 1 && parent.m[1] == 0 && parent.m[2] == 0 && parent.m[4] == 0 && parent.m[5] == 1 &&
          parent.m[6] == 0 && parent.m[8] == 0 && parent.m[9] == 0 && parent.m[10] == 1))
        world = Times(world, PartOf(parent.m));
    const Matrix3& w = world;
    // Inverse by cofactors. For a world that only doubles x, c0 is 1 and det is 2, so inverse[0]
    // becomes 0.5 while inverse[4] is 2 * 0.5 = 1.
    const float c0 = w[4] * w[8] - w[5] * w[7], c1 = w[5] * w[6] - w[3] * w[8], c2 = w[3] * w[7] - w[4] * w[6];
    const float det = w[0] * c0 + w[1] * c1 + w[2] * c2;
    // A NaN compares unequal to zero, so it needs a test of its own.
    if (det == 0.0f || std::isnan(det))
        return false;
    const float d = 1.0f / det;
    const Matrix3 inverse{c0 * d, (w[2] * w[7] - w[1] * w[8]) * d, (w[1] * w[5] - w[2] * w[4]) * d,
                          c1 * d, (w[0] * w[8] - w[2] * w[6]) * d, (w[2] * w[3] - w[0] * w[5]) * d,
                          c2 * d, (w[1] * w[6] - w[0] * w[7]) * d, (w[0] * w[4] - w[1] * w[3]) * d};
    // The pure rotation made of it takes its rows 1 and 2 alone (row 0 is
    // their cross product): only those are worked out.
    out = CMat4();
    // a is the row of world x turn, b is that row times the inverse, and the last step multiplies
    // by the key. Row 0 of out keeps the identity's values, so out is no usable rotation until
    // PureRotation has rebuilt that row.
    for (size_t row = 1; row < 3; ++row) {
        float a[3], b[3];
        for (size_t k = 0; k < 3; ++k)
            a[k] = w[3 * row] * turn[k] + w[3 * row + 1] * turn[3 + k] + w[3 * row + 2] * turn[6 + k];
        for (size_t k = 0; k < 3; ++k)
            b[k] = a[0] * inverse[k] + a[1] * inverse[3 + k] + a[2] * inverse[6 + k];
        for (size_t k = 0; k < 3; ++k)
            out.m[4 * row + k] = b[0] * key[k] + b[1] * key[3 + k] + b[2] * key[6 + k];
    }
    return true;
}

} // namespace

// Gives the first and last frame to change and, in frame, the one edited during the drag itself.
// With a loop start of 5, a loop range of 10 and 12 frames, the last frame is min(15, 12) = 12. A
// current frame of 3 lies outside 5 to 12, so frame becomes -1 and BeginDrag makes no key there.
// An unknown applyTo means the current frame alone.
KeyFrameRange ApplyToRange(LONG applyTo, LONG current, LONG numFrames, LONG loopStart, LONG loopRange) noexcept
{
    KeyFrameRange range{current, current, current};
    switch (applyTo) {
    case 1:
        range.first = 1;
        break;
    case 2:
        range.last = numFrames;
        break;
    case 3:
        range.first = loopStart;
        // A negative range plays the loop to the end.
        range.last = loopRange < 0 ? numFrames : std::min(loopStart + loopRange, numFrames);
        if (current < range.first || current > range.last)
            range.frame = -1;
        break;
    case 4:
        range.first = 1;
        range.last = numFrames;
        break;
    default:
        break;
    }
    return range;
}

// ---- the shared drag ----

bool CKeyToolBase::FindTrack(IBone* bone, KeyKind kind, bool create, ComPtr<IAnimKeyList>& keys,
                             ComPtr<IKeyFrameList>& list) noexcept
{
    // The cache is filled only while changedLists_ is set, which is during EndDrag's pass. A hit
    // returns before the message about a disabled track and before the lock, so neither is
    // repeated at each frame.
    if (changedLists_)
        for (const CKeyTrackCache& cached : trackCache_)
            if (cached.bone.Get() == bone && cached.kind == kind) {
                keys = cached.keys;
                list = cached.list;
                return true;
            }
    keys = KeyListOf(bone, animation_.Get(), create);
    if (!keys)
        return false;
    list = TrackOfKind(keys.Get(), kind);
    if (!list)
        return false;
    // Starts as enabled, so a track that lacks this interface or fails to answer is not reported.
    // A disabled track is only reported: it is still found and edited.
    VARIANT_BOOL enabled = VARIANT_TRUE;
    ComPtr<IKeyFrameListEnable> enable;
    if (SUCCEEDED(list.As(&enable)) && SUCCEEDED(enable->get_Enabled(&enabled)) && !enabled && editChar_) {
        wchar_t name[65] = {};
        ComPtr<IUserObject> object;
        if (SUCCEEDED(ComPtr<IBone>(bone).As(&object)))
            BestEffort(object->GetName(name, 64));
        // DisabledText() is the format string and gets the bone's name as its one argument.
        wchar_t text[160] = {};
        std::swprintf(text, std::size(text), DisabledText(), name);
        BestEffort(editChar_->OutputText(text));
    }
    if (!changedLists_)
        return true;
    // Over the other frames a track is found once and locked whole, once,
    // before its first change: one undo record per track, not one per key.
    if (edit_)
        BestEffort(edit_->Lock(list.Get(), kEditKeys));
    // The three tracks are stored in the order rotation, scale, translation. TrackValues,
    // KeyTransform and DragOtherFrames address them as 0, 1 and 2 and depend on that order.
    try {
        CKeyTrackCache cached{ComPtr<IBone>(bone),
                              kind,
                              keys,
                              list,
                              {TrackOfKind(keys.Get(), KeyKind::Rotation), TrackOfKind(keys.Get(), KeyKind::Scale),
                               TrackOfKind(keys.Get(), KeyKind::Translation)}};
        // The other frames write only tracks that have keys: one without
        // stays as it is for the whole of them.
        for (size_t track = 0; track < 3; ++track) {
            // A first frame of 0 or more means the track has keys and must be read at each frame.
            // Without keys its values are the same everywhere, so they are read once, at frame_.
            // If that read fails, still stays false and the track is asked each time.
            LONG first = -1;
            if (!cached.tracks[track] || FAILED(cached.tracks[track]->GetFirstFrame(&first)) || first >= 0)
                continue;
            cached.still[track] = SUCCEEDED(cached.tracks[track]->GetInterpolatedValuesByFrame(
                frame_, cached.stillValues[track].data(), track == 0 ? 16 : 3));
        }
        trackCache_.push_back(std::move(cached));
    } catch (const std::bad_alloc&) {
        // Found again at the next frame, and recorded again: more undo, no loss.
    }
    return true;
}

// Records one key for editing. With create the key is made from the interpolated values, so the
// pose at that frame stays as it was; without it a frame that has no key of its own is passed
// over. When the result is false, nothing was added to into.
bool CKeyToolBase::AddEntry(IBone* bone, KeyKind kind, LONG frame, bool create, const CMat4& startWorld,
                            std::vector<CKeyEditEntry>& into) noexcept
{
    ComPtr<IAnimKeyList> keys;
    ComPtr<IKeyFrameList> list;
    if (!FindTrack(bone, kind, create, keys, list))
        return false;
    const LONG count = ValueCount(kind);
    float values[16] = {};
    // Without `create` only a key counts, and a key's values are its own.
    if (create ? FAILED(list->GetInterpolatedValuesByFrame(frame, values, count))
               : list->GetValues(frame, values, count) != S_OK)
        return false;
    // The lock comes before CreateFrame, so that undo knows the track without the new key. In the
    // pass over the other frames FindTrack has already locked the whole track.
    if (!changedLists_ && edit_)
        BestEffort(edit_->Lock(list.Get(), kEditKey, frame));
    if (create)
        BestEffort(list->CreateFrame(frame, values, count));

    CKeyEditEntry entry;
    entry.kind = kind;
    entry.bone = ComPtr<IBone>(bone);
    entry.list = list;
    entry.startWorld = startWorld;
    // A rotation entry starts from its own matrix. The tool's own translation and scale entries
    // need the whole key transform, because Drag multiplies by it, while a child's entry gets only
    // the values of its track. Comparing the addresses tells the two kinds of list apart.
    if (kind == KeyKind::Rotation)
        std::copy(values, values + 16, entry.startKey.m);
    else if (&into == &entries_)
        BestEffort(keys->GetTransformByFrame(frame, &entry.startKey));
    else if (kind == KeyKind::Translation)
        entry.startKey = Translation({values[0], values[1], values[2]});
    else
        entry.startKey = CMat4::FromScaling(values[0], values[1], values[2]);
    into.push_back(std::move(entry));
    // Child keys are counted as well. CloseGroup reads this total to choose between commit and
    // cancel.
    ++touched_;
    return true;
}

void CKeyToolBase::FindTakenBones(ISkeleton* skeleton, bool create)
{
    taken_.clear();
    // Depth first; below a taken bone with keys nothing more is taken: a
    // selected bone inside a selected branch follows its ancestor.
    std::vector<ComPtr<IUnknown>> pending = ChildObjects(skeleton);
    // Objects are taken from the back, so the top level is reversed here and children are pushed
    // last to first. The bones then come out in the skeleton's own order.
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        const ComPtr<IUnknown> object = pending.back();
        pending.pop_back();
        ComPtr<IUserObject> user;
        ComPtr<IBone> bone;
        if (SUCCEEDED(object.As(&user)) && user->DerivesFromID(kClassBone) == S_OK && SUCCEEDED(object.As(&bone)) &&
            IsTransformSelected(user.Get())) {
            CTakenBone taken{bone, BoneIdOf(bone.Get()), nullptr, LocalMatrixOf(bone.Get())};
            if (FAILED(bone->GetParentBone(taken.parent.put())))
                taken.parent = nullptr;
            taken_.push_back(std::move(taken));
            // With create this makes the key list of a selected bone, and the walk stops there.
            // Without it a selected bone that has no keys stays in taken_, but the walk goes on to
            // its children, since they have no edited ancestor to follow.
            if (KeyListOf(bone.Get(), animation_.Get(), create))
                continue;
        }
        std::vector<ComPtr<IUnknown>> children = ChildObjects(object.Get());
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

// values must come in holding defaults: they are kept when the track is missing, and put back when
// a failed read may have overwritten part of them.
void CKeyToolBase::TrackValues(const CKeyTrackCache& cached, size_t kind, LONG frame, float* values) noexcept
{
    const LONG count = kind == 0 ? 16 : 3;
    if (cached.still[kind]) {
        std::copy(cached.stillValues[kind].begin(), cached.stillValues[kind].begin() + count, values);
        return;
    }
    float defaults[16];
    std::copy(values, values + count, defaults);
    if (cached.tracks[kind] && FAILED(cached.tracks[kind]->GetInterpolatedValuesByFrame(frame, values, count)))
        std::copy(defaults, defaults + count, values);
}

// Outside EndDrag's pass, and for a bone that is not in the cache, the key list itself is asked.
CMat4 CKeyToolBase::KeyTransform(IBone* bone, LONG frame) noexcept
{
    if (changedLists_)
        for (const CKeyTrackCache& cached : trackCache_)
            if (cached.bone.Get() == bone) {
                // From the tracks found once, as the key list composes them.
                float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                float s[3] = {1, 1, 1}, t[3] = {0, 0, 0};
                TrackValues(cached, 0, frame, r);
                TrackValues(cached, 1, frame, s);
                TrackValues(cached, 2, frame, t);
                return ComposeKeyTransform(r, s, t);
            }
    return KeyTransformOf(bone, animation_.Get(), frame);
}

void CKeyToolBase::CollectKeys(LONG frame, bool create) noexcept
{
    entries_.clear();
    frame_ = frame;
    if (!editChar_ || !animation_)
        return;
    ComPtr<ISkeleton> skeleton;
    // The selection and the rest pose hold for the whole drag: the skeleton
    // is walked once, at its first frame.
    const bool walk = create || !rest_;
    // The skeleton is needed only for the walk and for the aim frames; the later frames of other
    // tools go by taken_ and rest_ alone.
    if ((walk || UsesAimFrames()) && (FAILED(editChar_->GetSkeleton(skeleton.put())) || !skeleton))
        return;
    try {
        if (walk) {
            rest_ = std::make_unique<CTransformList>();
            BestEffort(skeleton->BuildLocalTransformList(rest_->entries, rest_->used, CTransformList::kSize));
            FindTakenBones(skeleton.Get(), create);
        }
        // Only the aim frames need the whole skeleton posed; the bones' own
        // world poses come from their keys up the branch.
        if (UsesAimFrames()) {
            if (!posed_)
                posed_ = std::make_unique<CTransformList>();
            BestEffort(skeleton->BuildTransformListFrame(frame, animation_.Get(), posed_->entries, posed_->used,
                                                         CTransformList::kSize));
        }
        entries_.reserve(kReservedEntries);
        for (const CTakenBone& taken : taken_) {
            IBone* bone = taken.bone.Get();
            const BYTE id = taken.id;
            const CMat4 parentWorld =
                taken.parent ? BonePoseMatrix(frame, taken.parent.Get(), animation_.Get()) : CMat4();
            // The pose before any change, as key x local x parent. Drag multiplies by its inverse,
            // so it has to be read before the bone's key at this frame is first written.
            const CMat4 world = Product(Product(KeyTransform(bone, frame), taken.local), parentWorld);
            if (!AddEntry(bone, Kind(), frame, create, world, entries_))
                continue;
            CKeyEditEntry& entry = entries_.back();
            entry.restWorld = (*rest_)[id];
            entry.parentWorld = parentWorld;
            if (UsesAimFrames()) {
                // direction is not used here. Only the frames that AimBoneAlong fills in are kept,
                // one for the posed bone and one for its rest pose.
                CVec3 direction;
                AimBoneAlong(bone, *posed_, direction, entry.aimFrame);
                AimBoneAlong(bone, *rest_, direction, entry.restAimFrame);
            }
            // When children are to stay in place, the world poses of the direct children are
            // stored now, while the bone still has its old key.
            if (affectChildren_ != VARIANT_FALSE)
                continue;
            for (const ComPtr<IBone>& child : ChildrenAnswering<IBone>(bone)) {
                // A child without keys is left out and simply follows the bone.
                if (!KeyListOf(child.Get(), animation_.Get(), false))
                    continue;
                const CMat4 childWorld = Product(
                    Product(KeyTransformOf(child.Get(), animation_.Get(), frame), LocalMatrixOf(child.Get())), world);
                AddEntry(child.Get(), KeyKind::Translation, frame, true, childWorld, entry.children);
                // Each child gets two entries, translation plus scale for a scaling tool and
                // translation plus rotation otherwise. They are made with create set even at the
                // other frames, because a child without a key there could not be held in place.
                AddEntry(child.Get(), Kind() == KeyKind::Scale ? KeyKind::Scale : KeyKind::Rotation, frame, true,
                         childWorld, entry.children);
            }
        }
    } catch (const std::bad_alloc&) {
        // The entries collected so far are edited; the rest are left alone.
    }
}

// Resets the state of the drag. When there is nothing to edit entries_ stays empty, and the Drag
// methods then return without writing.
void CKeyToolBase::BeginDrag() noexcept
{
    entries_.clear();
    animation_ = nullptr;
    touched_ = 0;
    if (!editChar_)
        return;
    BestEffort(editChar_->StopAnimation());
    if (FAILED(editChar_->GetSelAnimation(animation_.put())) || !animation_) {
        animation_ = nullptr;
        BestEffort(editChar_->DisplayHelpText(L"Please select an animation.", 0));
        return;
    }
    LONG current = 1, numFrames = 1;
    BestEffort(animation_->get_CurrentFrame(&current));
    BestEffort(animation_->get_NumFrames(&numFrames));
    ComPtr<IUserObject> animationObject;
    BestEffort(animation_.As(&animationObject));
    // A missing LoopStart counts as frame 1 and a missing LoopRange as -1, which ApplyToRange
    // reads as playing to the end.
    range_ = ApplyToRange(applyTo_, current, numFrames, IntegerOf(animationObject.Get(), L"LoopStart", 1),
                          IntegerOf(animationObject.Get(), L"LoopRange", -1));
    frame_ = range_.frame;
    ClearCurrent();
    if (range_.frame == -1) {
        BestEffort(editChar_->DisplayHelpText(
            L"The current frame is not in the animation loop range.\r\nChanges will not be visible.", 0));
        return;
    }
    // Selected bones get new keys only at this frame. EndDrag collects with create off and changes
    // just the keys it finds on them.
    CollectKeys(range_.frame, true);
    if (entries_.empty())
        BestEffort(editChar_->DisplayHelpText(L"Please select at least one bone.", 0));
}

// Runs the change over the rest of the range. changedLists_ points at a local vector and also
// marks that this pass is under way, so it has to be null again before the function returns. The
// track cache is valid for one pass and is emptied with it.
void CKeyToolBase::EndDrag() noexcept
{
    if (animation_ && range_.first < range_.last) {
        std::vector<ComPtr<IKeyFrameList>> changed;
        changedLists_ = &changed;
        const LONG current = range_.frame;
        const bool direct = DragOtherFrames();
        // direct means the tool has dealt with the range by itself. Otherwise each frame is
        // collected afresh and dragged with the values of the last move; a frame where no taken
        // bone has a key leaves entries_ empty and is skipped.
        for (LONG i = range_.first; i <= range_.last && !direct; ++i) {
            if (i == current)
                continue;
            CollectKeys(i, false);
            if (!entries_.empty())
                Drag(dragPane_, dragView_, GetMeshFlags());
        }
        changedLists_ = nullptr;
        trackCache_.clear();
    }
    animation_ = nullptr;
    entries_.clear();
    taken_.clear();
    rest_ = nullptr;
}

// Has to run after EndDrag, whose keys count in touched_ and belong to the same undo step.
void CKeyToolBase::CloseGroup() noexcept
{
    // The loop case keeps no entry at the current frame but may still have
    // changed the keys of the loop: what was touched decides.
    if (!edit_)
        return;
    if (touched_ > 0)
        BestEffort(edit_->Commit());
    else
        BestEffort(edit_->Cancel());
    edit_.reset();
}

STDMETHODIMP CKeyToolBase::SetStartPoint(LONG, SHORT pane, SHORT view, float x, float y) noexcept
{
    startPt_ = curPt_ = {x, y};
    dragPane_ = pane_ = pane;
    dragView_ = view_ = view;
    dragging_ = 1;
    // The group is opened before BeginDrag, which already locks tracks and creates keys through
    // it.
    edit_.emplace(editChar_.Get(), nullptr, GetCaption());
    BeginDrag();
    return S_OK;
}

STDMETHODIMP CKeyToolBase::SetActive(LONG active) noexcept
{
    const HRESULT hr = CComInterfaces::SetActive(active);
    if (active)
        OfferSkeletalAnimation(editChar_.Get(), GetCaption());
    return hr;
}

STDMETHODIMP CKeyToolBase::SetLastPoint(LONG, SHORT pane, SHORT view) noexcept
{
    if (!dragging_)
        return S_OK;
    Drag(pane, view, GetMeshFlags());
    EndDrag();
    CloseGroup();
    dragging_ = 0;
    return S_OK;
}

// Pairs of Begin and End may nest, and only the outermost pair opens and closes the undo group.
// Within one pair the entries keep their start keys, so a second Rotate does not add to the first
// but replaces it.
STDMETHODIMP CKeyToolBase::Begin() noexcept
{
    if (applyDepth_++ > 0)
        return S_OK;
    edit_.emplace(editChar_.Get(), nullptr, GetCaption());
    BeginDrag();
    return S_OK;
}

STDMETHODIMP CKeyToolBase::End() noexcept
{
    if (applyDepth_ == 0)
        return E_UNEXPECTED;
    if (--applyDepth_ > 0)
        return S_OK;
    EndDrag();
    CloseGroup();
    return S_OK;
}

// Also ends the Begin made by the caller. Rotation asks for the front view whatever pane has the
// focus, because UpdateTurn applies the axis locks only outside the perspective view.
void CKeyToolBase::ApplyOnce(bool frontView) noexcept
{
    SHORT pane = 0, view = kFrontView;
    GetFocusPaneAndView(&pane, &view);
    // Stored because EndDrag repeats the drag at the other frames with this pane and view.
    dragPane_ = pane;
    dragView_ = frontView ? kFrontView : view;
    Drag(pane, dragView_, GetMeshFlags());
    End();
}

// Writes at frame_, so an entry may be used only until CollectKeys moves on to another frame.
void CKeyToolBase::WriteKey(const CKeyEditEntry& entry, const float* values, LONG count) noexcept
{
    BestEffort(entry.list->SetValues(frame_, values, count));
    if (!changedLists_) {
        BestEffort(entry.list->FireChangeEvent());
        return;
    }
    // Over the other frames each track announces its change once, at the end.
    if (std::find(changedLists_->begin(), changedLists_->end(), entry.list) == changedLists_->end())
        changedLists_->push_back(entry.list);
}

// Called after the bone's new key is written: the pose read here is the new one, while each
// child's startWorld is still the old. From world = key x local x parent follows key = world x
// parent^-1 x local^-1, which puts the child back where it was.
void CKeyToolBase::KeepChildPoses(const CKeyEditEntry& entry) noexcept
{
    if (entry.children.empty())
        return;
    const CMat4 parent = BonePoseMatrix(frame_, entry.bone.Get(), animation_.Get());
    for (const CKeyEditEntry& child : entry.children) {
        CMat4 r = Product(Product(child.startWorld, parent.GetInverse()), LocalMatrixOf(child.bone.Get()).GetInverse());
        const CVec3 t(r.m[12], r.m[13], r.m[14]);
        // The row lengths are the scale, and dividing them out leaves a rotation: a row of length
        // 2 is multiplied by 0.5. A row of length zero is left alone, as there is nothing to
        // divide by.
        const float s[3] = {RowLength(r, 0), RowLength(r, 1), RowLength(r, 2)};
        r = Product(CMat4::FromScaling(s[0] > 0 ? 1 / s[0] : 1, s[1] > 0 ? 1 / s[1] : 1, s[2] > 0 ? 1 / s[2] : 1), r);
        r.m[12] = r.m[13] = r.m[14] = 0;
        switch (child.kind) {
        case KeyKind::Rotation:
            WriteKey(child, r.m, 16);
            break;
        case KeyKind::Translation: {
            const float values[3] = {t.x, t.y, t.z};
            WriteKey(child, values, 3);
            break;
        }
        case KeyKind::Scale:
            WriteKey(child, s, 3);
            break;
        }
    }
}

float CKeyToolBase::GetPerspectiveDragScale(const tagMatrix* viewMatrix) noexcept
{
    if (entries_.empty() || !viewMatrix)
        return 3.0f;
    CVec3 mean;
    for (const CKeyEditEntry& entry : entries_)
        mean.Add(TranslationOf(entry.startWorld));
    const float n = float(entries_.size());
    mean.Set(mean.x / n, mean.y / n, mean.z / n);
    const CMat4 view(*viewMatrix);
    const CVec3 camera = TranslationOf(view.GetInverse());
    const CVec3 forward = Row(view, 2).Normalized();
    float depth = (mean.x - camera.x) * forward.x + (mean.y - camera.y) * forward.y + (mean.z - camera.z) * forward.z;
    // The negated test also catches a NaN. A depth of 250 gives a scale of 4, and the floor of
    // 0.001 holds the result to about 1,000,000.
    if (!(depth > kSmallestDepth))
        depth = kSmallestDepth;
    return 1000.0f / depth;
}

// ---- Rotate Key ----

CRotateKeyTool::CRotateKeyTool(KeySpace space) noexcept : CBuiltinTool(kRotateKey), space_(space)
{
    valueLists_ = kApplyToList;
    dataTypes_ = kRotateKeyTypes;
    SetSpace(space);
}

// Local and Bone share their categories, and only World has a set of its own. The constructor
// hands kRotateKey to its base just as a start; the identity that counts is set here.
void CRotateKeyTool::SetSpace(KeySpace space) noexcept
{
    space_ = space;
    SetIdentity(space == KeySpace::World ? kRotateKey : space == KeySpace::Local ? kRotateKeyLocal : kRotateKeyBone);
    categories_ = space == KeySpace::World ? std::span<const ToolCategory>(kRotateKeyCategories)
                                           : std::span<const ToolCategory>(kRotateKeyLocalCategories);
}

HRESULT CRotateKeyTool::Rotate() noexcept
{
    // Begin comes first because BeginDrag calls ClearCurrent, so the angles are taken over only
    // after it. viewAxis_ is cleared because these angles are given about fixed axes and not about
    // the view's.
    Begin();
    current_ = angles_;
    viewAxis_ = false;
    ApplyOnce(true);
    return S_OK;
}

STDMETHODIMP CRotateKeyTool::Move(float x, float y, float z, LONG) noexcept
{
    angles_ = {x, y, z};
    return Rotate();
}

STDMETHODIMP CRotateKeyTool::SetCurPoint(LONG, SHORT pane, SHORT view, float x, float) noexcept
{
    if (!dragging_)
        return S_OK;
    curPt_.x = x;
    // Half a degree for each unit of horizontal movement: 100 to the right gives 50, and 100 to
    // the left gives -50 + 360 = 310. The vertical movement is not used.
    float a = (x - startPt_.x) * 0.5f;
    if (a < 0)
        a += 360.0f;
    current_ = {};
    viewAxis_ = false;
    // The fixed views come in pairs that share an axis, and the even one of each pair turns the
    // other way: 50 becomes 310 there.
    switch (dragView_) {
    case 0:
        current_[1] = 360.0f - a;
        break;
    case 1:
        current_[1] = a;
        break;
    case 2:
        current_[0] = 360.0f - a;
        break;
    case 3:
        current_[0] = a;
        break;
    case 4:
        current_[2] = 360.0f - a;
        break;
    case 5:
        current_[2] = a;
        break;
    default:
        // With exactly one axis free, the angle goes to that axis. With any other combination of
        // locks it goes to the third component and viewAxis_ is set, which lets UpdateTurn bring
        // in the view's rotation.
        if (!Locked(0) && Locked(1) && Locked(2))
            current_[0] = a;
        else if (Locked(0) && !Locked(1) && Locked(2))
            current_[1] = a;
        else if (Locked(0) && Locked(1) && !Locked(2))
            current_[2] = a;
        else {
            current_[2] = a;
            viewAxis_ = true;
        }
        break;
    }
    bool snap = false;
    float step = 0;
    // Rounds to the nearest step: with a step of 15, 50 / 15 + 0.5 is 3.83, which floors to 3 and
    // gives 45.
    if (GetAngleSnap(&snap, &step) && snap)
        for (float& angle : current_)
            angle = step * std::floor(angle / step + 0.5f);
    CMat4 viewMatrix;
    if (viewer_ && SUCCEEDED(viewer_->GetViewMatrix(pane, view, &viewMatrix))) {
        CVec3 normal;
        // The sign of this triple product tells whether the view's axes are mirrored, and if so
        // the angles are negated. This comes after the snapping, so a snapped angle keeps its
        // size.
        Row(viewMatrix, 1).Cross(Row(viewMatrix, 2), normal);
        if (!(normal.Dot(Row(viewMatrix, 0)) > 0))
            for (float& angle : current_)
                angle = -angle;
    }
    return Drag(pane, view, 0);
}

void CRotateKeyTool::UpdateTurn(SHORT pane, SHORT view) noexcept
{
    std::array<float, 3> angles = current_;
    CMat4 v;
    // Locks are not applied here in the perspective view, since SetCurPoint has already chosen the
    // axis by them. Wherever the view's rotation plays no part v is the identity, and viewTurn_ is
    // then the plain turn.
    if (view == kPerspectiveView) {
        if (viewAxis_ && space_ == KeySpace::World && viewer_ && SUCCEEDED(viewer_->GetViewMatrix(pane, view, &v)))
            v = PureRotation(v);
        else
            v.Identity();
    } else {
        for (int axis = 0; axis < 3; ++axis)
            if (Locked(axis))
                angles[size_t(axis)] = 0;
    }
    // The same turn serves every frame of the drag's other frames.
    if (!turnValid_ || angles != turnAngles_ || std::memcmp(v.m, turnView_.m, sizeof v.m) != 0) {
        turnAngles_ = angles;
        turnView_ = v;
        turn_.RotationXYZDegrees(angles[0], angles[1], angles[2]);
        viewTurn_ = Product(Product(v.GetInverse(), turn_), v);
        turnValid_ = true;
    }
}

HRESULT CRotateKeyTool::Drag(SHORT pane, SHORT view, ULONG) noexcept
{
    // No change still writes the start keys: a drag that comes back to where
    // it started puts the keys back as they were.
    if (entries_.empty())
        return S_OK;
    UpdateTurn(pane, view);
    const CMat4& turn = turn_;
    for (const CKeyEditEntry& entry : entries_) {
        CMat4 key;
        switch (space_) {
        case KeySpace::World:
            // The wanted pose is world x turn. As world = key x rest, with rest = local x parent,
            // the new key is world x turn x rest^-1, and rest^-1 equals world^-1 x key.
            key = Product(Product(Product(entry.startWorld, viewTurn_), entry.startWorld.GetInverse()), entry.startKey);
            break;
        case KeySpace::Local:
            key = Product(turn, entry.startKey);
            break;
        case KeySpace::Bone:
            // The rest pose is brought into its own aim frame, turned there and carried over to
            // the aim frame of the current pose. Taking off the parent and the rest transform
            // leaves the key.
            key = Product(Product(Product(Product(Product(entry.restWorld, entry.restAimFrame.GetInverse()), turn),
                                          entry.aimFrame),
                                  entry.parentWorld.GetInverse()),
                          LocalMatrixOf(entry.bone.Get()).GetInverse());
            break;
        }
        // The products can carry scale and translation from the world poses, and a rotation key
        // must hold neither.
        key = PureRotation(key);
        WriteKey(entry, key.m, 16);
        KeepChildPoses(entry);
    }
    return S_OK;
}

bool CRotateKeyTool::DragOtherFrames() noexcept
{
    // The bones' own axes and children kept in place take the pass frame by frame.
    if (space_ != KeySpace::World || affectChildren_ == VARIANT_FALSE)
        return false;
    UpdateTurn(dragPane_, dragView_);
    const Matrix3 turn = PartOf(viewTurn_.m);
    try {
        // No taken bone with keys lies below another, so turning one bone at all its frames does
        // not alter the parent pose read for the next.
        for (const CTakenBone& taken : taken_) {
            ComPtr<IAnimKeyList> keys;
            ComPtr<IKeyFrameList> list;
            // Found once: the track is recorded for undo and a disabled one told.
            if (!FindTrack(taken.bone.Get(), KeyKind::Rotation, false, keys, list))
                continue;
            // Stays null if FindTrack ran out of memory while caching; the loop then reads the key
            // list directly.
            const CKeyTrackCache* cached = nullptr;
            for (const CKeyTrackCache& track : trackCache_)
                if (track.bone == taken.bone)
                    cached = &track;
            const Matrix3 local = PartOf(taken.local.m);
            bool wrote = false;
            for (LONG frame = range_.first; frame <= range_.last; ++frame) {
                float r[16];
                // The current frame was already written by Drag, and frames without a key of their
                // own stay untouched.
                if (frame == range_.frame || list->GetValues(frame, r, 16) != S_OK)
                    continue;
                const CMat4 parentWorld =
                    taken.parent ? BonePoseMatrix(frame, taken.parent.Get(), animation_.Get()) : CMat4();
                float scale[3] = {1, 1, 1}, t[3] = {0, 0, 0};
                // The scale enters the 3 x 3 part and is needed at once. The translation does not,
                // so it is read only when the full matrices have to serve.
                if (cached)
                    TrackValues(*cached, 1, frame, scale);
                CMat4 start;
                std::copy(r, r + 16, start.m);
                CMat4 key;
                if (!cached || !TurnedPart(start, scale, local, taken.local, parentWorld, turn, key)) {
                    // As the frame-by-frame pass turns it.
                    if (cached)
                        TrackValues(*cached, 2, frame, t);
                    const CMat4 keyTransform = cached ? ComposeKeyTransform(r, scale, t)
                                                      : KeyTransformOf(taken.bone.Get(), animation_.Get(), frame);
                    const CMat4 world = Product(Product(keyTransform, taken.local), parentWorld);
                    key = Product(Product(Product(world, viewTurn_), world.GetInverse()), start);
                }
                key = PureRotation(key);
                // Written straight to the frame and not through WriteKey, which writes at frame_,
                // and frame_ does not move in this loop.
                BestEffort(list->SetValues(frame, key.m, 16));
                ++touched_;
                wrote = true;
            }
            if (wrote && std::find(changedLists_->begin(), changedLists_->end(), list) == changedLists_->end())
                changedLists_->push_back(list);
        }
    } catch (const std::bad_alloc&) {
        // The keys turned so far stay turned and are told at the end.
    }
    // True even after running out of memory: otherwise EndDrag would go over the range again and
    // turn the finished keys a second time.
    return true;
}

// ---- Translate Key ----

CTranslateKeyTool::CTranslateKeyTool(KeySpace space) noexcept : CBuiltinTool(kTranslateKey), space_(space)
{
    categories_ = kTranslateKeyCategories;
    valueLists_ = kTranslateKeyLists;
    dataTypes_ = kTranslateKeyTypes;
    SetSpace(space);
}

void CTranslateKeyTool::SetSpace(KeySpace space) noexcept
{
    space_ = space;
    SetIdentity(space == KeySpace::World   ? kTranslateKey
                : space == KeySpace::Local ? kTranslateKeyLocal
                                           : kTranslateKeyBone);
}

STDMETHODIMP CTranslateKeyTool::get_Granularity(float* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = dragScale_;
    return S_OK;
}

STDMETHODIMP CTranslateKeyTool::put_Granularity(float newVal) noexcept
{
    // Anything not above zero becomes 0, a NaN included.
    dragScale_ = newVal > 0 ? newVal : 0;
    return S_OK;
}

HRESULT CTranslateKeyTool::Translate() noexcept
{
    Begin();
    current_ = offset_;
    // In coordinate space 1 offset_ is a place in the world. It is turned into the distance from
    // the bone's present position: a target x of 10 with the bone at 4 gives 6. The same three
    // numbers then serve for all edited bones, so this one bone decides for them.
    if (coordSpace_ == 1 && editChar_ && animation_) {
        ComPtr<IBone> bone;
        ComPtr<ISkeleton> skeleton;
        // Without a selected bone the first edited one names the target's
        // origin, so that a target is never taken for an offset.
        if (FAILED(editChar_->GetSelBone(bone.put())) || !bone)
            bone = entries_.empty() ? nullptr : entries_.front().bone;
        if (bone && SUCCEEDED(editChar_->GetSkeleton(skeleton.put())) && skeleton) {
            try {
                auto list = std::make_unique<CTransformList>();
                LONG current = 1;
                BestEffort(animation_->get_CurrentFrame(&current));
                if (SUCCEEDED(skeleton->BuildTransformListFrame(current, animation_.Get(), list->entries, list->used,
                                                                CTransformList::kSize))) {
                    const CVec3 at = TranslationOf((*list)[BoneIdOf(bone.Get())]);
                    current_ = {offset_[0] - at.x, offset_[1] - at.y, offset_[2] - at.z};
                }
            } catch (const std::bad_alloc&) {
                // Without memory for the pose the distance is unknown. Zero moves nothing, whereas
                // offset_ would shift the bones by the whole target.
                current_ = {};
            }
        }
    }
    ApplyOnce(false);
    return S_OK;
}

STDMETHODIMP CTranslateKeyTool::Move(float x, float y, float z, LONG) noexcept
{
    offset_ = {x, y, z};
    return Translate();
}

STDMETHODIMP CTranslateKeyTool::SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept
{
    LONG snap = 0;
    if (viewer_)
        BestEffort(viewer_->get_SnapToGrid(&snap));
    // Read at the press, so the setting holds for the whole drag.
    snap_ = snap ? VARIANT_TRUE : VARIANT_FALSE;
    return CKeyToolBase::SetStartPoint(button, pane, view, x, y);
}

STDMETHODIMP CTranslateKeyTool::SetCurPoint(LONG, SHORT pane, SHORT view, float x, float y) noexcept
{
    if (!dragging_)
        return S_OK;
    curPt_ = {x, y};
    // Measured from the press and not from the last move, to fit entries that hold the start keys.
    const tagVertex3d d = ScreenDeltaToWorld(pane, view, startPt_, curPt_);
    current_ = {d.x, d.y, d.z};
    return Drag(pane, view, 0);
}

HRESULT CTranslateKeyTool::Drag(SHORT pane, SHORT, ULONG) noexcept
{
    std::array<float, 3> offset = current_;
    for (int axis = 0; axis < 3; ++axis)
        if (Locked(axis))
            offset[size_t(axis)] = 0;
    if (entries_.empty())
        return S_OK;
    if (snap_ && viewer_)
        BestEffort(viewer_->SnapVertexToGrid(pane, &offset[0], &offset[1], &offset[2]));
    for (const CKeyEditEntry& entry : entries_) {
        CMat4 m;
        // Multiplying on the right moves along the world's axes, on the left along the bone's own.
        switch (space_) {
        case KeySpace::World:
            m = Product(entry.startWorld, Translation({offset[0], offset[1], offset[2]}));
            break;
        case KeySpace::Local:
            m = Product(Translation({offset[0], offset[1], offset[2]}), entry.startWorld);
            break;
        case KeySpace::Bone: {
            // The components of the offset are lengths along the aim frame's axes: with x pointing
            // along (0, 1, 0), an offset of (2, 0, 0) becomes (0, 2, 0). Normalising the axes
            // keeps their lengths from stretching the distance.
            const CVec3 x = Row(entry.aimFrame, 0).Normalized(), y = Row(entry.aimFrame, 1).Normalized(),
                        z = Row(entry.aimFrame, 2).Normalized();
            const CVec3 along(offset[0] * x.x + offset[1] * y.x + offset[2] * z.x,
                              offset[0] * x.y + offset[1] * y.y + offset[2] * z.y,
                              offset[0] * x.z + offset[1] * y.z + offset[2] * z.z);
            m = Product(entry.startWorld, Translation(along));
            break;
        }
        }
        // Takes the moved pose back to a key by the same rule as in Rotate Key. The start key
        // holds the whole key transform here, but only the translation of the result is written.
        m = Product(Product(m, entry.startWorld.GetInverse()), entry.startKey);
        const float values[3] = {m.m[12], m.m[13], m.m[14]};
        WriteKey(entry, values, 3);
        KeepChildPoses(entry);
    }
    return S_OK;
}

// ---- Scale Key ----

CScaleKeyTool::CScaleKeyTool() noexcept : CBuiltinTool(kScaleKey)
{
    categories_ = kScaleKeyCategories;
    valueLists_ = kApplyToList;
    dataTypes_ = kScaleKeyTypes;
}

HRESULT CScaleKeyTool::Scale() noexcept
{
    Begin();
    current_ = factor_;
    ApplyOnce(false);
    return S_OK;
}

STDMETHODIMP CScaleKeyTool::Move(float x, float y, float z, LONG) noexcept
{
    factor_ = {x, y, z};
    return Scale();
}

STDMETHODIMP CScaleKeyTool::SetCurPoint(LONG, SHORT pane, SHORT view, float x, float y) noexcept
{
    if (!dragging_)
        return S_OK;
    curPt_ = {x, y};
    if (uniform_ != VARIANT_FALSE) {
        // A movement of 100 gives a factor of 1.1. From -1000 on it is zero or below, and Drag
        // raises it to the floor.
        const float f = (x - startPt_.x) * 0.001f + 1;
        current_ = {f, f, f};
    } else {
        const tagVertex3d d = ScreenDeltaToWorld(pane, view, startPt_, curPt_);
        // Each axis changes by 0.05 for one world unit: 10 gives 1.5, while -30 would give -0.5
        // and is held at 0.
        current_ = {std::max(0.0f, 1 + 0.05f * d.x), std::max(0.0f, 1 + 0.05f * d.y), std::max(0.0f, 1 + 0.05f * d.z)};
    }
    return Drag(pane, view, 0);
}

HRESULT CScaleKeyTool::Drag(SHORT, SHORT, ULONG) noexcept
{
    std::array<float, 3> factors = current_;
    for (int axis = 0; axis < 3; ++axis) {
        float& f = factors[size_t(axis)];
        // The negated test also replaces a NaN. The lock is applied after the floor and sets the
        // factor to 1, which leaves that axis unchanged.
        if (!(f >= kSmallestFactor))
            f = kSmallestFactor;
        if (Locked(axis))
            f = 1;
    }
    if (entries_.empty())
        return S_OK;
    const CMat4 scaling = CMat4::FromScaling(factors[0], factors[1], factors[2]);
    for (const CKeyEditEntry& entry : entries_) {
        // Scaling from the left stretches the rows, so their lengths are the new scale: a factor
        // of 2 on a start scale of 1.5 gives a row of length 3.
        const CMat4 m = Product(scaling, entry.startKey);
        const float values[3] = {RowLength(m, 0), RowLength(m, 1), RowLength(m, 2)};
        WriteKey(entry, values, 3);
        KeepChildPoses(entry);
    }
    return S_OK;
}

// ---- creation ----

HRESULT CreateRotateKeyTool(IVisualPlugin** tool) noexcept
{
    return MakeBuiltinTool<CRotateKeyTool>(tool, KeySpace::World);
}

HRESULT CreateRotateKeyLocalTool(IVisualPlugin** tool) noexcept
{
    return MakeBuiltinTool<CRotateKeyTool>(tool, KeySpace::Local);
}

HRESULT CreateTranslateKeyTool(IVisualPlugin** tool) noexcept
{
    return MakeBuiltinTool<CTranslateKeyTool>(tool, KeySpace::World);
}

HRESULT CreateTranslateKeyLocalTool(IVisualPlugin** tool) noexcept
{
    return MakeBuiltinTool<CTranslateKeyTool>(tool, KeySpace::Local);
}

HRESULT CreateScaleKeyTool(IVisualPlugin** tool) noexcept
{
    return MakeBuiltinTool<CScaleKeyTool>(tool);
}

HRESULT CreateKeyToolInSpace(int page, int space, IVisualPlugin** tool) noexcept
{
    // Checked before the cast, which by itself would accept other numbers too. Page 0 makes a
    // rotating tool and page 1 a translating one; scaling has no choice of space, so there is no
    // page for it.
    if (space < 0 || space > 2)
        return E_INVALIDARG;
    const KeySpace chosen = KeySpace(space);
    if (page == 0)
        return MakeBuiltinTool<CRotateKeyTool>(tool, chosen);
    if (page == 1)
        return MakeBuiltinTool<CTranslateKeyTool>(tool, chosen);
    return E_INVALIDARG;
}

} // namespace kinovane
