// Measures creating animations in a character whose skeleton has 32 bones:
// 10, 100 and 1,000 animations one after the other, each giving every bone a
// key list and the mesh a mesh key list. Beside it a plain baseline does the
// same bookkeeping with plain structures: an animation record, and for every
// bone a key list of three tracks as long as the animation, appended to the
// bone's lists. Prints the cost per animation at each count and its growth
// from the smallest count to the largest. Goal: the cost per animation flat
// (within 1.5x) from 10 to 1,000 animations; nothing may grow with the
// number of animations already there. Each figure the fastest of three runs.
// Not run by the tests.
#include "character/Character.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace kinovane;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBones = 32;
constexpr int kFrames = 20;

struct Character {
    ComPtr<IUserClassRoot> root;
    ComPtr<ICharacter> character;

    Character()
    {
        auto* record = new CCharacter();
        root.Attach(static_cast<IUserClassRoot*>(record));
        if (FAILED(record->InitRoot(nullptr, L"Character")) || FAILED(root->Startup()) || FAILED(root.As(&character)))
            return;
        ComPtr<ISkeleton> skeleton;
        character->GetSkeleton(skeleton.put());
        std::vector<ComPtr<IBone>> made;
        for (int i = 0; i < kBones; ++i) {
            tagMatrix local{};
            local.m[0] = local.m[5] = local.m[10] = local.m[15] = 1;
            BSTR name = SysAllocString(L"Bone");
            ComPtr<IBone> bone;
            if (i == 0)
                skeleton->CreateBone(name, BYTE(i + 1), &local, bone.put());
            else
                made[size_t(i % 4 == 0 ? i / 2 : i - 1)]->CreateBone(name, BYTE(i + 1), &local, bone.put());
            SysFreeString(name);
            made.push_back(bone);
        }
    }
    ~Character()
    {
        character = nullptr;
        if (root)
            root->Shutdown();
    }
};

// The plain baseline's records.
struct PlainTrack {
    std::vector<float> values;
};
struct PlainKeyList {
    const struct PlainAnimation* animation;
    PlainTrack tracks[3];
};
struct PlainAnimation {
    std::wstring name;
    int frames = kFrames;
};
struct PlainBone {
    std::vector<std::unique_ptr<PlainKeyList>> lists;
};

double PlainCreate(int count)
{
    std::vector<std::unique_ptr<PlainAnimation>> animations;
    std::vector<PlainBone> bones(kBones);
    const auto start = Clock::now();
    for (int a = 0; a < count; ++a) {
        animations.push_back(std::make_unique<PlainAnimation>());
        animations.back()->name = L"Walk";
        for (PlainBone& bone : bones) {
            auto list = std::make_unique<PlainKeyList>();
            list->animation = animations.back().get();
            list->tracks[0].values.resize(size_t(kFrames) * 16);
            list->tracks[1].values.resize(size_t(kFrames) * 3);
            list->tracks[2].values.resize(size_t(kFrames) * 3);
            bone.lists.push_back(std::move(list));
        }
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds to create `count` animations in a fresh character; negative
// when a creation fails.
double CharacterCreate(int count)
{
    Character made;
    if (!made.character)
        return -1;
    BSTR name = SysAllocString(L"Walk");
    bool failed = false;
    const auto start = Clock::now();
    for (int a = 0; a < count && !failed; ++a) {
        ComPtr<IAnimation> animation;
        failed = FAILED(made.character->CreateAnimation(name, animation.put()));
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    SysFreeString(name);
    return failed ? -1 : ms;
}

template <typename Run>
double Fastest(Run run, int count)
{
    double fastest = 1e30;
    for (int i = 0; i < 3; ++i)
        fastest = std::min(fastest, run(count));
    return fastest;
}

} // namespace

int main()
{
    CoInitialize(nullptr);
    const int counts[] = {10, 100, 1000};
    std::printf("creating animations in a character of %d bones, beside plain records doing the same bookkeeping\n",
                kBones);
    std::printf("animations  character (ms)  per animation (us)  plain (ms)  per animation (us)  ratio\n");
    double first = 0, last = 0;
    for (int count : counts) {
        const double made = Fastest(CharacterCreate, count);
        if (made < 0) {
            std::printf("%10d  (an animation could not be created)\n", count);
            CoUninitialize();
            return 1;
        }
        const double plain = Fastest(PlainCreate, count);
        const double perAnimation = made * 1e3 / count;
        (first == 0 ? first : last) = perAnimation;
        std::printf("%10d  %14.2f  %18.1f  %10.3f  %18.2f  %5.1f\n", count, made, perAnimation, plain,
                    plain * 1e3 / count, made / plain);
    }
    CoUninitialize();
    std::printf("per animation %.2fx from %d to %d animations (goal flat, within 1.5x: %s)\n", last / first, counts[0],
                counts[2], last <= 1.5 * first ? "met" : "NOT met");
    return 0;
}
