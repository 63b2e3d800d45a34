// Measures the time to pose skeletons of growing size (up to 255 bones, each
// with rotation, scaling and translation tracks of a few keys) at 1,000
// different times, beside a plain loop that multiplies the same number of
// matrices (three per key transform, two per bone) without asking any track;
// then the same through a character's skeleton object, as the views pose it.
// Not run by the tests.
#include "KeyFrameListInterface.h"
#include "anim/BonePose.h"
#include "character/Character.h"
#include "com/ComPtr.h"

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
        bone.parent = i == 0 ? -1 : (i % 4 == 0 ? i / 2 : i - 1);
        bone.local.Translation(0, 1, 0);
        bone.tracks = {&k->rotation, &k->scaling, &k->translation};
        bones.push_back(bone);
        keys.push_back(std::move(k));
    }
}

constexpr int kOtherAnimations = 9;

// A character whose skeleton has `count` bones shaped and keyed like the
// plain skeleton above, and ten animations over them.
struct PosedCharacter {
    ComPtr<IUserClassRoot> root;
    ComPtr<ISkeleton> skeleton;
    ComPtr<IAnimation> animation;

    explicit PosedCharacter(int count)
    {
        auto* record = new CCharacter();
        root.Attach(static_cast<IUserClassRoot*>(record));
        if (FAILED(record->InitRoot(nullptr, L"Character")) || FAILED(root->Startup()))
            return;
        ComPtr<ICharacter> character;
        root.As(&character);
        character->GetSkeleton(skeleton.put());
        // The posed animation among others, as in a character with a
        // repertoire: every bone holds a key list for each of them.
        BSTR name = SysAllocString(L"Walk");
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
            const int parent = i == 0 ? -1 : (i % 4 == 0 ? i / 2 : i - 1);
            ComPtr<IBone> bone;
            name = SysAllocString(L"Bone");
            if (parent < 0)
                skeleton->CreateBone(name, BYTE(i + 1), &local, bone.put());
            else
                made[size_t(parent)]->CreateBone(name, BYTE(i + 1), &local, bone.put());
            SysFreeString(name);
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
        skeleton = nullptr;
        animation = nullptr;
        if (root)
            root->Shutdown();
    }
};

} // namespace

int main()
{
    std::printf("bones  pose 1000 times (ms)  per bone-pose (ns)  plain products (ms)  per bone (ns)\n");
    for (int count : {15, 63, 255}) {
        std::vector<std::unique_ptr<BoneKeys>> keys;
        std::vector<PoseBone> bones;
        BuildSkeleton(count, keys, bones);
        std::array<tagMatrix, 256> entries;
        std::array<DWORD, 256> boneMap;
        float check = 0;

        auto start = Clock::now();
        for (int i = 0; i < kTimes; ++i) {
            PoseSkeletonAtTime(bones, true, ULONG(i * 9), kFps, entries, boneMap);
            check += entries[size_t(count)].m[13];
        }
        const double posed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

        start = Clock::now();
        for (int i = 0; i < kTimes; ++i) {
            for (const PoseBone& bone : bones) {
                CMat4 world = CMat4::FromScaling(1, 1, 1);
                world.Multiply(bone.local); // rotation
                world.Multiply(bone.local); // translation
                world.Multiply(bone.local);
                world.Multiply(bone.parent >= 0 ? entries[size_t(bones[size_t(bone.parent)].id)] : CMat4());
                entries[size_t(bone.id)] = world;
            }
            check += entries[size_t(count)].m[13];
        }
        const double plain = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double items = double(kTimes) * count;
        std::printf("%5d  %24.2f  %18.1f  %19.2f  %13.1f\n", count, posed, posed * 1e6 / items, plain,
                    plain * 1e6 / items);
        if (std::isnan(check))
            std::printf("(unexpected NaN)\n");
    }

    std::printf("\nthe character's skeleton object, BuildTransformListTime, one of ten animations\n");
    std::printf("bones  pose 1000 times (ms)  per bone-pose (ns)\n");
    CoInitialize(nullptr);
    for (int count : {15, 63, 255}) {
        PosedCharacter character(count);
        if (!character.skeleton || !character.animation) {
            std::printf("%5d  (the character could not be built)\n", count);
            continue;
        }
        std::array<tagMatrix, 256> entries;
        std::array<ULONG, 256> boneMap;
        float check = 0;
        const auto start = Clock::now();
        for (int i = 0; i < kTimes; ++i) {
            character.skeleton->BuildTransformListTime(ULONG(i * 9), character.animation.Get(), entries.data(),
                                                       boneMap.data(), 256);
            check += entries[size_t(count)].m[13];
        }
        const double posed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("%5d  %24.2f  %18.1f\n", count, posed, posed * 1e6 / (double(kTimes) * count));
        if (std::isnan(check))
            std::printf("(unexpected NaN)\n");
    }
    CoUninitialize();
    return 0;
}
