/*
 * Mirrors a skeleton's pose between its left and right bones, or copies one side's pose mirrored
 * to the other, by rewriting keys of an animation. RunPoseCommand turns the command into a frame
 * range, a set of chosen bone IDs and a direction, and FindSymmetricPairs joins bones by their
 * reduced names. MirrorFrames then works inside one edit transaction: it locks the key lists,
 * bakes the current pose into keys, takes axis signs from the rest matrices and mirrors frame by
 * frame. Bone IDs index the rest matrices and the chosen flags directly, so both hold 256 entries.
 */
#include "PoseSymmetry.h"

#include "EditTransaction.h"
#include "KeyframeRecords.h"
#include "OleValues.h"
#include "com/BestEffort.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace kinovane::animeditors {

namespace {

// Characters past the 63rd take no part in the matching of names.
constexpr size_t kNameLimit = 63;
constexpr float kAxisAgreement = 0.99619469809174553f; // cos(5 degrees)

void ReplaceFirst(std::wstring& text, std::wstring_view what)
{
    if (const size_t at = text.find(what); at != std::wstring::npos)
        text.replace(at, what.size(), L"x");
}

std::wstring BoneName(IBone* bone)
{
    CBstr name;
    if (!bone || FAILED(bone->get_Name(name.put())))
        return {};
    return std::wstring(TextOf(name.Get()));
}

// Row i of the matrix, normalised, with its x negated when `mirror`.
CVec3 Axis(const tagMatrix& matrix, int row, bool mirror)
{
    CVec3 axis(matrix.m[4 * row], matrix.m[4 * row + 1], matrix.m[4 * row + 2]);
    axis = axis.Normalized();
    if (mirror)
        axis.x = -axis.x;
    return axis;
}

// The three lists of a bone; false when any is missing.
struct BoneLists {
    // Indexed by the key kind itself, so the rotation, translation and scaling kinds must stay
    // within 0 to 2.
    ComPtr<IKeyFrameList> list[3];
    bool Complete() const noexcept { return list[0] && list[1] && list[2]; }
};

BoneLists ListsOf(const KeyEditScope& scope, BYTE id)
{
    BoneLists lists;
    for (SHORT kind = kRotationKeys; kind <= kScalingKeys; ++kind)
        lists.list[kind] = BoneKeyList(scope.skeleton, scope.animation, id, kind);
    return lists;
}

CVec3 Interpolated3(IKeyFrameList* list, LONG frame)
{
    // The result of the call is not checked here, so a read that fails without writing yields
    // zeros.
    float values[3] = {};
    BestEffort(list->GetInterpolatedValuesByFrame(frame, values, 3));
    return CVec3(values[0], values[1], values[2]);
}

CMat4 InterpolatedMatrix(IKeyFrameList* list, LONG frame)
{
    CMat4 matrix;
    BestEffort(list->GetInterpolatedValuesByFrame(frame, matrix.m, 16));
    return matrix;
}

void Write(IKeyFrameList* list, LONG frame, const float* values, int count)
{
    BestEffort(list->CreateFrame(frame, values, count));
}
void Write3(IKeyFrameList* list, LONG frame, const tagVertex3d& v)
{
    const float values[3] = {v.x, v.y, v.z};
    Write(list, frame, values, 3);
}

// A bone alone is mirrored on the plane through it perpendicular to the
// world X axis (flip) or keeps its pose (symmetry copy).
void MirrorSingle(const BoneLists& lists, const tagMatrix& rest, LONG frame, bool flip)
{
    // With flip off, p and q are used as constructed, so keeping the pose relies on a new CMat4
    // being the identity.
    CMat4 p, q;
    if (flip) {
        // Scale and translation are taken out of the rest matrix so that its inverse only rotates.
        // That turns the world X axis into the bone's own axes as a vector n of unit length, which
        // the reflection formula below needs.
        CMat4 bone(rest);
        const CVec3 scale = bone.GetScale();
        CMat4 unscale = CMat4::FromScaling(scale.x, scale.y, scale.z).GetInverse();
        unscale.Multiply(bone);
        bone = unscale;
        bone(3, 0) = bone(3, 1) = bone(3, 2) = 0;
        bone = bone.GetInverse();
        tagVertex3d n{};
        TransformVec3(bone, tagVertex3d{1, 0, 0}, n);
        const float nx = n.x, ny = n.y, nz = n.z;
        // Reflection through the plane with normal n, that is, the identity minus twice the
        // product of n with itself. For n = (1, 0, 0) the diagonal is -1, 1, 1, so a translation
        // loses the sign of its x and keeps y and z.
        p(0, 0) = 1 - 2 * nx * nx, p(0, 1) = -2 * nx * ny, p(0, 2) = -2 * nx * nz;
        p(1, 0) = -2 * nx * ny, p(1, 1) = 1 - 2 * ny * ny, p(1, 2) = -2 * ny * nz;
        p(2, 0) = -2 * nx * nz, p(2, 1) = -2 * ny * nz, p(2, 2) = 1 - 2 * nz * nz;
        q = p;
        // Angles turn the opposite way to positions under a reflection, hence the negated matrix.
        // For n = (1, 0, 0) its diagonal is 1, -1, -1: the angle about x stays, those about y and
        // z change sign.
        q.Multiply(CMat4::FromScaling(-1, -1, -1));
    }
    tagVertex3d t{}, angles{};
    TransformVec3(p, Interpolated3(lists.list[kTranslationKeys].Get(), frame), t);
    TransformVec3(q, InterpolatedMatrix(lists.list[kRotationKeys].Get(), frame).GetEulerAngles(0), angles);
    CMat4 rotation;
    rotation.SetRotationVec(angles);
    // Scaling has no side, so it is written back as read.
    const CVec3 s = Interpolated3(lists.list[kScalingKeys].Get(), frame);
    Write(lists.list[kRotationKeys].Get(), frame, rotation.m, 16);
    Write3(lists.list[kTranslationKeys].Get(), frame, t);
    Write3(lists.list[kScalingKeys].Get(), frame, s);
}

// One side's pose, mirrored by the pair's axis signs.
struct MirroredPose {
    CMat4 rotation;
    CVec3 translation, scaling;
};
MirroredPose Mirrored(const BoneLists& lists, const float signs[3], LONG frame)
{
    MirroredPose pose;
    const CVec3 t = Interpolated3(lists.list[kTranslationKeys].Get(), frame);
    // The sign is +1 on the axis that runs reversed between the two bones, and translation takes
    // the opposite sign to the angles. With signs (1, -1, -1), a translation (2, 3, 4) becomes
    // (-2, 3, 4), while angles (10, 20, 30) become (10, -20, -30).
    pose.translation.Set(-(t.x * signs[0]), -(t.y * signs[1]), -(t.z * signs[2]));
    CVec3 angles = InterpolatedMatrix(lists.list[kRotationKeys].Get(), frame).GetEulerAngles(0);
    angles.Set(angles.x * signs[0], angles.y * signs[1], angles.z * signs[2]);
    RotationMatrixFromAngles(pose.rotation, angles);
    pose.scaling = Interpolated3(lists.list[kScalingKeys].Get(), frame);
    return pose;
}
void WritePose(const BoneLists& lists, LONG frame, const MirroredPose& pose)
{
    Write(lists.list[kRotationKeys].Get(), frame, pose.rotation.m, 16);
    Write3(lists.list[kTranslationKeys].Get(), frame, pose.translation);
    Write3(lists.list[kScalingKeys].Get(), frame, pose.scaling);
}

void MirrorPoseAtFrame(const KeyEditScope& scope, LONG frame, const std::vector<SymmetryPair>& pairs,
                       const tagMatrix* rest, bool copyIntoA, bool copyIntoB)
{
    for (const SymmetryPair& entry : pairs) {
        if (!entry.process)
            continue;
        const BoneLists a = ListsOf(scope, entry.idA);
        if (!a.Complete())
            continue;
        // Equal IDs mark a bone without a partner. It is reflected only when both directions are
        // on, which is a flip; a one-way copy keeps its pose.
        if (entry.idA == entry.idB) {
            MirrorSingle(a, rest[entry.idA], frame, copyIntoA && copyIntoB);
            continue;
        }
        const BoneLists b = ListsOf(scope, entry.idB);
        if (!b.Complete())
            continue;
        // Both read before either is written.
        const MirroredPose fromA = Mirrored(a, entry.signs, frame);
        const MirroredPose fromB = Mirrored(b, entry.signs, frame);
        if (copyIntoA)
            WritePose(a, frame, fromB);
        if (copyIntoB)
            WritePose(b, frame, fromA);
    }
}

// Finds the axis on which the partner's rest orientation differs most from the mirrored one. A
// mirror image changes handedness, which a rotation cannot, so two exactly mirrored bones must
// disagree on some axis. Dots of -1, 1, 1 for x, y, z give signs (1, -1, -1).
void AxisSigns(SymmetryPair& entry, const tagMatrix* rest)
{
    entry.signs[0] = entry.signs[1] = entry.signs[2] = 1;
    if (entry.idA == entry.idB)
        return;
    float limit = 1.0f;
    const float x = Axis(rest[entry.idB], 0, false).Dot(Axis(rest[entry.idA], 0, true));
    const float y = Axis(rest[entry.idB], 1, false).Dot(Axis(rest[entry.idA], 1, true));
    const float z = Axis(rest[entry.idB], 2, false).Dot(Axis(rest[entry.idA], 2, true));
    auto set = [&](float sx, float sy, float sz) { entry.signs[0] = sx, entry.signs[1] = sy, entry.signs[2] = sz; };
    if (x < limit)
        limit = x, set(1, -1, -1);
    // The comparison is strict, so a tie keeps the earlier axis; limit carries the lowest dot so
    // far.
    if (y < limit)
        limit = y, set(-1, 1, -1);
    if (z < limit)
        set(-1, -1, 1);
}

void MirrorFrames(const KeyEditScope& scope, CEditTransaction& edit, LONG first, LONG last, bool allFrames, LONG frame,
                  std::vector<SymmetryPair>& pairs, const tagMatrix* rest, bool intoA, bool intoB);

} // namespace

std::wstring SymmetryName(std::wstring_view boneName)
{
    std::wstring name(boneName.substr(0, kNameLimit));
    // Lower case comes first because the searches below are for lower-case text.
    for (wchar_t& c : name)
        c = wchar_t(std::towlower(c));
    // Whole words go before single letters, otherwise "left" would already be "xeft" and never
    // match "right". "Left_Arm" becomes "x_arm" and then "x_axm", and so do "Right_Arm" and
    // "L_Arm".
    ReplaceFirst(name, L"left");
    ReplaceFirst(name, L"right");
    std::replace(name.begin(), name.end(), L'l', L'x');
    std::replace(name.begin(), name.end(), L'r', L'x');
    return name;
}

int FindSymmetricPairs(ISkeleton* skeleton, std::vector<SymmetryPair>& pairs, const bool chosen[256])
{
    pairs.clear();
    if (!skeleton)
        return 0;
    // IDs are visited in ascending order, which is what makes `a` the bone with the lower ID in a
    // pair.
    for (int id = 1; id < 256; ++id) {
        ComPtr<IBone> bone;
        if (FAILED(skeleton->GetBoneByID(BYTE(id), bone.put())) || !bone)
            continue;
        SymmetryPair entry;
        entry.process = chosen[id];
        entry.a = bone;
        entry.idA = BYTE(id);
        entry.name = SymmetryName(BoneName(bone.Get()));
        pairs.push_back(std::move(entry));
    }
    int found = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        SymmetryPair& entry = pairs[i];
        // Joins the first later entry with the same name and removes it. With three equal names
        // the first two pair up and the third stays alone.
        for (size_t j = i + 1; j < pairs.size(); ++j)
            if (pairs[j].name == entry.name) {
                entry.paired = true;
                // Choosing either bone is enough to process the pair, since a flip writes to both.
                entry.process = entry.process || pairs[j].process;
                entry.b = pairs[j].a;
                entry.idB = pairs[j].idA;
                // The erased element lies after i, so the reference to the current entry stays
                // valid. The loop must end here, because j no longer names the same element.
                pairs.erase(pairs.begin() + std::ptrdiff_t(j));
                ++found;
                break;
            }
        if (!entry.paired) {
            entry.b = entry.a;
            entry.idB = entry.idA;
        }
    }
    return found;
}

void RotationMatrixFromAngles(CMat4& matrix, const tagVertex3d& angles) noexcept
{
    matrix.Identity();
    matrix.RotationXYZ(angles.x, angles.y, angles.z);
}

void RunPoseCommand(const KeyEditScope& scope, PoseCommand command, LONG frame, const PoseNotice& notice)
{
    if (!scope.host || !scope.skeleton || !scope.animation)
        return;
    struct Setting {
        bool allFrames, selectedBones, intoA, intoB;
        const wchar_t* undoName;
    };
    // Indexed by the PoseCommand value, so the rows must keep the order of that enum. Left to
    // right writes into b alone, because `a` counts as the left bone.
    static const Setting kSettings[] = {
        {false, false, true, true, L"Flip Pose"},
        {true, false, true, true, L"Flip All Poses"},
        {false, true, true, true, L"Flip Pose On Selected Bone"},
        {true, true, true, true, L"Flip All Poses On Selected Bone"},
        {false, false, false, true, L"Symmetry Left To Right"},
        {false, false, true, false, L"Symmetry Right To Left"},
    };
    const Setting& setting = kSettings[int(command)];
    const LONG numFrames = NumFramesOf(scope.animation);
    const LONG first = setting.allFrames ? 1 : frame, last = setting.allFrames ? numFrames : frame;
    // Frames count from 1. This also stops an all-frames command on an animation with no frames,
    // and keeps the size of the marks in MirrorFrames positive.
    if (first < 1 || last < first)
        return;

    bool chosen[256] = {};
    if (scope.rows) {
        std::vector<int> rows;
        if (setting.selectedBones)
            scope.rows->CollectRows(0, kRowSelected, kRowSelected, rows);
        else
            scope.rows->CollectRows(0, 0, 0, rows);
        for (int row : rows)
            chosen[(*scope.rows)[row].boneID] = true;
    } else {
        // Without rows there is no selection to read: commands for selected bones choose none, the
        // others choose every ID.
        std::fill(std::begin(chosen), std::end(chosen), !setting.selectedBones);
    }

    // IDs the call does not fill keep the default matrix, so any bone ID can be looked up.
    std::vector<tagMatrix> rest(256, CMat4());
    std::vector<ULONG> map(256);
    BestEffort(scope.skeleton->BuildLocalTransformList(rest.data(), map.data(), 256));
    std::vector<SymmetryPair> pairs;
    if (FindSymmetricPairs(scope.skeleton, pairs, chosen) > 0) {
        for (const SymmetryPair& entry : pairs) {
            if (!entry.paired || !entry.process)
                continue;
            int agree = 0;
            for (int axis = 0; axis < 3; ++axis)
                agree += Axis(rest[entry.idA], axis, true).Dot(Axis(rest[entry.idB], axis, false)) >= kAxisAgreement;
            // One axis is expected to run reversed between mirrored bones, so two of three within
            // 5 degrees is a match. Dots of -1, 0.999 and 1 pass.
            if (agree < 2) {
                if (notice)
                    notice(L"Warning", BoneName(entry.a.Get()) + L" and " + BoneName(entry.b.Get()) +
                                           L" do not have symmetrical orientations.\nThe flipped pose may not be "
                                           L"correct.");
                // One warning is enough for the command, which still goes on to mirror.
                break;
            }
        }
    } else if (notice) {
        notice(L"No symmetry found",
               L"Pose flipping requires a symmetrical skeleton.  Symmetrical bones must have names that differ "
               L"only by 'left' and 'right' or 'l' and 'r'. (e.g. Left_Arm, Right_Arm or L_Arm, R_Arm)");
    }

    {
        // The inner block ends the transaction before the view is redrawn.
        CEditTransaction edit(scope.host, scope.animation, setting.undoName, kUpdateFlags);
        MirrorFrames(scope, edit, first, last, setting.allFrames, frame, pairs, rest.data(), setting.intoA,
                     setting.intoB);
    }
    ComPtr<ICharacterView> view;
    if (SUCCEEDED(scope.host->GetViewer(view.put())) && view)
        BestEffort(view->Redraw(1));
}

namespace {
void MirrorFrames(const KeyEditScope& scope, CEditTransaction& edit, LONG first, LONG last, bool allFrames, LONG frame,
                  std::vector<SymmetryPair>& pairs, const tagMatrix* rest, bool intoA, bool intoB)
{
    std::vector<ComPtr<IKeyFrameList>> lists;
    // Indexed by frame minus first: with first = 1, a key at frame 12 sets element 11. For a
    // single frame the one element starts out true.
    std::vector<bool> marked(size_t(last - first + 1), !allFrames);
    for (int id = 1; id < 256; ++id)
        for (SHORT kind = kRotationKeys; kind <= kScalingKeys; ++kind) {
            ComPtr<IUserObject> object;
            ComPtr<IKeyFrameList> list = BoneKeyList(scope.skeleton, scope.animation, BYTE(id), kind, &object);
            if (!list || !object)
                continue;
            if (allFrames) {
                edit.Lock(list.Get(), kEditKeys);
                // A key in any one list marks the frame for all of them, so the whole skeleton is
                // baked there.
                for (LONG keyed : KeyFrames(list.Get()))
                    if (keyed >= first && keyed <= last)
                        marked[size_t(keyed - first)] = true;
            } else {
                edit.Lock(list.Get(), kEditKey, frame);
            }
            lists.push_back(list);
        }

    // The pose at every marked frame becomes keys, all read before any is
    // written, so that a baked key does not bend the curve read after it.
    struct Baked {
        // Not owning; `lists` holds the references until the function returns.
        IKeyFrameList* list;
        LONG frame;
        int count;
        float values[16];
    };
    std::vector<Baked> baked;
    for (const ComPtr<IKeyFrameList>& list : lists) {
        LONG kind = 0;
        // A list of 16 values holds matrices; anything else, a failed query included, is read as 3
        // values.
        const int count = SUCCEEDED(list->GetNumValues(&kind)) && kind == 16 ? 16 : 3;
        for (LONG f = first; f <= last; ++f)
            if (marked[size_t(f - first)]) {
                Baked key{list.Get(), f, count, {}};
                // A list that cannot be read gets no baked key at this frame.
                if (SUCCEEDED(list->GetInterpolatedValuesByFrame(f, key.values, count)))
                    baked.push_back(key);
            }
    }
    for (const Baked& key : baked)
        Write(key.list, key.frame, key.values, key.count);

    // The signs depend on the rest matrices alone, so they are set once, ahead of the frames that
    // use them.
    for (SymmetryPair& entry : pairs)
        AxisSigns(entry, rest);
    // Runs after the baking, so that each marked frame already has its own keys and mirroring one
    // does not shift the pose read at the next.
    for (LONG f = first; f <= last; ++f)
        if (marked[size_t(f - first)])
            MirrorPoseAtFrame(scope, f, pairs, rest, intoA, intoB);
    // The transaction tells each locked list once, at its end.
}
} // namespace

} // namespace kinovane::animeditors
