// Measures the time to pose skeletons of growing size (up to 255 bones, each
// with rotation, scaling and translation tracks of a few keys) at 1,000
// different times: through the skeleton's own pose path, and through a
// character's skeleton object (ISkeleton) as the views pose it, each beside
// a plain loop over plain arrays that finds the same keys by binary search,
// interpolates them the same way (slerp, lerp) and multiplies the same
// matrices. Goal: ISkeleton within 2x of the plain loop, and the cost per
// bone flat from 16 to 255 bones. Each pose is timed as the fastest of three.
// Not run by the tests.
#include "KeyFrameListInterface.h"
#include "anim/BonePose.h"
#include "character/Character.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kinovane;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTimes = 1000;
constexpr float kFps = 30;
// The last time posed is 999 * 9 = 8991 ms, which is frame 269 at 30 frames per second, so the
// length covers the whole run.
constexpr int32_t kFrames = 300;

struct BoneKeys {
    CKeyTrack rotation{KeyTrackKind::Rotation}, scaling{KeyTrackKind::Scaling}, translation{KeyTrackKind::Translation};
};

// A chain that branches every few bones, keys every 25 frames.
void BuildSkeleton(int count, std::vector<std::unique_ptr<BoneKeys>>& keys, std::vector<PoseBone>& bones)
{
    for (int i = 0; i < count; ++i) {
        auto k = std::make_unique<BoneKeys>();
        for (CKeyTrack* t : {&k->rotation, &k->scaling, &k->translation})
            t->SetNumFrames(kFrames);
        // This gives twelve keys, at frames 1, 26, 51 and so on to 276. The posed frames run from
        // 1 to 269, so each pose interpolates between two keys instead of taking the shorter path
        // beyond an end.
        for (int32_t f = 1; f <= kFrames; f += 25) {
            CMat4 r;
            r.RotationXYZ(0.01f * float(f + i), 0.02f * float(f), 0.03f * float(i));
            const float s[3] = {1, 1 + 0.001f * float(f), 1};
            const float t[3] = {0, 1, 0.01f * float(f)};
            k->rotation.SetValues(f, r.m, 16);
            k->scaling.SetValues(f, s, 3);
            k->translation.SetValues(f, t, 3);
        }
        PoseBone bone;
        bone.id = i + 1;
        // The parent is an index into the bones, not an ID, and is smaller than i: bone 8 hangs
        // below 4, bone 7 below 6. PlainPose relies on this order, as it reads a parent's matrix
        // before reaching the child.
        bone.parent = i == 0 ? -1 : (i % 4 == 0 ? i / 2 : i - 1);
        bone.local.Translation(0, 1, 0);
        // These are bare pointers into k. Moving the unique_ptr into the vector leaves the tracks
        // where they are, but `keys` must live as long as `bones`.
        bone.tracks = {&k->rotation, &k->scaling, &k->translation};
        bones.push_back(bone);
        keys.push_back(std::move(k));
    }
}

// The keys of one track in plain arrays: frames ascending, values alongside.
struct PlainTrack {
    // Key i has its frame in frames[i] and its values from values[i * n] on, with n being 16 for a
    // rotation matrix and 3 otherwise.
    std::vector<int32_t> frames;
    std::vector<float> values;
    int n = 3;
};

struct PlainBone {
    int id = 0;
    int parent = -1;
    CMat4 local;
    PlainTrack tracks[3]; // rotation, scaling, translation
};

PlainTrack CopyTrack(const CKeyTrack& track)
{
    PlainTrack plain;
    plain.n = track.NumValues();
    for (int32_t k = track.FirstKey(); k >= 0;) {
        float v[16];
        track.GetValues(k, v, plain.n);
        plain.frames.push_back(k);
        plain.values.insert(plain.values.end(), v, v + plain.n);
        // Resetting next to -1 ends the loop if NextKey finds nothing and leaves it alone.
        int32_t next = -1;
        track.NextKey(k, &next);
        k = next;
    }
    return plain;
}

// The value of a plain track at a time: binary search, then slerp or lerp.
void PlainValue(const PlainTrack& track, int32_t frame, float time, float msPerFrame, float* out)
{
    // Finds the first key after the frame, so the key before it is at or below the frame. At 900
    // ms the frame is 27, next is the key at 51 and prev the one at 26.
    const auto above = std::upper_bound(track.frames.begin(), track.frames.end(), frame);
    const size_t next = size_t(above - track.frames.begin());
    // Before the first key or from the last one on, the nearest key's values are used unchanged.
    // The track needs at least one key, since an empty one would read from an empty array.
    if (next == 0 || next == track.frames.size()) {
        const size_t at = next == 0 ? 0 : next - 1;
        std::copy_n(track.values.data() + at * size_t(track.n), track.n, out);
        return;
    }
    const size_t prev = next - 1;
    const float tPrev = float(track.frames[prev]) * msPerFrame, tNext = float(track.frames[next]) * msPerFrame;
    // At 900 ms, between keys at 26 (866.7 ms) and 51 (1700 ms), t is 33.3 / 833.3 = 0.04. The
    // test keeps t at 0 when the time is before the key, as at 0 ms, where the frame is raised to
    // 1 but key 1 lies at 33.3 ms.
    const float t = time > tPrev ? (time - tPrev) / (tNext - tPrev) : 0.0f;
    const float* a = track.values.data() + prev * size_t(track.n);
    const float* b = track.values.data() + next * size_t(track.n);
    if (track.n == 3) {
        for (int i = 0; i < 3; ++i)
            out[i] = a[i] + t * (b[i] - a[i]);
        return;
    }
    SlerpRotationMatrices(a, b, t, out);
}

void PlainPose(const std::vector<PlainBone>& bones, ULONG timeMs, std::array<tagMatrix, 256>& entries)
{
    const float msPerFrame = 1000.0f / kFps;
    // Frames count from 1, and the fraction is cut off, so the frame is never later than the time
    // except where it is raised to 1.
    const int32_t frame = std::max<int32_t>(1, int32_t(double(timeMs) * kFps / 1000.0));
    for (const PlainBone& bone : bones) {
        float r[16], s[3], t[3];
        PlainValue(bone.tracks[0], frame, float(timeMs), msPerFrame, r);
        PlainValue(bone.tracks[1], frame, float(timeMs), msPerFrame, s);
        PlainValue(bone.tracks[2], frame, float(timeMs), msPerFrame, t);
        CMat4 world = ComposeKeyTransform(r, s, t);
        world.Multiply(bone.local);
        // The product is key x local x parent's world. The parent's entry is looked up by its ID
        // and was written earlier in this same pass; a root multiplies by the identity.
        world.Multiply(bone.parent >= 0 ? entries[size_t(bones[size_t(bone.parent)].id)] : CMat4());
        entries[size_t(bone.id)] = world;
    }
}

std::vector<PlainBone> PlainCopy(const std::vector<PoseBone>& bones)
{
    std::vector<PlainBone> plain;
    for (const PoseBone& bone : bones) {
        PlainBone p;
        p.id = bone.id;
        p.parent = bone.parent;
        p.local = bone.local;
        p.tracks[0] = CopyTrack(*bone.tracks.rotation);
        p.tracks[1] = CopyTrack(*bone.tracks.scaling);
        p.tracks[2] = CopyTrack(*bone.tracks.translation);
        plain.push_back(std::move(p));
    }
    return plain;
}

// Milliseconds for posing at kTimes different times, each pose the fastest
// of three: on a busy machine a pose that loses its processor part way says
// nothing about the code.
template <typename Pose>
double TimePoses(Pose pose)
{
    double total = 0;
    for (int i = 0; i < kTimes; ++i) {
        // Larger than any real measurement, so the first repeat replaces it.
        double fastest = 1e30;
        for (int repeat = 0; repeat < 3; ++repeat) {
            const auto start = Clock::now();
            // Steps of 9 ms are shorter than a frame (33.3 ms), so successive poses often share a
            // frame but differ in their interpolation.
            pose(ULONG(i * 9));
            fastest = std::min(fastest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        total += fastest;
    }
    return total;
}

constexpr int kOtherAnimations = 9;

// A character whose skeleton has `count` bones shaped and keyed like the
// plain skeleton above, and ten animations over them.
struct PosedCharacter {
    // The skeleton and animation stay null when construction stops early, and main tests them
    // before posing.
    ComPtr<IUserClassRoot> root;
    ComPtr<ISkeleton> skeleton;
    ComPtr<IAnimation> animation;

    explicit PosedCharacter(int count)
    {
        auto* record = new CCharacter();
        // Attach takes over the reference that the new object starts with, so none is added here.
        root.Attach(static_cast<IUserClassRoot*>(record));
        if (FAILED(record->InitRoot(nullptr, L"Character")) || FAILED(root->Startup()))
            return;
        ComPtr<ICharacter> character;
        root.As(&character);
        character->GetSkeleton(skeleton.put());
        // The posed animation among others, as in a character with a
        // repertoire: every bone holds a key list for each of them.
        BSTR name = SysAllocString(L"Walk");
        // Each pointer is dropped at the end of its round, leaving the character to keep these
        // animations.
        for (int other = 0; other < kOtherAnimations; ++other) {
            ComPtr<IAnimation> more;
            character->CreateAnimation(name, more.put());
        }
        character->CreateAnimation(name, animation.put());
        SysFreeString(name);
        animation->put_FPS(kFps);
        animation->put_NumFrames(kFrames);
        std::vector<ComPtr<IBone>> made;
        for (int i = 0; i < count; ++i) {
            CMat4 local;
            local.Translation(0, 1, 0);
            // The same parent rule and, below, the same key formulas as in BuildSkeleton. Change
            // both together, or the two timings no longer cover equal work.
            const int parent = i == 0 ? -1 : (i % 4 == 0 ? i / 2 : i - 1);
            ComPtr<IBone> bone;
            name = SysAllocString(L"Bone");
            if (parent < 0)
                skeleton->CreateBone(name, BYTE(i + 1), &local, bone.put());
            else
                made[size_t(parent)]->CreateBone(name, BYTE(i + 1), &local, bone.put());
            SysFreeString(name);
            // Added before the key lists are fetched, so that made[i] stays bone i even when the
            // rest of the round is skipped.
            made.push_back(bone);
            ComPtr<IUnknown> list;
            ComPtr<IAnimKeyList> keys;
            if (!bone || FAILED(bone->GetAnimKeyList(animation.Get(), list.put())) || FAILED(list.As(&keys)))
                continue;
            ComPtr<IUnknown> tracks[3];
            keys->GetRotationList(tracks[0].put());
            keys->GetScalingList(tracks[1].put());
            keys->GetTranslationList(tracks[2].put());
            ComPtr<IKeyFrameList> r, sc, t;
            tracks[0].As(&r), tracks[1].As(&sc), tracks[2].As(&t);
            for (int32_t f = 1; f <= kFrames; f += 25) {
                CMat4 turn;
                turn.RotationXYZ(0.01f * float(f + i), 0.02f * float(f), 0.03f * float(i));
                const float sv[3] = {1, 1 + 0.001f * float(f), 1};
                const float tv[3] = {0, 1, 0.01f * float(f)};
                r->SetValues(f, turn.m, 16);
                sc->SetValues(f, sv, 3);
                t->SetValues(f, tv, 3);
            }
        }
    }
    ~PosedCharacter()
    {
        // The skeleton and animation are let go before the root shuts down; the root's own
        // reference goes last, after this body.
        skeleton = nullptr;
        animation = nullptr;
        if (root)
            root->Shutdown();
    }
};

} // namespace

int main()
{
    const int counts[] = {16, 64, 255};
    std::printf("the skeleton's own pose path beside the plain loop\n");
    std::printf("bones  pose 1000 times (ms)  per bone-pose (ns)  plain loop (ms)  per bone (ns)  ratio\n");
    for (int count : counts) {
        std::vector<std::unique_ptr<BoneKeys>> keys;
        std::vector<PoseBone> bones;
        BuildSkeleton(count, keys, bones);
        const std::vector<PlainBone> plainBones = PlainCopy(bones);
        std::array<tagMatrix, 256> entries;
        std::array<DWORD, 256> boneMap;
        // Summing one matrix element of the last bone, whose ID equals the count, and testing the
        // sum after the timing keeps the compiler from dropping the poses as unused work.
        float check = 0;
        const double posed = TimePoses([&](ULONG time) {
            PoseSkeletonAtTime(bones, true, time, kFps, entries, boneMap);
            check += entries[size_t(count)].m[13];
        });
        const double plain = TimePoses([&](ULONG time) {
            PlainPose(plainBones, time, entries);
            check += entries[size_t(count)].m[13];
        });
        // Bone-poses per run. The totals are in milliseconds, so 16 ms over 16 bones gives 16 *
        // 1e6 / 16000 = 1000 ns each.
        const double items = double(kTimes) * count;
        std::printf("%5d  %24.2f  %18.1f  %15.2f  %13.1f  %5.2f\n", count, posed, posed * 1e6 / items, plain,
                    plain * 1e6 / items, posed / plain);
        if (std::isnan(check))
            std::printf("(unexpected NaN)\n");
    }

    std::printf("\nthe character's skeleton object, BuildTransformListTime, one of ten animations, beside the plain "
                "loop\n");
    std::printf("bones  pose 1000 times (ms)  per bone-pose (ns)  plain loop (ms)  per bone (ns)  ratio\n");
    // COM stays initialized around the whole loop, as each character is destroyed at the end of
    // its round, before CoUninitialize.
    CoInitialize(nullptr);
    double firstPerBone = 0, lastPerBone = 0, worstRatio = 0;
    for (int count : counts) {
        PosedCharacter character(count);
        if (!character.skeleton || !character.animation) {
            std::printf("%5d  (the character could not be built)\n", count);
            continue;
        }
        std::vector<std::unique_ptr<BoneKeys>> keys;
        std::vector<PoseBone> bones;
        BuildSkeleton(count, keys, bones);
        const std::vector<PlainBone> plainBones = PlainCopy(bones);
        std::array<tagMatrix, 256> entries;
        std::array<ULONG, 256> boneMap;
        float check = 0;
        const double posed = TimePoses([&](ULONG time) {
            character.skeleton->BuildTransformListTime(time, character.animation.Get(), entries.data(), boneMap.data(),
                                                       256);
            check += entries[size_t(count)].m[13];
        });
        // The plain loop writes to its own array here, leaving the skeleton's results untouched.
        std::array<tagMatrix, 256> plainEntries;
        const double plain = TimePoses([&](ULONG time) {
            PlainPose(plainBones, time, plainEntries);
            check += plainEntries[size_t(count)].m[13];
        });
        const double items = double(kTimes) * count;
        // The first count measured fills firstPerBone and later ones overwrite lastPerBone, so
        // after the loop they hold the figures for 16 and 255 bones.
        const double perBone = posed * 1e6 / items;
        (firstPerBone == 0 ? firstPerBone : lastPerBone) = perBone;
        worstRatio = std::max(worstRatio, posed / plain);
        std::printf("%5d  %24.2f  %18.1f  %15.2f  %13.1f  %5.2f\n", count, posed, perBone, plain, plain * 1e6 / items,
                    posed / plain);
        if (std::isnan(check))
            std::printf("(unexpected NaN)\n");
    }
    CoUninitialize();
    std::printf("ISkeleton: at most %.2fx the plain loop (goal 2x: %s); per bone %.2fx from 16 to 255 bones (goal "
                "flat, within 1.5x: %s)\n",
                worstRatio, worstRatio <= 2 ? "met" : "NOT met", lastPerBone / firstPerBone,
                lastPerBone <= 1.5 * firstPerBone ? "met" : "NOT met");
    return 0;
}
