// What the bone and key tools cost: one inverse-kinematics solve and key
// write of chains of 2 to 32 links beside a plain loop doing as many 4 x 4
// matrix products, and a Rotate Key drag with ApplyTo "All Frames" over 10 to
// 1,000 keyed frames beside plain key-list edits of the same keys (read the
// key, write it back). Prints the time per link or key of each, the ratio
// and the growth from the smallest size to the largest. Not run by the tests.
#include "BenchmarkTiming.h"
#include "CharacterRoot.h"
#include "CommandHost.h"
#include "IkChain.h"
#include "KeyTools.h"
#include "model/ModelClassIDs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace kinovane;
using namespace kinovane::bench;
using namespace kinovane::testing;

namespace {

constexpr int kRuns = 7;

class CFrontView final : public CViewBaseOf<> {
public:
    STDMETHODIMP GetViewMatrix(SHORT, SHORT, tagMatrix* m) noexcept override
    {
        *m = CMat4();
        return S_OK;
    }
    STDMETHODIMP Redraw(LONG) noexcept override { return S_OK; }
};

ComPtr<IBone> AddBone(ISkeleton* skeleton, IBone* parent, BYTE id, float x)
{
    CMat4 local;
    local.Translation(x, 0, 0);
    BSTR name = SysAllocString((L"bone" + std::to_wstring(id)).c_str());
    ComPtr<IBone> bone;
    if (parent)
        parent->CreateBone(name, id, &local, bone.put());
    else
        skeleton->CreateBone(name, id, &local, bone.put());
    SysFreeString(name);
    return bone;
}

ComPtr<IKeyFrameList> Rotations(IBone* bone, IAnimation* animation)
{
    ComPtr<IUnknown> unknown, track;
    ComPtr<IAnimKeyList> keys;
    ComPtr<IKeyFrameList> list;
    if (SUCCEEDED(bone->CreateAnimKeyList(animation, unknown.put())) && SUCCEEDED(unknown.As(&keys)) &&
        SUCCEEDED(keys->GetRotationList(track.put())))
        track.As(&list);
    return list;
}

ComPtr<IAnimation> MakeAnimation(ICharacter* character, const wchar_t* text, LONG frames)
{
    BSTR name = SysAllocString(text);
    ComPtr<IAnimation> animation;
    character->CreateAnimation(name, animation.put());
    SysFreeString(name);
    if (animation) {
        animation->put_NumFrames(frames);
        animation->put_CurrentFrame(1);
    }
    return animation;
}

void IkChains(StartedCharacter& character)
{
    const std::vector<size_t> sizes = {2, 4, 8, 16, 32};
    ComPtr<ISkeleton> skeleton;
    character.character_->GetSkeleton(skeleton.put());
    const ComPtr<IAnimation> animation = MakeAnimation(character.character_.Get(), L"Chains", 10);
    // One chain of 32 bones along X; a chain of n links pulls bone n.
    std::vector<ComPtr<IBone>> bones;
    for (BYTE id = 1; id <= 32; ++id) {
        bones.push_back(AddBone(skeleton.Get(), bones.empty() ? nullptr : bones.back().Get(), id, 1));
        const CMat4 identity;
        if (const ComPtr<IKeyFrameList> list = Rotations(bones.back().Get(), animation.Get()))
            list->CreateFrame(1, identity.m, 16);
    }
    std::vector<double> solve, plain;
    for (size_t links : sizes) {
        CIkChain chain;
        if (FAILED(chain.Build(skeleton.Get(), bones[links - 1].Get(), nullptr, 1, animation.Get()))) {
            std::printf("no chain of %zu links\n", links);
            return;
        }
        // The target swings about the chain's reach so that every solve turns
        // links; each run takes the same targets. A chain's passes differ by
        // its length, so both rows are given per link and pass.
        const int solves = 50;
        std::vector<double> solveRuns, plainRuns;
        for (int run = 0; run < kRuns; ++run) {
            int passes = 0;
            const double total = NanosecondsPer(1, [&] {
                for (int i = 0; i < solves; ++i) {
                    const float a = float(i % 17) * 0.3f;
                    const CVec3 target(float(links) * 0.6f * std::cos(a), float(links) * 0.6f * std::sin(a), 0.2f);
                    passes += chain.Solve(target, false, 15, 0.05f, 10);
                    chain.WriteKeys(1);
                }
            });
            solveRuns.push_back(total / double(links * size_t(std::max(passes, 1))));
            // What a pass does per link, as plain products: the limit frame
            // (three), the turn brought into the link's frame (three and an
            // inverse), the limited direction (one), the link's world (three),
            // the effector following it (two and an inverse) and the chain
            // recomputed at the end of the pass (three).
            CMat4 a, b, c;
            b.RotationZ(0.01f);
            c.Translation(0, 0.5f, 0);
            volatile float sink = 0;
            const double baseline = NanosecondsPer(1, [&] {
                for (int pass = 0; pass < passes; ++pass)
                    for (size_t link = 0; link < links; ++link) {
                        for (int k = 0; k < 15; ++k)
                            a.Multiply((k & 1) ? b : c);
                        a = a.GetInverse();
                        a = a.GetInverse();
                    }
                sink = a.m[0];
            });
            (void)sink;
            plainRuns.push_back(baseline / double(links * size_t(std::max(passes, 1))));
        }
        solve.push_back(Median(solveRuns));
        plain.push_back(Median(plainRuns));
    }
    PrintHeader("IK solve and key write (link passes)", sizes);
    PrintRow("solve + write keys", solve);
    PrintRow("plain matrix products", plain);
    PrintGoal("solve beside the plain products at 32 links", solve.back() / plain.back(), 2);
    PrintGoal("growth per link, 2 to 32 links", (solve.back() / solve.front()), 2);
}

void RotateKeyAllFrames(StartedCharacter& character)
{
    const std::vector<size_t> sizes = {10, 100, 1000};
    ComPtr<ISkeleton> skeleton;
    character.character_->GetSkeleton(skeleton.put());
    ComPtr<IBone> root;
    skeleton->GetBoneByID(1, root.put());
    ComPtr<IUserObject> rootObject, matrix;
    root.As(&rootObject);
    rootObject->GetFirstChildByDerivedClassID(kClassMatrix4x4, matrix.put());
    VARIANT on;
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    matrix->SetValueByName(L"Selected", &on);

    ComPtr<CCommandHost> host;
    host.Attach(new CCommandHost());
    host->character = character.character_;
    host->handler = character.handler_.Get();
    ComPtr<CFrontView> view;
    view.Attach(new CFrontView());
    host->view = ComPtr<ICharacterView>(view.Get());

    std::vector<double> tool, plain, turned, recorded;
    for (size_t frames : sizes) {
        const ComPtr<IAnimation> animation =
            MakeAnimation(character.character_.Get(), (L"Keys" + std::to_wstring(frames)).c_str(), LONG(frames));
        const ComPtr<IKeyFrameList> list = Rotations(root.Get(), animation.Get());
        for (LONG frame = 1; frame <= LONG(frames); ++frame) {
            const CMat4 identity;
            list->CreateFrame(frame, identity.m, 16);
        }
        host->selectedAnimation = animation;
        ComPtr<CRotateKeyTool> rotate;
        rotate.Attach(new CRotateKeyTool(KeySpace::World));
        rotate->Startup(host.Get(), view.Get());
        rotate->put_ApplyTo(4);
        float x = 200;
        tool.push_back(MedianPer(frames, kRuns, [&] {
            rotate->SetStartPoint(1, 3, 4, 200, 200);
            x = x > 260 ? 210 : x + 10;
            rotate->SetCurPoint(1, 3, 4, x, 200);
            rotate->SetLastPoint(1, 3, 4);
        }));
        rotate->Shutdown();
        plain.push_back(MedianPer(frames, kRuns, [&] {
            float values[16];
            for (LONG frame = 1; frame <= LONG(frames); ++frame) {
                list->GetInterpolatedValuesByFrame(frame, values, 16);
                values[0] += 0.0f;
                list->SetValues(frame, values, 16);
            }
            list->FireChangeEvent();
        }));
        // The same edits turning each key as the drag does (the key's world
        // turned and brought back, made a pure rotation), the track locked
        // whole once.
        turned.push_back(MedianPer(frames, kRuns, [&] {
            CEditTransaction edit(host.Get(), list.Get(), L"Plain");
            edit.Lock(list.Get(), kEditKeys);
            CMat4 turn, world;
            turn.RotationZ(0.1f);
            world.Translation(1, 2, 3);
            float values[16];
            for (LONG frame = 1; frame <= LONG(frames); ++frame) {
                list->GetInterpolatedValuesByFrame(frame, values, 16);
                CMat4 key;
                std::copy(values, values + 16, key.m);
                CMat4 m(world);
                m.Multiply(turn);
                m.Multiply(world.GetInverse());
                m.Multiply(key);
                m.Orthonormalize();
                list->SetValues(frame, m.m, 16);
            }
        }));
        recorded.push_back(MedianPer(frames, kRuns, [&] {
            CEditTransaction edit(host.Get(), list.Get(), L"Plain");
            float values[16];
            for (LONG frame = 1; frame <= LONG(frames); ++frame) {
                list->GetInterpolatedValuesByFrame(frame, values, 16);
                edit.Lock(list.Get(), kEditKey, frame);
                list->SetValues(frame, values, 16);
            }
        }));
        character.handler_->Clear();
    }
    host->selectedAnimation = nullptr;
    host->view = nullptr;
    host->character = nullptr;
    host->handler = nullptr;
    PrintHeader("Rotate Key, All Frames (keys)", sizes);
    PrintRow("drag over every keyed frame", tool);
    PrintRow("plain key-list edits", plain);
    PrintRow("plain edits turning the keys", turned);
    PrintRow("plain edits with their undo record", recorded);
    PrintGoal("drag beside the plain edits at 1,000 keys", tool.back() / plain.back(), 2);
    PrintGoal("drag beside the plain turning edits at 1,000 keys", tool.back() / turned.back(), 2);
    PrintGoal("drag beside the recorded plain edits at 1,000 keys", tool.back() / recorded.back(), 2);
    PrintGoal("growth per key, 10 to 1,000 keys", tool.back() / tool.front(), 2);
}

} // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        StartedCharacter character;
        character.StartUndo(50);
        IkChains(character);
        RotateKeyAllFrames(character);
    }
    return 0;
}
