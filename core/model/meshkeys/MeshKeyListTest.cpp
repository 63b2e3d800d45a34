/*
 * Exercises a mesh's key list through its COM interfaces: creating it per animation, linking,
 * moving and removing keys, blending poses, undo and redo, and the saved payload. Each test starts
 * from a fixture that builds a square of two triangles, gives it vertex normals and opens one list
 * for a ten-frame animation. Keys hold that square shifted along x, so a single x coordinate tells
 * which key or blend a result came from. The stream tests call the native class directly, save a
 * good payload, damage or shorten it, and compare the saved bytes before and after. The undo tests
 * clear the history once the keys stand, so that one undo step covers just the edit.
 */
#include <gtest/gtest.h>

#include "MeshAnimation.h"
#include "character/OnionSkin.h"
#include "ModelTree.h"
#include "StandInAnimation.h"
#include "meshkeys/MeshKeyList.h"
#include "meshkeys/MeshKeyUndo.h"
#include "streams/GrowingStream.h"
#include "StreamHelpers.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace kinovane::testing {
namespace {

// The tolerance is absolute, which suits the small coordinates used here. A NaN on either side
// compares false, so it fails the check.
bool Near(float a, float b)
{
    return std::fabs(a - b) < 1e-4f;
}

// Used in failure messages, whose operands gtest evaluates just when a check fails. The result is
// copied into a string, so it outlives the local buffer.
std::wstring Text(const tagVertex3d& v)
{
    wchar_t buffer[96];
    swprintf(buffer, 96, L"(%.3f, %.3f, %.3f)", v.x, v.y, v.z);
    return buffer;
}

// Compares within the tolerance of Near. Tests that need bit-exact results compare bytes or
// doubles instead.
bool Same(const tagVertex3d& a, const tagVertex3d& b)
{
    return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z);
}

// A pose of the test mesh (two triangles over four vertices) moved by `shift` along x.
std::vector<tagVertex3d> Pose(float shift)
{
    // The vertex order is the one SetUp gives the mesh, so Pose(0) equals the mesh itself. For
    // example Pose(4)[3] is (5, 1, 0).
    return {{shift, 0, 0}, {1 + shift, 0, 0}, {shift, 1, 0}, {1 + shift, 1, 0}};
}

// Shared state of the tests: one mesh, one animation and the list that joins them. The members are
// set in SetUp, and a test that changes the mesh's vertex count can no longer use AtFrame, which
// asks for four entries.
class MeshKeys : public ModelTree {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the next line already fills mesh_.
        ModelTree::SetUp();
        // Both faces share the diagonal from vertex 1 to vertex 2 and run through it in opposite
        // directions, so they face the same way. Several tests rely on this single common normal.
        Fill(mesh_.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0)},
             {Face(0, 2, 1), Face(1, 2, 3)});
        // Without this call the tests that require a normal table of more than zero entries would
        // have nothing to check.
        ASSERT_EQ(mesh_->CreateVertexNormals(nullptr), S_OK);
        ASSERT_EQ(mesh_.As(&animation_), S_OK);
        // Ten frames make 1 to 10 the valid frames, so the tests use 0 and 11 as the nearest
        // invalid ones.
        walk_.Attach(new CStandInAnimation(10));
        ASSERT_EQ(animation_->CreateMeshKeyList(walk_->AsAnimation(), list_.put()), S_OK);
    }
    // The references to the list and to the mesh's animation interface go before the base tears
    // its tree down. walk_ is a plain member and lives until the fixture itself is destroyed.
    void TearDown() override
    {
        list_ = nullptr;
        animation_ = nullptr;
        ModelTree::TearDown();
    }

    // The pose is taken by value because CreateFrame wants a pointer to non-const data. A failed
    // assertion in here leaves just this helper; the calling test goes on with the failure
    // recorded.
    void Key(LONG frame, std::vector<tagVertex3d> pose)
    {
        ASSERT_EQ(list_->CreateFrame(frame, pose.data(), LONG(pose.size()), nullptr), S_OK);
    }
    // Asks for the whole pose with a null index list, which is accepted just when the count equals
    // the mesh's vertex count, here four. It uses EXPECT because gtest's ASSERT cannot be used in
    // a function that returns a value.
    std::vector<tagVertex3d> AtFrame(LONG frame)
    {
        std::vector<tagVertex3d> out(4);
        EXPECT_EQ(list_->GetInterpolatedVertsByFrame(frame, out.data(), nullptr, 4), S_OK) << frame;
        return out;
    }
    // Walks the linked keys from first to last, so it checks the order of the links as well as
    // which frames hold keys.
    std::vector<LONG> KeyFrames()
    {
        std::vector<LONG> frames;
        LONG f = -1;
        // A negative frame marks the end of the chain. GetNextFrame takes the current frame by
        // value, so the same variable can receive the next one.
        for (list_->GetFirstFrame(&f); f >= 0; list_->GetNextFrame(f, &f))
            frames.push_back(f);
        return frames;
    }
    // The size of the normal table as the list reports it. Callers size their buffers with it,
    // since the count differs from the vertex count in general.
    LONG Normals()
    {
        LONG n = 0;
        EXPECT_EQ(list_->GetNumNormals(&n), S_OK);
        return n;
    }

    // The same mesh object as mesh_, seen through the interface that creates and finds key lists.
    ComPtr<IMeshAnimation> animation_;
    ComPtr<CStandInAnimation> walk_;
    ComPtr<IMeshKeyList> list_;
};

TEST_F(MeshKeys, AMeshHasOneListPerAnimationFoundByIdentity)
{
    ComPtr<IUserObject> meshObject = MeshObject(mesh_.Get());
    LONG children = 0;
    ASSERT_EQ(meshObject->GetChildCount(&children, 0), S_OK);
    // The one child is the list that SetUp created; the later counts are measured against it.
    EXPECT_EQ(children, 1);

    // Asked again, through another interface of the same animation.
    ComPtr<IUnknown> identity;
    ASSERT_EQ(walk_->QueryInterface(IID_PPV_ARGS(identity.put())), S_OK);
    ComPtr<IMeshKeyList> again;
    // The pointer really is the IUnknown of the animation, passed under another type. The list
    // must therefore be found by COM identity and not by comparing the pointer that was handed in.
    EXPECT_EQ(animation_->CreateMeshKeyList(reinterpret_cast<IAnimation*>(identity.Get()), again.put()), S_OK);
    EXPECT_EQ(again.Get(), list_.Get());
    ASSERT_EQ(meshObject->GetChildCount(&children, 0), S_OK);
    EXPECT_EQ(children, 1);

    // A new list is the mesh's last child, without a name, with the animation's frames.
    ComPtr<CStandInAnimation> run;
    // A frame count other than walk_'s ten shows that the new list takes its length from its own
    // animation.
    run.Attach(new CStandInAnimation(25));
    ComPtr<IMeshKeyList> second;
    ASSERT_EQ(animation_->CreateMeshKeyList(run->AsAnimation(), second.put()), S_OK);
    ComPtr<IUserObject> last;
    ASSERT_EQ(meshObject->GetLastChild(last.put()), S_OK);
    ComPtr<IMeshKeyList> lastList;
    ASSERT_EQ(last.As(&lastList), S_OK);
    EXPECT_EQ(lastList.Get(), second.Get());
    // Unnamed, it takes its class's name, as every unnamed object does.
    EXPECT_EQ(NameOf(last.Get()).rfind(L"MeshKeyList", 0), 0u);
    LONG frames = 0;
    EXPECT_EQ(second->GetNumFrames(&frames), S_OK);
    EXPECT_EQ(frames, 25);

    ComPtr<IMeshKeyList> none;
    ComPtr<CStandInAnimation> other;
    other.Attach(new CStandInAnimation(3));
    // Looking up a list does not create one: an animation without a list gives E_FAIL and leaves
    // the output null. A missing animation is a different error, E_INVALIDARG.
    EXPECT_EQ(animation_->GetMeshKeyList(other->AsAnimation(), none.put()), E_FAIL);
    EXPECT_FALSE(none);
    EXPECT_EQ(animation_->GetMeshKeyList(nullptr, none.put()), E_INVALIDARG);
    EXPECT_EQ(animation_->CreateMeshKeyList(nullptr, none.put()), E_INVALIDARG);
    ComPtr<IAnimation> owner;
    ASSERT_EQ(second->get_Animation(owner.put()), S_OK);
    EXPECT_EQ(static_cast<void*>(owner.Get()), static_cast<void*>(run->AsAnimation()));
}

// Automation and streams hand the list whatever interface they hold: an
// object that is no animation is refused and the list keeps its animation.
TEST_F(MeshKeys, OnlyAnAnimationBecomesTheListsAnimation)
{
    // A valid COM object of the wrong kind, so the refusal has to come from asking it for an
    // animation interface and not from a null check.
    ComPtr<IUserObject> meshObject = MeshObject(mesh_.Get());
    EXPECT_EQ(list_->putref_Animation(reinterpret_cast<IAnimation*>(meshObject.Get())), E_INVALIDARG);
    EXPECT_EQ(list_->putref_Animation(nullptr), E_INVALIDARG);
    ComPtr<IAnimation> owner;
    ASSERT_EQ(list_->get_Animation(owner.put()), S_OK);
    EXPECT_EQ(static_cast<void*>(owner.Get()), static_cast<void*>(walk_->AsAnimation()));
}

TEST_F(MeshKeys, WithoutKeysEveryFrameAndTimeIsTheMesh)
{
    // Pose(0) has the mesh's own positions, which are the expected pose while the list holds no
    // key.
    const std::vector<tagVertex3d> mesh = Pose(0);
    for (LONG frame : {1, 5, 10})
        EXPECT_EQ(AtFrame(frame).size(), 4u);
    for (LONG frame : {1, 5, 10}) {
        const auto got = AtFrame(frame);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(Same(got[i], mesh[i])) << frame << L" " << Text(got[i]);
    }
    std::vector<tagVertex3d> byTime(4);
    // At 30 frames per second this time is frame 370, far beyond the ten frames. By time such a
    // position is still answered, whereas a frame number out of range is refused.
    ASSERT_EQ(list_->GetInterpolatedVertsByTime(12345, 30, byTime.data(), nullptr, 4), S_OK);
    EXPECT_TRUE(Same(byTime[3], mesh[3]));
    // The normal table of the mesh: every entry faces the same way.
    const LONG n = Normals();
    // An empty table would let the loop below pass without checking anything.
    ASSERT_GT(n, 0);
    std::vector<tagVertex3d> normals(static_cast<size_t>(n));
    ASSERT_EQ(list_->GetInterpolatedNormalsByFrame(3, normals.data(), nullptr, n), S_OK);
    // Either sign is accepted, because this test is about all entries agreeing and not about which
    // side the faces show.
    for (const tagVertex3d& normal : normals)
        EXPECT_TRUE(Same(normal, {0, 0, -1}) || Same(normal, {0, 0, 1})) << Text(normal);
}

TEST_F(MeshKeys, PosesBetweenKeysAreBlendedByFrameAndByTime)
{
    Key(2, Pose(0));
    Key(6, Pose(4));
    // Frames 1, 9 and 10 lie outside the keys and hold the nearest one. Between them the shift is
    // linear: frame 4 gives t = (4 - 2) / (6 - 2) = 0.5 and so 4 x 0.5 = 2.
    const struct {
        LONG frame;
        float shift;
    } byFrame[] = {{1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {9, 4}, {10, 4}};
    for (const auto& c : byFrame) {
        const auto got = AtFrame(c.frame);
        const auto want = Pose(c.shift);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(Same(got[i], want[i])) << L"frame " << c.frame << L" vertex " << i << L" " << Text(got[i]);
    }
    // At 10 frames per second frame k stands at k x 100 ms; times between
    // frames blend by time, the frame itself is truncated.
    const struct {
        // The keys stand at 200 and 600 ms. Time 250 gives t = 50 / 400 = 0.125 and shift 0.5;
        // time 590 gives 390 / 400 = 0.975 and shift 3.9. Time 150 truncates to frame 1, before
        // the first key, and 100000 holds the last key.
        ULONG time;
        float shift;
    } byTime[] = {{0, 0}, {150, 0}, {200, 0}, {250, 0.5f}, {400, 2}, {590, 3.9f}, {600, 4}, {100000, 4}};
    for (const auto& c : byTime) {
        std::vector<tagVertex3d> got(4);
        ASSERT_EQ(list_->GetInterpolatedVertsByTime(c.time, 10, got.data(), nullptr, 4), S_OK);
        EXPECT_TRUE(Same(got[0], Pose(c.shift)[0])) << L"time " << c.time << L" " << Text(got[0]);
    }
    // An index list picks entries; a range writes exactly its count.
    USHORT pick[2] = {3, 0};
    // The third entry is a marker. It must keep its nines, which proves that a call for two
    // entries writes no third one.
    tagVertex3d two[3] = {{}, {}, {9, 9, 9}};
    ASSERT_EQ(list_->GetInterpolatedVertsByFrame(4, two, pick, 2), S_OK);
    // Results come in the order of the index list, so entry 3 lands first and entry 0 second.
    EXPECT_TRUE(Same(two[0], Pose(2)[3]));
    EXPECT_TRUE(Same(two[1], Pose(2)[0]));
    EXPECT_TRUE(Same(two[2], {9, 9, 9}));
    tagVertex3d range[3] = {{}, {}, {9, 9, 9}};
    ASSERT_EQ(list_->GetInterpolatedVertexRangeByFrame(4, range, 1, 2), S_OK);
    EXPECT_TRUE(Same(range[0], Pose(2)[1]));
    EXPECT_TRUE(Same(range[2], {9, 9, 9}));
    // First 3 plus count 2 ends at 5, one past the four vertices. A range that is partly valid is
    // refused as a whole.
    EXPECT_EQ(list_->GetInterpolatedVertexRangeByFrame(4, range, 3, 2), E_INVALIDARG);
    // Without an index list the call stands for the complete pose, so a count of 3 does not match
    // the four vertices.
    EXPECT_EQ(list_->GetInterpolatedVertsByFrame(4, range, nullptr, 3), E_INVALIDARG);
    // The buffer has room for three entries while four are asked for, so the frame has to be
    // refused before anything is written.
    EXPECT_EQ(list_->GetInterpolatedVertsByFrame(11, range, nullptr, 4), E_INVALIDARG);
    EXPECT_EQ(list_->GetInterpolatedVertsByFrame(0, range, nullptr, 4), E_INVALIDARG);
}

TEST_F(MeshKeys, OppositeNormalsBlendToTheFallbackAxis)
{
    Key(2, Pose(0));
    // The same square mirrored across its diagonal: both triangles face the other way.
    std::vector<tagVertex3d> flipped = Pose(0);
    // Exchanging positions 1 and 2 mirrors the square at the line x = y. The faces keep their
    // indices, so their winding and with it their normals turn over.
    std::swap(flipped[1], flipped[2]);
    Key(4, flipped);
    const LONG n = Normals();
    std::vector<tagVertex3d> at2(static_cast<size_t>(n)), at4(static_cast<size_t>(n)), mid(static_cast<size_t>(n));
    ASSERT_EQ(list_->GetNormals(2, at2.data(), nullptr, n), S_OK);
    ASSERT_EQ(list_->GetNormals(4, at4.data(), nullptr, n), S_OK);
    // The blend below is degenerate just when both normals are exact opposites, so this is
    // asserted before the result is judged.
    ASSERT_TRUE(Same(at2[0], {-at4[0].x, -at4[0].y, -at4[0].z})) << Text(at2[0]) << Text(at4[0]);
    // Frame 3 is halfway, t = 0.5, so the two normals cancel to a zero vector that has no
    // direction to normalise. The expected answer for that case is the x axis.
    ASSERT_EQ(list_->GetInterpolatedNormalsByFrame(3, mid.data(), nullptr, n), S_OK);
    for (const tagVertex3d& normal : mid)
        EXPECT_TRUE(Same(normal, {1, 0, 0})) << Text(normal);

    // Values pair each entry's vertex position with its normal.
    std::vector<tagVertexDelta> values(size_t(n) + 1);
    // One entry more than requested serves as a marker against writing past the count.
    values.back().x = 7;
    ASSERT_EQ(list_->GetValueRange(2, values.data(), 0, n), S_OK);
    EXPECT_EQ(values.back().x, 7);
    EXPECT_TRUE(Near(values[0].nz, at2[0].z));
}

TEST_F(MeshKeys, ANewKeyBetweenKeysStartsFromTheirBlend)
{
    Key(2, Pose(0));
    Key(6, Pose(4));
    ComPtr<IMeshKey> key;
    // A null pose with count 0 asks for the blend at that frame. Here t = (3 - 2) / (6 - 2) = 0.25
    // and the shift is 1, so vertex 1 is expected at (2, 0, 0).
    ASSERT_EQ(list_->CreateFrame(3, nullptr, 0, key.put()), S_OK);
    std::vector<tagVertex3d> got(4);
    ASSERT_EQ(key->GetVertexRange(got.data(), 0, 4), S_OK);
    EXPECT_TRUE(Same(got[1], Pose(1)[1])) << Text(got[1]);
    EXPECT_EQ(KeyFrames(), (std::vector<LONG>{2, 3, 6}));

    // Null positions with the mesh's count make the same blend, and leave
    // an existing key's positions as they are.
    key = nullptr;
    // The neighbours are now the keys at 3 and 6 with shifts 1 and 4, so t = 1 / 3 gives shift 2.
    // That is the value the keys at 2 and 6 gave before, because the inserted key lies on their
    // line.
    ASSERT_EQ(list_->CreateFrame(4, nullptr, 4, key.put()), S_OK);
    ASSERT_EQ(key->GetVertexRange(got.data(), 0, 4), S_OK);
    EXPECT_TRUE(Same(got[1], Pose(2)[1])) << Text(got[1]);
    ASSERT_EQ(list_->CreateFrame(6, nullptr, 4, nullptr), S_OK);
    EXPECT_TRUE(Same(AtFrame(6)[0], Pose(4)[0])) << Text(AtFrame(6)[0]);
    // Taken out again so that the final length counts just the keys at 2, 3 and 6.
    ASSERT_EQ(list_->RemoveFrame(4), S_OK);

    // Three positions cannot fill a key of a four-vertex mesh. The count is checked also when the
    // positions are null, and the frame must lie in 1 to 10.
    std::vector<tagVertex3d> three = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    EXPECT_EQ(list_->CreateFrame(5, three.data(), 3, nullptr), E_INVALIDARG);
    EXPECT_EQ(list_->CreateFrame(5, nullptr, 3, nullptr), E_INVALIDARG);
    EXPECT_EQ(list_->CreateFrame(5, nullptr, -1, nullptr), E_INVALIDARG);
    EXPECT_EQ(list_->CreateFrame(11, nullptr, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(list_->CreateFrame(0, nullptr, 0, nullptr), E_INVALIDARG);
    // The refused calls must not leave a half-made key behind, so the length is still three.
    LONG length = 0;
    ASSERT_EQ(list_->GetLength(&length), S_OK);
    EXPECT_EQ(length, 3);
}

TEST_F(MeshKeys, KeyVertexWritesSkipIndicesPastTheEnd)
{
    ComPtr<IMeshKey> key;
    Key(5, Pose(0));
    ASSERT_EQ(list_->GetKeyValue(5, key.put()), S_OK);
    std::vector<tagVertex3d> ten(10, tagVertex3d{5, 5, 5});
    // A null index list sets the key's positions whole, and the key takes the new count of ten
    // although the mesh has four vertices.
    ASSERT_EQ(key->SetVertices(ten.data(), nullptr, 10), S_OK);
    tagVertex3d values[3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    USHORT index[3] = {0, 99, 2};
    // The result reports the bad index 99, yet the writes for 0 and 2 take place. A caller cannot
    // read this error as nothing having changed.
    EXPECT_EQ(key->SetVertices(values, index, 3), E_INVALIDARG);
    std::vector<tagVertex3d> got(10);
    ASSERT_EQ(key->GetVertexRange(got.data(), 0, 10), S_OK);
    EXPECT_TRUE(Same(got[0], values[0]));
    EXPECT_TRUE(Same(got[1], {5, 5, 5}));
    EXPECT_TRUE(Same(got[2], values[2]));
    LONG count = 0;
    ASSERT_EQ(key->GetNumVertices(&count), S_OK);
    // The bad index neither grew the key nor did reading through the key fit it back to the mesh's
    // four vertices.
    EXPECT_EQ(count, 10);

    // Range checks of the key.
    const struct {
        // With ten vertices, 9+1 is the last valid range and 5+6 ends at 11, one too far. An empty
        // range is refused like a negative start.
        LONG first, count;
        HRESULT result;
    } ranges[] = {{0, 10, S_OK}, {9, 1, S_OK}, {-1, 2, E_INVALIDARG}, {0, 0, E_INVALIDARG}, {5, 6, E_INVALIDARG}};
    for (const auto& r : ranges)
        EXPECT_EQ(key->GetVertexRange(got.data(), r.first, r.count), r.result) << r.first << L"+" << r.count;
}

TEST_F(MeshKeys, FlagsFollowCopiesAndTheStaleBitEmptiesNormals)
{
    Key(2, Pose(0));
    // The arguments are the frame, the mask and the value, so just bit 0 is touched.
    ASSERT_EQ(list_->SetKeyFlags(2, 1, 1), S_OK);
    ASSERT_EQ(Normals() > 0, true);
    ComPtr<IMeshKey> key;
    ASSERT_EQ(list_->GetKeyValue(2, key.put()), S_OK);
    LONG normals = 0;
    // Reading the count brings the key's normals up to date first. The copy made below therefore
    // gets its stale bit from the copying and not from a source that was stale already.
    ASSERT_EQ(key->GetNumNormals(&normals), S_OK);
    ASSERT_GT(normals, 0);

    // The copy takes over the flag bit of frame 2 but is marked as having no valid normals yet.
    ASSERT_EQ(list_->CopyFrame(2, 7), S_OK);
    ULONG flags = 0;
    ASSERT_EQ(list_->GetKeyFlags(7, 0xFFFFFFFF, &flags), S_OK);
    EXPECT_EQ(flags, 1u | kMeshKeyNormalsStale);
    // The next read brings the normals back and clears the stale bit.
    ComPtr<IMeshKey> copy;
    ASSERT_EQ(list_->GetKeyValue(7, copy.put()), S_OK);
    ASSERT_EQ(copy->GetNumNormals(&normals), S_OK);
    EXPECT_EQ(normals, Normals());
    ASSERT_EQ(copy->GetFlags(0xFFFFFFFF, &flags), S_OK);
    EXPECT_EQ(flags, 1u);

    // Moving empties the old frame: the walk then finds 2 and 9 and no longer 7.
    ASSERT_EQ(list_->MoveFrame(7, 9), S_OK);
    EXPECT_EQ(KeyFrames(), (std::vector<LONG>{2, 9}));
    // Frame 8 is within the range but holds no key, and flags belong to keys, so this is an error
    // and not a zero result.
    EXPECT_EQ(list_->GetKeyFlags(8, 1, &flags), E_INVALIDARG);
}

TEST_F(MeshKeys, ScalingAndReversingMoveKeysOntoTheirDestinations)
{
    const struct {
        // Destinations are truncated to whole frames: scale 1.5 sends 1 to 1 and 5 to 7. In the
        // first case the key of 2 lands on frame 4, which another key has to leave for 8 without
        // being lost. Scale 0.5 is refused and changes nothing.
        std::vector<LONG> keys;
        float scale;
        HRESULT result;
        std::vector<LONG> after;
        LONG lastFrom; // the frame whose key ends at the last frame
    } cases[] = {
        {{2, 4}, 2, S_OK, {4, 8}, 4},
        // 6 cannot move to 12, so the key of 3 replaces it.
        {{3, 6}, 2, S_OK, {6}, 3},
        {{1, 5}, 1.5f, S_OK, {1, 7}, 5},
        {{2}, 1, S_OK, {2}, 2},
        {{2}, 0.5f, E_INVALIDARG, {2}, 2},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(list_->RemoveAllFrames(), S_OK);
        // Each key is shifted by its own frame number, so its pose still tells where it came from
        // after the move.
        for (LONG k : c.keys)
            Key(k, Pose(float(k)));
        EXPECT_EQ(list_->ScaleList(c.scale), c.result);
        EXPECT_EQ(KeyFrames(), c.after) << c.scale;
        // The key now at the last frame must carry the pose of the frame named in lastFrom. For
        // keys 3 and 6 at scale 2, frame 6 must show shift 3.
        EXPECT_TRUE(Same(AtFrame(c.after.back())[0], Pose(float(c.lastFrom))[0])) << c.scale;
    }
    ASSERT_EQ(list_->RemoveAllFrames(), S_OK);
    Key(2, Pose(2));
    Key(3, Pose(3));
    ASSERT_EQ(list_->SetKeyFlags(2, 1, 1), S_OK);
    // Within 1 to 5 a frame f goes to 1 + 5 - f, so 2 goes to 4 and 3 stays. Flags must travel
    // with the key, which the check of frame 4 shows.
    ASSERT_EQ(list_->ReverseFrames(1, 5), S_OK);
    EXPECT_EQ(KeyFrames(), (std::vector<LONG>{3, 4}));
    EXPECT_TRUE(Same(AtFrame(4)[0], Pose(2)[0]));
    ULONG flags = 0;
    EXPECT_EQ(list_->GetKeyFlags(4, 1, &flags), S_OK);
    EXPECT_EQ(flags, 1u);
    // A negative end stands for one past the frames: nothing moves, and the
    // caller is told.
    ASSERT_EQ(list_->ReverseFrames(-1, 2), E_INVALIDARG);
    EXPECT_EQ(KeyFrames(), (std::vector<LONG>{3, 4}));
}

TEST_F(MeshKeys, ACountOfNoFramesCountsAsOne)
{
    for (LONG frames : {0L, -5L}) {
        // The previous round left the list with a single frame, so the ten frames are restored
        // before a key can be set at 4.
        ASSERT_EQ(list_->SetNumFrames(10), S_OK);
        Key(1, Pose(1));
        Key(4, Pose(4));
        EXPECT_EQ(list_->SetNumFrames(frames), S_OK) << frames;
        LONG count = 0;
        ASSERT_EQ(list_->GetNumFrames(&count), S_OK);
        EXPECT_EQ(count, 1) << frames;
        // Frames count from 1, so a list of one frame keeps the key at 1 and drops the one at 4.
        EXPECT_EQ(KeyFrames(), (std::vector<LONG>{1})) << frames;
    }
}

TEST_F(MeshKeys, ShrinkingFramesDropsLaterKeysAndRemovedKeysCanComeBack)
{
    Key(2, Pose(2));
    Key(8, Pose(8));
    ComPtr<IMeshKey> late;
    // This reference keeps the key alive after the list lets go of it on shrinking.
    ASSERT_EQ(list_->GetKeyValue(8, late.put()), S_OK);
    ASSERT_EQ(list_->SetNumFrames(5), S_OK);
    EXPECT_EQ(KeyFrames(), (std::vector<LONG>{2}));
    // The removed key is still this list's and goes back in whole.
    ASSERT_EQ(list_->SetKeyValue(4, late.Get()), S_OK);
    EXPECT_EQ(KeyFrames(), (std::vector<LONG>{2, 4}));
    EXPECT_TRUE(Same(AtFrame(4)[0], Pose(8)[0]));
    // A key linked elsewhere in the list cannot be linked twice.
    EXPECT_EQ(list_->SetKeyValue(5, late.Get()), E_INVALIDARG);
    // Two reasons would refuse this call: the key is linked at 4, and frame 9 lies beyond the five
    // frames that are left.
    EXPECT_EQ(list_->SetKeyValue(9, late.Get()), E_INVALIDARG);
    EXPECT_EQ(list_->SetKeyValue(3, nullptr), E_INVALIDARG);
}

TEST_F(MeshKeys, AKeyOfAnotherListIsCopied)
{
    ComPtr<CStandInAnimation> run;
    run.Attach(new CStandInAnimation(4));
    ComPtr<IMeshKeyList> other;
    ASSERT_EQ(animation_->CreateMeshKeyList(run->AsAnimation(), other.put()), S_OK);
    std::vector<tagVertex3d> pose = Pose(3);
    ComPtr<IMeshKey> source;
    ASSERT_EQ(other->CreateFrame(1, pose.data(), 4, source.put()), S_OK);
    // The flag is set on the source before it is handed over, so the copy's flags can be checked
    // as well as its positions.
    ASSERT_EQ(source->SetFlags(1, 1), S_OK);
    ASSERT_EQ(list_->SetKeyValue(6, source.Get()), S_OK);
    ComPtr<IMeshKey> copy;
    ASSERT_EQ(list_->GetKeyValue(6, copy.put()), S_OK);
    // The key still belongs to the other list, so this list must make its own key. Sharing one
    // object would let an edit in one animation change the other.
    EXPECT_NE(copy.Get(), source.Get());
    EXPECT_TRUE(Same(AtFrame(6)[2], pose[2]));
    ULONG flags = 0;
    ASSERT_EQ(list_->GetKeyFlags(6, 1, &flags), S_OK);
    EXPECT_EQ(flags, 1u);
}

TEST_F(MeshKeys, RemovedVerticesLeaveEveryKey)
{
    Key(2, Pose(0));
    Key(3, Pose(1));
    // Both lists name the same vertices; the order alone makes this one invalid.
    USHORT unsorted[2] = {3, 1};
    EXPECT_EQ(list_->RemoveVertices(unsorted, 2), E_INVALIDARG);
    EXPECT_EQ(list_->RemoveVertices(unsorted, -1), E_INVALIDARG);
    // A null index list is accepted and removes nothing. The checks after the next removal confirm
    // it, since vertices 0 and 2 are still there.
    EXPECT_EQ(list_->RemoveVertices(nullptr, 2), S_OK);
    USHORT index[2] = {1, 3};
    ASSERT_EQ(list_->RemoveVertices(index, 2), S_OK);
    for (LONG frame : {2, 3}) {
        tagVertex3d got[2];
        ASSERT_EQ(list_->GetVertexRange(frame, got, 0, 2), S_OK);
        EXPECT_TRUE(Same(got[0], Pose(float(frame - 2))[0]));
        EXPECT_TRUE(Same(got[1], Pose(float(frame - 2))[2]));
        // Two vertices are left, so index 2 is past the end. Reading positions from a key does not
        // fill it up again to the mesh's four vertices.
        EXPECT_EQ(list_->GetVertexRange(frame, got, 2, 1), E_INVALIDARG);
    }
}

TEST_F(MeshKeys, VerticesDeletedFromTheMeshLeaveItsKeys)
{
    Key(2, Pose(5));
    {
        // The lock has its own scope so that it is released before DeleteSelection works on the
        // mesh.
        CMeshLock lock(mesh_.Get());
        ASSERT_TRUE(lock.Locked());
        lock.vertices[1].flags = 1;
    }
    ASSERT_EQ(mesh_->DeleteSelection(0), S_OK);
    tagVertex3d got[4] = {};
    EXPECT_EQ(list_->GetVertexRange(2, got, 0, 3), S_OK);
    // The key has three vertices after the deletion, so this range starts past the end although
    // the buffer has a fourth entry.
    EXPECT_EQ(list_->GetVertexRange(2, got, 3, 1), E_INVALIDARG);
    // The vertices behind the deleted index 1 move down by one: the key's old 2 is now 1 and its
    // old 3 is now 2, with the key's shift kept.
    EXPECT_TRUE(Same(got[1], Pose(5)[2])) << Text(got[1]);
    EXPECT_TRUE(Same(got[2], Pose(5)[3])) << Text(got[2]);
}

TEST_F(MeshKeys, KeysFollowTheMeshVertexCount)
{
    Key(2, Pose(5));
    // The mesh gains a vertex: the key takes the mesh's position for it.
    Fill(mesh_.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0), Vertex(7, 8, 9)},
         {Face(0, 2, 1), Face(1, 2, 3)});
    ASSERT_EQ(mesh_->FireChangeEvent(), S_OK);
    std::vector<tagVertex3d> got(5);
    ASSERT_EQ(list_->GetInterpolatedVertsByFrame(2, got.data(), nullptr, 5), S_OK);
    // Existing vertices keep the key's shift of 5. Just the added one takes the mesh's plain
    // position, without any shift.
    EXPECT_TRUE(Same(got[0], Pose(5)[0]));
    EXPECT_TRUE(Same(got[4], {7, 8, 9})) << Text(got[4]);
}

TEST_F(MeshKeys, UndoBringsBackTheVerticesCutFromEveryKeyInOneStep)
{
    // Recording has to be on before the mesh changes, or the cuts would leave nothing to undo.
    StartUndo();
    Key(2, Pose(5));
    Key(6, Pose(7));
    Fill(mesh_.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)}, {Face(0, 2, 1)});
    // The mesh's change announcement fits the keys and records the cuts.
    ASSERT_EQ(mesh_->FireChangeEvent(), S_OK);
    const struct {
        LONG frame;
        float shift;
    } keys[] = {{2, 5}, {6, 7}};
    // Reads the count from the key and not through a pose call of the list. It stays -1 when the
    // frame has no key, so a lost key cannot pass for a cut one.
    auto countAt = [&](LONG frame) {
        ComPtr<IMeshKey> key;
        LONG count = -1;
        if (SUCCEEDED(list_->GetKeyValue(frame, key.put())))
            key->GetNumVertices(&count);
        return count;
    };
    for (const auto& k : keys)
        ASSERT_EQ(countAt(k.frame), 3) << k.frame;

    // A single undo has to restore both keys, which means their cuts were recorded as one step and
    // not one for each key.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    for (const auto& k : keys) {
        ASSERT_EQ(countAt(k.frame), 4) << k.frame;
        ComPtr<IMeshKey> key;
        ASSERT_EQ(list_->GetKeyValue(k.frame, key.put()), S_OK);
        tagVertex3d last{};
        // Index 3 is the vertex that was cut. It must come back with the key's own position, (6,
        // 1, 0) for shift 5, and not with one taken from the mesh.
        ASSERT_EQ(key->GetVertexRange(&last, 3, 1), S_OK);
        EXPECT_TRUE(Same(last, Pose(k.shift)[3])) << k.frame << " " << Text(last);
    }

    ASSERT_EQ(handler_->Redo(1), S_OK);
    for (const auto& k : keys)
        EXPECT_EQ(countAt(k.frame), 3) << k.frame;
}

// Edits after which the key's faces point the other way, while the mesh
// keeps every vertex and the size of its normal table.
TEST_F(MeshKeys, KeyNormalsFollowEveryEditOfTheirShapeAndUndoGivesThemBackExactly)
{
    const struct {
        const char* what;
        // An assertion that fails inside one of these functions leaves just that function; the
        // loop goes on and its later checks run as well.
        std::function<void()> edit;
    } edits[] = {
        {"faces of the mesh reversed",
         [&] {
             ASSERT_EQ(mesh_->CreateMeshUndoUnit(5, L"Reverse"), S_OK);
             ASSERT_EQ(mesh_->FaceReverseOrder(0, TRUE), S_OK);
             ASSERT_EQ(mesh_->FireChangeEvent(), S_OK);
         }},
        {"a run of the key's vertices mirrored",
         [&] {
             // The unit is added before the write, while the key still holds the positions that
             // undo must bring back.
             ASSERT_EQ(AddMeshVertexUndoUnit(list_.Get(), 2, 0, 4, L"Move Vertices", 0), S_OK);
             std::vector<tagVertex3d> mirrored = Pose(0);
             // Mirroring at the x axis reverses the winding of both faces, so the normal is
             // expected to turn from +z to -z.
             for (tagVertex3d& v : mirrored)
                 v.y = -v.y;
             ASSERT_EQ(list_->SetVertexRange(2, mirrored.data(), 0, 4), S_OK);
             // A range leaves the normals; the editor marks them stale.
             ASSERT_EQ(list_->SetKeyFlags(2, kMeshKeyNormalsStale, kMeshKeyNormalsStale), S_OK);
         }},
    };
    StartUndo();
    // Always reads the key at frame 2 and sizes the buffer from the list first. The check for an
    // empty table avoids asking for a range of zero entries, which is invalid for a key.
    auto normals = [&] {
        std::vector<tagVertex3d> out(static_cast<size_t>(Normals()));
        if (!out.empty()) {
            EXPECT_EQ(list_->GetNormalRange(2, out.data(), 0, LONG(out.size())), S_OK);
        }
        return out;
    };
    // Compares raw bytes, which is stricter than comparing floats: 0.0 and -0.0 are equal as
    // numbers but differ here. Undo has to restore the stored normals and not merely compute
    // similar ones.
    auto bits = [](const std::vector<tagVertex3d>& v) {
        return std::vector<BYTE>(reinterpret_cast<const BYTE*>(v.data()),
                                 reinterpret_cast<const BYTE*>(v.data() + v.size()));
    };
    for (const auto& e : edits) {
        // Both mesh and key are rebuilt for each edit, because the previous round ended with a
        // redo and left them changed.
        Fill(mesh_.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0)},
             {Face(0, 2, 1), Face(1, 2, 3)});
        ASSERT_EQ(mesh_->CreateVertexNormals(nullptr), S_OK);
        ASSERT_EQ(mesh_->FireChangeEvent(), S_OK);
        ASSERT_EQ(list_->RemoveAllFrames(), S_OK);
        Key(2, Pose(0));
        // Clearing comes after the key is created, so that the one undo below can concern just the
        // edit.
        handler_->Clear();
        // Reading here also makes the key compute its normals before the edit, so there is an
        // exact state for undo to return to.
        const std::vector<tagVertex3d> before = normals();
        ASSERT_EQ(before.size(), 4u) << e.what;
        for (const tagVertex3d& n : before)
            ASSERT_TRUE(Same(n, {0, 0, 1})) << e.what << " " << Text(n);

        e.edit();
        const std::vector<tagVertex3d> after = normals();
        ASSERT_EQ(after.size(), 4u) << e.what;
        for (const tagVertex3d& n : after)
            EXPECT_TRUE(Same(n, {0, 0, -1})) << e.what << " " << Text(n);

        ASSERT_EQ(handler_->Undo(1), S_OK) << e.what;
        EXPECT_EQ(bits(normals()), bits(before)) << e.what << ": undo";
        ASSERT_EQ(handler_->Redo(1), S_OK) << e.what;
        EXPECT_EQ(bits(normals()), bits(after)) << e.what << ": redo";
    }
}

// Writing a range and writing the whole pose differ on purpose in this respect: after a range the
// caller decides when normals are recomputed, after a whole pose the next read does it.
TEST_F(MeshKeys, AVertexRangeLeavesTheNormalsAndTheFlagsAsTheyAre)
{
    Key(2, Pose(0));
    std::vector<tagVertex3d> normals(4);
    // This read brings the normals up to date, which is why the stale bit is expected to be clear
    // just below.
    ASSERT_EQ(list_->GetNormalRange(2, normals.data(), 0, 4), S_OK);
    ULONG flags = 0;
    ASSERT_EQ(list_->GetKeyFlags(2, 0xFFFFFFFF, &flags), S_OK);
    ASSERT_EQ(flags & kMeshKeyNormalsStale, 0u);
    std::vector<tagVertex3d> mirrored = Pose(0);
    for (tagVertex3d& v : mirrored)
        v.y = -v.y;
    // All four vertices are written, yet through the range call, so even a complete range leaves
    // the normals alone.
    ASSERT_EQ(list_->SetVertexRange(2, mirrored.data(), 0, 4), S_OK);
    ASSERT_EQ(list_->GetKeyFlags(2, 0xFFFFFFFF, &flags), S_OK);
    EXPECT_EQ(flags & kMeshKeyNormalsStale, 0u);
    std::vector<tagVertex3d> after(4);
    ASSERT_EQ(list_->GetNormalRange(2, after.data(), 0, 4), S_OK);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(std::memcmp(&after[i], &normals[i], sizeof(tagVertex3d)), 0) << i << " " << Text(after[i]);
    // Positions set whole mark them stale.
    ASSERT_EQ(list_->SetVertices(2, mirrored.data(), nullptr, 4), S_OK);
    ASSERT_EQ(list_->GetNormalRange(2, after.data(), 0, 4), S_OK);
    EXPECT_TRUE(Same(after[0], {0, 0, -1})) << Text(after[0]);
}

TEST_F(MeshKeys, AVertexUnitSwapsARunOfAKey)
{
    StartUndo();
    Key(2, Pose(0));
    // Recorded before the write, so the unit can take the old positions. Undo and redo each
    // exchange the unit's positions with the key's.
    ASSERT_EQ(AddMeshVertexUndoUnit(list_.Get(), 2, 1, 3, L"Move Vertices", 0), S_OK);
    tagVertex3d moved[2] = {{9, 9, 9}, {8, 8, 8}};
    ASSERT_EQ(list_->SetVertexRange(2, moved, 1, 2), S_OK);
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_TRUE(Same(AtFrame(2)[1], Pose(0)[1]));
    EXPECT_TRUE(Same(AtFrame(2)[2], Pose(0)[2]));
    ASSERT_EQ(handler_->Redo(1), S_OK);
    EXPECT_TRUE(Same(AtFrame(2)[1], moved[0]));
    EXPECT_TRUE(Same(AtFrame(2)[2], moved[1]));
    // A list that is gone leaves nothing to record.
    EXPECT_EQ(AddMeshVertexUndoUnit(nullptr, 2, 0, 1, L"", 0), E_FAIL);
}

TEST_F(MeshKeys, TheOnionSkinStepsFromKeyToKey)
{
    for (LONG k : {1, 5, 9})
        Key(k, Pose(float(k)));
    const KeyNeighbours neighbours = MeshKeyNeighbours(list_.Get());
    const struct {
        // The search is strict: from 5 backwards it finds 1, and from 9 forwards nothing. From 0
        // neither direction finds a key, although frame 1 lies above it, so nextKey stays 11.
        int32_t prev, next, prevKey, nextKey;
    } cases[] = {{6, 6, 5, 9}, {5, 9, 1, 11}, {1, 10, 0, 11}, {0, 0, 0, 11}};
    for (const auto& c : cases) {
        // 0 and 11 lie just outside the ten frames and stand for no key found. The function leaves
        // them untouched in that case, so the caller has to set them before the call.
        int32_t prevKey = 0, nextKey = 11;
        neighbours(c.prev, c.next, prevKey, nextKey);
        EXPECT_EQ(prevKey, c.prevKey) << c.prev;
        EXPECT_EQ(nextKey, c.nextKey) << c.next;
    }
}

// ---- Streams ----

std::vector<BYTE> Payload(IMeshKeyList* list)
{
    // Saving is a method of the native class and not of the interface, so the list is cast back to
    // its class.
    auto* native = dynamic_cast<CMeshKeyList*>(list);
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateMemoryStream(stream.put()), S_OK);
    EXPECT_EQ(native->SaveExtraData(stream.Get()), S_OK);
    ULONGLONG size = 0;
    EXPECT_EQ(GetStreamSize(stream.Get(), &size), S_OK);
    std::vector<BYTE> bytes(static_cast<size_t>(size));
    // Writing leaves the stream position at the end; without the rewind the read would return no
    // bytes.
    EXPECT_EQ(RewindStream(stream.Get()), S_OK);
    ULONG read = 0;
    if (size)
        stream->Read(bytes.data(), ULONG(size), &read);
    return bytes;
}

HRESULT LoadPayload(IMeshKeyList* list, const std::vector<BYTE>& bytes)
{
    // Writes the bytes as they are, valid or not, and rewinds before loading. The result of the
    // load goes back to the caller, since most callers expect a failure.
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateMemoryStream(stream.put()), S_OK);
    ULONG written = 0;
    if (!bytes.empty())
        stream->Write(bytes.data(), ULONG(bytes.size()), &written);
    RewindStream(stream.Get());
    return dynamic_cast<CMeshKeyList*>(list)->LoadExtraData(stream.Get(), 0);
}

void PutI32(std::vector<BYTE>& bytes, size_t at, int32_t value)
{
    // Copying bytes works at any offset, aligned or not. The vector does not grow, so the four
    // bytes must already exist at that place.
    std::memcpy(&bytes[at], &value, 4);
}

TEST_F(MeshKeys, KeysRoundTripThroughAnObjectStream)
{
    Key(3, Pose(1));
    Key(7, Pose(2));
    // A flag on one key alone shows that flags are stored per key.
    ASSERT_EQ(list_->SetKeyFlags(7, 0x10, 0x10), S_OK);
    const std::vector<BYTE> before = Payload(list_.Get());

    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(stream.put()), S_OK);
    ComPtr<IUserObject> listObject;
    ASSERT_EQ(list_.As(&listObject), S_OK);
    // This goes through the whole object stream and not just the list's own payload, so the list
    // is recreated as a new child of the mesh.
    ASSERT_EQ(listObject->CopyToStream(stream.Get(), 1), S_OK);
    ASSERT_EQ(RewindStream(stream.Get()), S_OK);
    ComPtr<IUserObject> copy;
    ASSERT_EQ(MeshObject(mesh_.Get())->CreateChildFromStream(L"", stream.Get(), nullptr, copy.put()), S_OK);
    ComPtr<IMeshKeyList> copied;
    ASSERT_EQ(copy.As(&copied), S_OK);
    // Equal payload bytes cover frames, links, flags and positions at once.
    EXPECT_EQ(Payload(copied.Get()), before);
    LONG frames = 0;
    ASSERT_EQ(copied->GetNumFrames(&frames), S_OK);
    EXPECT_EQ(frames, 10);
    ULONG flags = 0;
    ASSERT_EQ(copied->GetKeyFlags(7, 0xFFFFFFFF, &flags), S_OK);
    EXPECT_EQ(flags, 0x10u);
}

TEST_F(MeshKeys, DamagedPayloadsAreRefusedAndTheListKeepsItsKeys)
{
    Key(3, Pose(1));
    Key(7, Pose(2));
    const std::vector<BYTE> good = Payload(list_.Get());
    // Header 12 bytes; the first key's flags, frame and next follow.
    constexpr size_t kFirstKey = 12;
    // A patch overwrites one 32-bit field of the good payload. The offsets follow the layout:
    // frame count at 0, first key at 4, last key at 8, then for the key at 12 its flags, frame,
    // next frame and vertex count, four bytes each.
    struct Patch {
        const char* what;
        size_t at;
        int32_t value;
    };
    // The good payload has ten frames and keys at 3 and 7. So 11 is the first frame outside, and a
    // next frame of -1 ends the chain at 3 while the header still names 7. A count of 4000 is
    // plausible for a mesh, but the bytes for it are not there.
    const Patch patches[] = {
        {"frame count beyond any animation", 0, (1 << 20) + 1},
        {"negative frame count", 0, -5},
        {"first key outside the frames", 4, 11},
        {"first key without a last key", 8, -1},
        {"key at another frame than announced", kFirstKey + 4, 4},
        {"next key below the key", kFirstKey + 8, 2},
        {"next key beyond the frames", kFirstKey + 8, 40},
        {"chain ending before the last key", kFirstKey + 8, -1},
        {"negative vertex count", kFirstKey + 12, -1},
        {"vertex count beyond a mesh", kFirstKey + 12, 70000},
        {"vertex count beyond the bytes", kFirstKey + 12, 4000},
    };
    // The target differs from the payload in frame count, key frame and pose, so a load that
    // changed anything before failing would show in its saved bytes.
    ComPtr<CStandInAnimation> run;
    run.Attach(new CStandInAnimation(4));
    ComPtr<IMeshKeyList> target;
    ASSERT_EQ(animation_->CreateMeshKeyList(run->AsAnimation(), target.put()), S_OK);
    std::vector<tagVertex3d> pose = Pose(9);
    ASSERT_EQ(target->CreateFrame(2, pose.data(), 4, nullptr), S_OK);
    const std::vector<BYTE> kept = Payload(target.Get());
    for (const Patch& p : patches) {
        // A fresh copy for each patch, so that just one field is wrong at a time.
        std::vector<BYTE> bad = good;
        PutI32(bad, p.at, p.value);
        EXPECT_EQ(LoadPayload(target.Get(), bad), E_FAIL) << p.what;
        EXPECT_EQ(Payload(target.Get()), kept) << p.what;
    }
    // Tries each possible length from empty to one byte short, so no place in the payload may be
    // mistaken for a valid end.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<BYTE> shortened(good.begin(), good.begin() + ptrdiff_t(cut));
        ASSERT_EQ(LoadPayload(target.Get(), shortened), E_FAIL) << cut;
    }
    EXPECT_EQ(Payload(target.Get()), kept);
    // After all the refusals the target must still be able to load. The good payload then replaces
    // its four frames and its key completely, as the equal bytes show.
    EXPECT_EQ(LoadPayload(target.Get(), good), S_OK);
    EXPECT_EQ(Payload(target.Get()), good);
}

// ---- Undoing edits that add vertices ----

// Selects the vertices and faces whose indices are given.
void Select(IMesh* mesh, std::initializer_list<int> vertices, std::initializer_list<int> faces)
{
    // The lock lasts until the function returns, so the edit that follows runs without it. Setting
    // the bit with an or keeps the other flag bits.
    CMeshLock lock(mesh);
    for (int v : vertices)
        lock.vertices[v].flags |= 1;
    for (int f : faces)
        lock.faces[f].flags |= 1;
}

LONG VertexCountOf(IMesh* mesh)
{
    // Starts at -1 so that a failed call cannot look like an empty mesh.
    LONG count = -1;
    mesh->GetVertexCount(&count);
    return count;
}

// Every key of the list, exactly: frame, flags, vertex count and positions.
// Normals and the bit that marks them stale are left out: a key computes them
// from the mesh's normal table, which the host rebuilds when an undo asks it to.
std::vector<std::vector<double>> KeyValues(IMeshKeyList* list)
{
    std::vector<std::vector<double>> keys;
    LONG frame = -1;
    for (list->GetFirstFrame(&frame); frame >= 0; list->GetNextFrame(frame, &frame)) {
        ComPtr<IMeshKey> key;
        ULONG flags = 0;
        LONG count = 0;
        EXPECT_EQ(list->GetKeyValue(frame, key.put()), S_OK);
        EXPECT_EQ(list->GetKeyFlags(frame, ~ULONG(kMeshKeyNormalsStale), &flags), S_OK);
        EXPECT_EQ(key->GetNumVertices(&count), S_OK);
        // Doubles hold the frame, flags, count and float positions without rounding, so comparing
        // two results is exact. The count stands at index 2, where the fitting check of the undo
        // test reads it.
        std::vector<double> values = {double(frame), double(flags), double(count)};
        std::vector<tagVertex3d> pose(static_cast<size_t>(count));
        if (count > 0) {
            EXPECT_EQ(key->GetVertexRange(pose.data(), 0, count), S_OK);
        }
        for (const tagVertex3d& v : pose)
            values.insert(values.end(), {v.x, v.y, v.z});
        keys.push_back(std::move(values));
    }
    return keys;
}

// An edit recorded as editors record it (a whole copy of the mesh, the edit,
// the change announcement, which fits the keys to the grown mesh) is one
// step: undo gives back the mesh and every key as they were, and nothing
// that reads or fits the keys afterwards records a step that would drop the
// redo; redo brings back both.
TEST_F(MeshKeys, UndoingAnEditThatAddsVerticesGivesBackTheKeysAndKeepsTheRedo)
{
    const struct {
        const char* what;
        // Each edit returns its result so that the loop can check it, and each must leave the mesh
        // with more than four vertices.
        std::function<HRESULT(IMesh*)> edit;
    } edits[] = {
        {"add a vertex",
         [](IMesh* mesh) {
             tagVornVertex v = Vertex(4, 5, 6);
             LONG index = -1;
             return mesh->AddVertex(&v, &index);
         }},
        {"replace with more vertices",
         [](IMesh* mesh) {
             std::vector<tagVornVertex> v = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0),
                                             Vertex(1, 1, 0), Vertex(2, 2, 0), Vertex(3, 2, 0)};
             std::vector<tagVornTriangle> f = {Face(0, 2, 1), Face(1, 2, 3), Face(3, 4, 5)};
             return mesh->SetData(v.data(), LONG(v.size()), f.data(), LONG(f.size()), 0);
         }},
        {"raise the vertex count",
         [](IMesh* mesh) {
             // Room for seven vertices is made first, then the count is raised to it.
             const HRESULT hr = mesh->ReallocData(7, 0, TRUE);
             return FAILED(hr) ? hr : mesh->SetVertexCount(7);
         }},
        {"paste faces",
         [](IMesh* mesh) {
             ComPtr<IMesh> pasted = NewMesh();
             std::vector<tagVornVertex> v = {Vertex(5, 0, 0), Vertex(6, 0, 0), Vertex(5, 1, 0)};
             tagVornTriangle f = Face(0, 2, 1);
             const HRESULT hr = pasted->SetData(v.data(), 3, &f, 1, 0);
             return FAILED(hr) ? hr : mesh->AppendMesh(pasted.Get(), 0);
         }},
        {"duplicate a face",
         [](IMesh* mesh) {
             Select(mesh, {}, {0});
             return mesh->DuplicateSelection(nullptr, nullptr, TRUE, selSingle);
         }},
        {"split an edge",
         [](IMesh* mesh) {
             // Vertices 1 and 2 are the ends of the diagonal that both faces share, so the split
             // affects both triangles.
             Select(mesh, {1, 2}, {});
             return mesh->VertexSplitEdge();
         }},
        {"subdivide in three", [](IMesh* mesh) { return mesh->FaceSubdivide3(TRUE); }},
        {"subdivide in four", [](IMesh* mesh) { return mesh->FaceSubdivide4(TRUE); }},
        {"a cube in place of the mesh", [](IMesh* mesh) { return mesh->CreateCube(1, 1, 1, TRUE); }},
        {"a sphere in place of the mesh", [](IMesh* mesh) { return mesh->CreateSphere(1, 8, 4); }},
    };
    StartUndo();
    // A second animation's list: every list of the mesh follows the edit.
    ComPtr<CStandInAnimation> run;
    // Twenty frames allow the key at 11 below, a frame the first list does not have, so the lists
    // cannot be confused.
    run.Attach(new CStandInAnimation(20));
    ComPtr<IMeshKeyList> runList;
    ASSERT_EQ(animation_->CreateMeshKeyList(run->AsAnimation(), runList.put()), S_OK);
    // These are bare pointers; list_ and runList hold the references that keep the lists alive
    // through the loop.
    IMeshKeyList* const lists[] = {list_.Get(), runList.Get()};
    for (const auto& e : edits) {
        // Starts each edit from the same four vertices, since the round before ended with the
        // redone edit still in the mesh.
        Fill(mesh_.Get(), {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(1, 1, 0)},
             {Face(0, 2, 1), Face(1, 2, 3)});
        for (IMeshKeyList* list : lists)
            ASSERT_EQ(list->RemoveAllFrames(), S_OK);
        Key(2, Pose(5));
        Key(6, Pose(7));
        std::vector<tagVertex3d> pose = Pose(-3);
        ASSERT_EQ(runList->CreateFrame(11, pose.data(), 4, nullptr), S_OK);
        ASSERT_EQ(list_->SetKeyFlags(6, 0x10, 0x10), S_OK);
        // Drops the steps recorded while setting up, so the undo below can reach just the edit.
        handler_->Clear();
        const MeshRecords meshBefore = RecordsOf(mesh_.Get());
        const std::vector<std::vector<double>> keysBefore[] = {KeyValues(list_.Get()), KeyValues(runList.Get())};

        // The copy of the mesh must be taken before the edit; afterwards it would already hold the
        // new vertices.
        ASSERT_EQ(mesh_->CreateMeshUndoUnit(5, L"Edit"), S_OK) << e.what;
        ASSERT_EQ(e.edit(mesh_.Get()), S_OK) << e.what;
        ASSERT_EQ(mesh_->FireChangeEvent(), S_OK) << e.what;
        const LONG grown = VertexCountOf(mesh_.Get());
        // If the edit added no vertex the keys would need no fitting and the rest of the round
        // would prove nothing.
        ASSERT_GT(grown, 4) << e.what;
        const MeshRecords meshAfter = RecordsOf(mesh_.Get());
        std::vector<std::vector<double>> keysAfter[2];
        // The state after the edit is kept for comparison with the redo. Each key must already
        // have the mesh's new count, in both lists.
        for (size_t l = 0; l < 2; ++l) {
            keysAfter[l] = KeyValues(lists[l]);
            for (const std::vector<double>& key : keysAfter[l])
                EXPECT_EQ(key[2], grown) << e.what << ": fitted, list " << l << ", frame " << key[0];
        }

        ASSERT_EQ(handler_->Undo(1), S_OK) << e.what;
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == meshBefore) << e.what << ": undo";
        for (size_t l = 0; l < 2; ++l)
            EXPECT_EQ(KeyValues(lists[l]), keysBefore[l]) << e.what << ": undo, list " << l;
        // The next change announcement and the next read of normals fit
        // the keys again: they find nothing to cut and record nothing.
        ASSERT_EQ(mesh_->FireChangeEvent(), S_OK);
        // Asks both lists for their normal count, since that read may fit the keys too.
        for (IMeshKeyList* list : lists) {
            LONG normals = 0;
            EXPECT_EQ(list->GetNumNormals(&normals), S_OK);
        }
        // Recording a new step would have dropped the redo, so finding its description is the
        // proof that nothing was recorded. The string belongs to the caller, who frees it.
        BSTR redo = nullptr;
        ASSERT_EQ(handler_->GetLastRedoDescription(&redo), S_OK);
        EXPECT_STREQ(redo, L"Edit") << e.what << ": the redo is still there";
        SysFreeString(redo);

        // The redo must restore the fitted keys along with the mesh, including the positions of
        // the added vertices, and not just their count.
        ASSERT_EQ(handler_->Redo(1), S_OK) << e.what;
        EXPECT_TRUE(RecordsOf(mesh_.Get()) == meshAfter) << e.what << ": redo";
        for (size_t l = 0; l < 2; ++l)
            EXPECT_EQ(KeyValues(lists[l]), keysAfter[l]) << e.what << ": redo, list " << l;
    }
    runList = nullptr;
}

} // namespace
} // namespace kinovane::testing
