// What correcting a bone's animation keys costs at the release of Move All
// with CorrectAnimations: one root bone whose walk has a rotation and a
// translation key at every frame, corrected for a move of its rest matrix,
// beside a plain rewrite of the same keys through the same interfaces, at 10
// to 1,000 keys so that the growth per key shows. Built, not run by the
// tests; medians of runs taken in turns, each run repeated up to 1,000 keys
// so that a few microseconds stand well above the clock's steps.
#include "BenchmarkTiming.h"
#include "KeyCorrection.h"
#include "KeyListTracks.h"
#include "SkeletonTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace kinovane::testing {
namespace {

constexpr int kRounds = 30;
constexpr double kGoal = 2.0;

class KeyCorrectionBenchmark : public SkeletonTree {
protected:
    void SetUp() override
    {
        SkeletonTree::SetUp();
        DeclareKeyListAnimation();
    }
    void TearDown() override
    {
        animations_.clear();
        SkeletonTree::TearDown();
    }
    std::vector<ComPtr<IAnimation>> animations_;
};

TEST_F(KeyCorrectionBenchmark, MoveAllsKeyCorrectionBesidePlainKeyRewrites)
{
    std::printf("Correcting one root bone's keys for a move of (10, 0, 0), undo off; medians of %d runs\n", kRounds);
    double smallPerKey = 0;
    BYTE id = 1;
    for (LONG keys : {10, 100, 1000}) {
        const tagMatrix rest = CMat4();
        const ComPtr<IBone> bone = Bone(L"hip", id++, nullptr, &rest);
        const ComPtr<IAnimKeyList> list = MakeKeyList(top_.Get(), ObjectOf(bone.Get()).Get(), L"Walk", animations_);
        ASSERT_EQ(animations_.back()->put_NumFrames(keys), S_OK);
        ASSERT_EQ(list->SetNumFrames(keys), S_OK);
        for (LONG frame = 1; frame <= keys; ++frame) {
            CMat4 turn;
            turn.RotationXYZDegrees(0, float(frame % 90), 0);
            SetKey(list.Get(), kRotate, frame, std::vector<float>(turn.m, turn.m + 16));
            SetKey(list.Get(), kMove, frame, {float(frame), 0, 0});
        }
        CMat4 moved;
        moved.m[12] = 10;
        bool there = false;
        const auto correct = [&] {
            // Back and forth, so that every run corrects the same keys.
            const tagMatrix& from = there ? moved : rest;
            const tagMatrix& to = there ? rest : moved;
            xformtools::CorrectAnimationKeys(bone.Get(), &from, &to, FALSE, xformtools::kLeaveScaling);
            there = !there;
        };
        const ComPtr<IUserObject> hip = ObjectOf(bone.Get());
        const auto plain = [&] {
            // What a plain rewrite of the bone's keys needs, as the correction
            // does: its key lists found, their tracks looked up, every key
            // read and written back while the root's events wait (which also
            // holds the tree's lock once for all of them), and each written
            // track announced.
            ComPtr<IUserClassRoot> root;
            hip->GetRoot(root.put());
            ComPtr<IUserObject> child;
            hip->GetFirstChild(child.put());
            while (child) {
                ComPtr<IAnimKeyList> keyList;
                if (SUCCEEDED(child.As(&keyList)) && keyList) {
                    ComPtr<IUnknown> turnsFound, stepsFound;
                    keyList->GetRotationList(turnsFound.put());
                    keyList->GetTranslationList(stepsFound.put());
                    ComPtr<IKeyFrameList> turns, steps;
                    turnsFound.As(&turns);
                    stepsFound.As(&steps);
                    float values[16];
                    root->BlockEvents(TRUE);
                    for (LONG frame = 1; frame <= keys; ++frame) {
                        turns->GetValues(frame, values, 16);
                        turns->SetValues(frame, values, 16);
                        steps->GetValues(frame, values, 3);
                        steps->SetValues(frame, values, 3);
                    }
                    root->BlockEvents(FALSE);
                    turns->FireChangeEvent();
                    steps->FireChangeEvent();
                }
                ComPtr<IUserObject> next;
                child->GetNextSibling(next.put());
                child = next;
            }
        };
        const int repeats = int(std::max(1L, 1000L / long(keys)));
        const auto repeated = [repeats](const std::function<void()>& road) {
            return [repeats, road] {
                for (int run = 0; run < repeats; ++run)
                    road();
            };
        };
        std::vector<double> ms = bench::MedianMsInTurns(kRounds, {repeated(correct), repeated(plain)});
        for (double& figure : ms)
            figure /= repeats;
        const double perKey = ms[0] / double(keys);
        if (smallPerKey == 0)
            smallPerKey = perKey;
        const double growth = perKey / smallPerKey;
        const double ratio = ms[0] / ms[1];
        std::printf("  %5ld keys: correction %8.4f ms, plain rewrite %8.4f ms (%.2fx, goal <= %gx %s); time per key "
                    "%.2fx that of 10 (goal <= %gx) %s\n",
                    long(keys), ms[0], ms[1], ratio, kGoal, ratio <= kGoal ? "met" : "NOT met", growth, kGoal,
                    growth <= kGoal ? "met" : "NOT met");
    }
}

} // namespace
} // namespace kinovane::testing
