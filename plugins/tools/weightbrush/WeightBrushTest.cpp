// The weight brush as the host gets it: from WeightBrush.dll in "Plugins",
// painting the character's default mesh through a view whose picking answers
// what each case says.
#include "CommandHost.h"
#include "CreateFromDll.h"
#include "HitTestStandIn.h"
#include "TestBstr.h"
#include "ThreadDialog.h"
#include "VisualPlugin.h"
#include "WeightBrush_h.h"
#include "WindowCapture.h"
#include "com/EnumSnapshot.h"
#include "mesh/MeshLock.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

constexpr char kBrushText[] = "{6271FDC9-F631-4d44-8FB3-F28D6E52BC00}";

using CreateByNameProc = HRESULT(STDAPICALLTYPE*)(const char*, IVisualPlugin**);

// The static local loads the library on the first call and keeps the result, even a null one, for
// the rest of the process. It is not freed between tests, so the factory address and the code
// behind live tools stay valid.
HMODULE Library()
{
    static const HMODULE module = LoadLibraryW((ProgramFolder() + L"Plugins\\WeightBrush.dll").c_str());
    return module;
}

// A view whose vertex picking answers the indices the test sets.
class CPaintingView final : public CHitTestViewOf<> {
public:
    STDMETHODIMP Redraw(LONG all) noexcept override
    {
        redraws.push_back(all);
        return S_OK;
    }
    // The point is ignored: reach alone decides the answer, and an empty reach gives an enumerator
    // with nothing in it. Tolerance and flags are kept so that a test can check that the brush's
    // settings arrive in the pick.
    STDMETHODIMP HitTestVertex(SHORT, float, float, float tolerance, ULONG flags, IEnumIndex** out) noexcept override
    {
        askedTolerance = tolerance;
        askedFlags = flags;
        return CEnumSnapshot<IEnumIndex, LONG>::Create(reach.data(), reach.size(), nullptr, out);
    }
    std::vector<LONG> reach;
    std::vector<LONG> redraws;
    float askedTolerance = 0;
    ULONG askedFlags = 0;
};

// Four bones but three weights: the vertex stores no fourth weight, and the last slot's share is
// what the three leave of one. With 0.3, 0.3 and 0 stored, slot 3 carries 0.4. Bone 0 stands for
// an empty slot.
tagVornVertex Influenced(std::array<BYTE, 4> bones, std::array<float, 3> blends)
{
    tagVornVertex v = Vertex(0, 0, 0);
    for (int i = 0; i < 4; ++i)
        v.matrixIndex[i] = bones[size_t(i)];
    v.blend0 = blends[0], v.blend1 = blends[1], v.blend2 = blends[2];
    return v;
}

// Gives each test a fresh, started brush on its own host, view and skeleton. When an assertion in
// SetUp fails, the test body is skipped but TearDown still runs, so it has to cope with a tool
// that was never made.
class WeightBrush : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        ASSERT_TRUE(Library()) << "WeightBrush.dll in Plugins";
        const auto create = reinterpret_cast<CreateByNameProc>(
            reinterpret_cast<void*>(GetProcAddress(Library(), "CreateVisualPluginByName")));
        ASSERT_TRUE(create);
        ASSERT_EQ(create(kBrushText, tool_.put()), S_OK);
        ASSERT_EQ(tool_.As(&brush_), S_OK);
        picking_.Attach(new CPaintingView());
        ASSERT_EQ(tool_->Startup(host_.Get(), picking_.Get()), S_OK);
        // These are the bones the cases select. bones_ is indexed by bone id, so ids have to stay
        // below 16, and entries for other ids stay null.
        for (int id : {5, 6, 7, 9}) {
            Bstr name((L"Bone" + std::to_wstring(id)).c_str());
            ComPtr<IBone> bone;
            ASSERT_EQ(skeleton_->CreateBone(name.b, BYTE(id), nullptr, bone.put()), S_OK);
            bones_[id] = bone;
        }
    }
    void TearDown() override
    {
        // The tool is shut down while the host and view it was started with still exist. brush_
        // and tool_ are two interfaces of one object, so both must be let go before it can be
        // destroyed.
        if (tool_)
            tool_->Shutdown();
        brush_ = nullptr;
        tool_ = nullptr;
        for (ComPtr<IBone>& bone : bones_)
            bone = nullptr;
        host_->selectedBone = nullptr;
        CommandFixture::TearDown();
    }

    // One stroke: a press and a drag step over each reach, then the release.
    void Stroke(const std::vector<std::vector<LONG>>& reaches)
    {
        // The first reach goes with the press and each later one with a drag step, so two passes
        // over a vertex need the same reach twice. An empty outer list would send a release with
        // no press before it.
        for (size_t i = 0; i < reaches.size(); ++i) {
            picking_->reach = reaches[i];
            if (i == 0)
                EXPECT_EQ(tool_->SetStartPoint(1, 3, 0, 10, 10), S_OK);
            else
                EXPECT_EQ(tool_->SetCurPoint(1, 3, 0, 10, 10), S_OK);
        }
        EXPECT_EQ(tool_->SetLastPoint(1, 3, 0), S_OK);
    }
    // Returns a copy, because the lock's pointer is good only while the lock lives. The vector is
    // built before the lock is let go at the end of the function.
    std::vector<tagVornVertex> Vertices(IMesh* mesh)
    {
        CMeshLock lock(mesh);
        return std::vector<tagVornVertex>(lock.vertices, lock.vertices + lock.vertexCount);
    }

    ComPtr<IVisualPlugin> tool_;
    ComPtr<IPaintVertexWeights> brush_;
    ComPtr<CPaintingView> picking_;
    ComPtr<IBone> bones_[16];
};

TEST_F(WeightBrush, ChannelAndWeightAreClamped)
{
    struct Case {
        long channel;
        long channelStored;
        float weight;
        float weightStored;
    };
    // Channels are held to 0 to 4 and weights to 0 to 1, so -3 becomes 0 and 9 becomes 4. NaN
    // compares false with both bounds and so needs a case of its own: it has to come out as 1.
    const Case cases[] = {{-3, 0, -0.5f, 0}, {9, 4, 2, 1}, {2, 2, 0.25f, 0.25f}, {4, 4, std::nanf(""), 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(brush_->put_Channel(c.channel), S_OK);
        EXPECT_EQ(brush_->put_Weight(c.weight), S_OK);
        long channel = -1;
        float weight = -1;
        EXPECT_EQ(brush_->get_Channel(&channel), S_OK);
        EXPECT_EQ(brush_->get_Weight(&weight), S_OK);
        EXPECT_EQ(channel, c.channelStored) << c.channel;
        EXPECT_EQ(weight, c.weightStored) << c.weight;
    }
}

struct PaintCase {
    const char* what;
    tagVornVertex before;
    // Counted from zero: 0 to 3 name a fixed slot and 4 is <any>. The case texts count from one,
    // so "channel 4" there is 3 here.
    long channel;
    short assignment; // 0 bone + weight, 1 bone, 2 weight
    short validation; // 0 adjust, 1 clip, 2 none
    float weight;
    int bone; // the selected bone, 0 for none
    int passes;
    std::array<BYTE, 4> bones;
    std::array<float, 3> blends;
    // Also true where the vertex ends as it began, as with Assign Weight on an empty slot. Only
    // the full vertex that has no room for a fifth bone expects no step.
    bool step = true; // the stroke is kept as an undo step
};

// Adjusting scales the other weights by (1 - new) / (1 - old) once the total would pass one:
// painting 0.8 over 0.5 gives 0.2 / 0.5 = 0.4, so the other 0.5 becomes 0.2. Painting 0.3 totals
// 0.8 and scales nothing. A slot that held 1 would divide by zero, so there the others stay.
// Clipping lowers the painted weight instead: 0.5 beside 0.7 is cut to 0.3.
const PaintCase kPaintCases[] = {
    {"<any> with the bone it has: slot 0 keeps it, its weight rewritten",
     Influenced({7, 0, 0, 0}, {1, 0, 0}),
     4,
     0,
     2,
     0.6f,
     7,
     1,
     {7, 0, 0, 0},
     {0.6f, 0, 0}},
    {"<any> with a new bone: the first empty slot",
     Influenced({7, 0, 0, 0}, {1, 0, 0}),
     4,
     0,
     2,
     0.6f,
     9,
     1,
     {7, 9, 0, 0},
     {1, 0.6f, 0}},
    {"<any> with a fifth bone: left alone",
     Influenced({1, 2, 3, 4}, {0.1f, 0.2f, 0.3f}),
     4,
     0,
     0,
     0.6f,
     9,
     1,
     {1, 2, 3, 4},
     {0.1f, 0.2f, 0.3f},
     false},
    {"a fixed channel passed twice with Clip Value",
     Influenced({7, 5, 0, 0}, {0.7f, 0.3f, 0}),
     1,
     0,
     1,
     0.5f,
     5,
     2,
     {7, 5, 0, 0},
     {0.7f, 0.3f, 0}},
    {"a fixed channel passed twice with None",
     Influenced({7, 5, 0, 0}, {0.7f, 0.3f, 0}),
     0,
     2,
     2,
     0.4f,
     0,
     2,
     {7, 5, 0, 0},
     {0.4f, 0.3f, 0}},
    {"Adjust Other Weights with 0.8",
     Influenced({7, 5, 0, 0}, {0.5f, 0.5f, 0}),
     0,
     0,
     0,
     0.8f,
     7,
     1,
     {7, 5, 0, 0},
     {0.8f, 0.2f, 0}},
    {"Adjust Other Weights with 0.3 (total not above 1)",
     Influenced({7, 5, 0, 0}, {0.5f, 0.5f, 0}),
     0,
     0,
     0,
     0.3f,
     7,
     1,
     {7, 5, 0, 0},
     {0.3f, 0.5f, 0}},
    {"Adjust Other Weights when the slot carried all",
     Influenced({7, 5, 0, 0}, {1, 0.5f, 0}),
     0,
     2,
     0,
     0.8f,
     0,
     1,
     {7, 5, 0, 0},
     {0.8f, 0.5f, 0}},
    {"Clip Value keeps the total at 1",
     Influenced({7, 5, 0, 0}, {0.7f, 0.2f, 0}),
     1,
     2,
     1,
     0.5f,
     0,
     1,
     {7, 5, 0, 0},
     {0.7f, 0.3f, 0}},
    {"channel 4 stores no weight; adjusting gives slot 3 the painted share",
     Influenced({7, 5, 0, 0}, {0.5f, 0.5f, 0}),
     3,
     0,
     0,
     0.4f,
     6,
     1,
     {7, 5, 0, 6},
     {0.3f, 0.3f, 0}},
    {"Assign Weight on an empty slot changes nothing",
     Influenced({7, 0, 0, 0}, {1, 0, 0}),
     2,
     2,
     2,
     0.5f,
     7,
     1,
     {7, 0, 0, 0},
     {1, 0, 0}},
    {"channel 3 with Clip Value writes the third stored weight",
     Influenced({7, 5, 6, 0}, {0.5f, 0.3f, 0.2f}),
     2,
     2,
     1,
     0.1f,
     0,
     1,
     {7, 5, 6, 0},
     {0.5f, 0.3f, 0.1f}},
    {"a rule out of range checks nothing, as None",
     Influenced({7, 5, 0, 0}, {0.5f, 0.5f, 0}),
     0,
     2,
     7,
     0.9f,
     0,
     1,
     {7, 5, 0, 0},
     {0.9f, 0.5f, 0}},
    {"no selected bone clears the slot",
     Influenced({7, 5, 0, 0}, {0.5f, 0.5f, 0}),
     1,
     1,
     2,
     0.5f,
     0,
     1,
     {7, 0, 0, 0},
     {0.5f, 0.5f, 0}},
};

TEST_F(WeightBrush, PaintsEachCaseAsOneUndoStep)
{
    for (const PaintCase& c : kPaintCases) {
        SCOPED_TRACE(c.what);
        // Refilled for each case, so no case sees the paint of the one before. The second vertex
        // lies outside the reach.
        Fill(mesh_.Get(), {c.before, Vertex(5, 5, 5)}, {});
        host_->selectedBone = c.bone ? bones_[c.bone] : nullptr;
        // The brush keeps its settings from one case to the next, so all four are set each time.
        brush_->put_Channel(c.channel);
        brush_->put_Assignment(c.assignment);
        brush_->put_Validation(c.validation);
        brush_->put_Weight(c.weight);
        handler_->Clear();
        Stroke(std::vector<std::vector<LONG>>(size_t(c.passes), std::vector<LONG>{0}));
        const tagVornVertex after = Vertices(mesh_.Get())[0];
        EXPECT_EQ((std::array<BYTE, 4>{after.matrixIndex[0], after.matrixIndex[1], after.matrixIndex[2],
                                       after.matrixIndex[3]}),
                  c.bones);
        EXPECT_NEAR(after.blend0, c.blends[0], 1e-6f);
        EXPECT_NEAR(after.blend1, c.blends[1], 1e-6f);
        EXPECT_NEAR(after.blend2, c.blends[2], 1e-6f);
        EXPECT_EQ(LastUndo(), c.step ? L"Paint Vertex Assignments" : L"");
        EXPECT_EQ(UndoSteps(), c.step ? 1 : 0);
    }
}

TEST_F(WeightBrush, AStrokeWritesOnlyTheDefaultMeshAndItsOwnIndices)
{
    Fill(mesh_.Get(), {Influenced({0, 0, 0, 0}, {0, 0, 0}), Influenced({0, 0, 0, 0}, {0, 0, 0})}, {});
    ComPtr<IMesh> other;
    Bstr otherName(L"Other");
    ASSERT_EQ(model_->CreateMesh(otherName.b, other.put()), S_OK);
    // The other mesh has three vertices and the default mesh two. Index 2 is therefore valid only
    // in the selected mesh, and would leave a mark there if the brush painted that one.
    Fill(
        other.Get(),
        {Influenced({0, 0, 0, 0}, {0, 0, 0}), Influenced({0, 0, 0, 0}, {0, 0, 0}), Influenced({0, 0, 0, 0}, {0, 0, 0})},
        {});
    host_->selectedMesh = other;
    host_->selectedBone = bones_[6];
    brush_->put_Channel(4);
    brush_->put_Assignment(0);
    brush_->put_Weight(0.5f);
    brush_->put_Tolerance(7);
    brush_->put_BackFaces(VARIANT_TRUE);
    handler_->Clear();
    // Mixes a good index with one past the end of the default mesh, one far out of range and a
    // negative one. The bad ones must be passed over without ending the stroke.
    Stroke({{1, 2, 99, -1}, {1}});
    EXPECT_EQ(picking_->askedTolerance, 7.0f);
    EXPECT_EQ(picking_->askedFlags, 1u) << "back faces asked for";
    const std::vector<tagVornVertex> painted = Vertices(mesh_.Get());
    EXPECT_EQ(painted[0].matrixIndex[0], 0);
    EXPECT_EQ(painted[1].matrixIndex[0], 6);
    EXPECT_EQ(painted[1].blend0, 0.5f);
    for (const tagVornVertex& v : Vertices(other.Get()))
        EXPECT_EQ(v.matrixIndex[0], 0) << "the selected mesh is not the one the view picked in";
    EXPECT_EQ(picking_->redraws.back(), 1) << "all panes after the stroke";
    host_->selectedMesh = nullptr;

    // A stroke that reaches nothing leaves no undo step.
    handler_->Clear();
    Stroke({{}, {}});
    EXPECT_TRUE(LastUndo().empty());
}

TEST_F(WeightBrush, AStrokePaintsEveryVertexOfAReachLargerThanOneBatch)
{
    // The picked indices are read in batches; a reach of 600 spans three,
    // the last one short.
    constexpr LONG kCount = 600;
    Fill(mesh_.Get(), std::vector<tagVornVertex>(size_t(kCount), Influenced({0, 0, 0, 0}, {0, 0, 0})), {});
    host_->selectedBone = bones_[7];
    brush_->put_Channel(1);
    // Slot 0 is empty too, so bone 7 arriving in slot 1 shows that a fixed channel does not look
    // for the first free slot.
    brush_->put_Assignment(0);
    brush_->put_Weight(0.5f);
    std::vector<LONG> everyVertex(static_cast<size_t>(kCount));
    for (LONG i = 0; i < kCount; ++i)
        everyVertex[size_t(i)] = i;
    handler_->Clear();
    Stroke({everyVertex});
    const std::vector<tagVornVertex> painted = Vertices(mesh_.Get());
    ASSERT_EQ(painted.size(), size_t(kCount));
    for (LONG i = 0; i < kCount; ++i) {
        EXPECT_EQ(painted[size_t(i)].matrixIndex[1], 7) << i;
        EXPECT_EQ(painted[size_t(i)].blend1, 0.5f) << i;
    }
    EXPECT_EQ(UndoSteps(), 1);
}

TEST_F(WeightBrush, AChannelChosenDuringAStrokePaintsFromTheNextStep)
{
    // The press paints channel 2; <any> chosen before the drag step puts the
    // bone in the first free slot of the vertex reached then.
    Fill(mesh_.Get(), {Influenced({7, 0, 0, 0}, {1, 0, 0}), Influenced({7, 0, 0, 0}, {1, 0, 0})}, {});
    host_->selectedBone = bones_[9];
    brush_->put_Channel(1);
    brush_->put_Assignment(0);
    brush_->put_Validation(2);
    brush_->put_Weight(0.25f);
    handler_->Clear();
    // Sent by hand instead of through Stroke, because the channel has to change between the press
    // and the drag step.
    picking_->reach = {0};
    EXPECT_EQ(tool_->SetStartPoint(1, 3, 0, 10, 10), S_OK);
    brush_->put_Channel(4);
    picking_->reach = {1};
    EXPECT_EQ(tool_->SetCurPoint(1, 3, 0, 10, 10), S_OK);
    EXPECT_EQ(tool_->SetLastPoint(1, 3, 0), S_OK);
    const std::vector<tagVornVertex> painted = Vertices(mesh_.Get());
    EXPECT_EQ(painted[0].matrixIndex[1], 9);
    EXPECT_EQ(painted[0].blend1, 0.25f);
    EXPECT_EQ(painted[1].matrixIndex[1], 9) << "the first free slot";
    EXPECT_EQ(painted[1].blend1, 0.25f);
    // Changing the channel midway does not split the stroke into two steps.
    EXPECT_EQ(UndoSteps(), 1);
}

TEST_F(WeightBrush, AnyChannelWithAssignWeightIsRefusedAtThePress)
{
    Fill(mesh_.Get(), {Influenced({7, 0, 0, 0}, {1, 0, 0})}, {});
    CRecordingWindow owner;
    host_->window = owner.Handle();
    host_->selectedBone = bones_[7];
    brush_->put_Channel(4);
    brush_->put_Assignment(2);
    // Differs from the stored weight of 1, so any paint that slipped through would show in blend0.
    brush_->put_Weight(0.2f);
    handler_->Clear();
    picking_->reach = {0};
    std::wstring said;
    // The press does not return while its message box is open, so the step given here runs
    // meanwhile: it notes the caption and posts OK to close the box.
    EXPECT_EQ(RunDialogSteps(owner, [&] { tool_->SetStartPoint(1, 3, 0, 1, 1); }, {[&](HWND box) {
                                 wchar_t caption[64] = {};
                                 GetWindowTextW(box, caption, 64);
                                 said = caption;
                                 PostMessageW(box, WM_COMMAND, IDOK, 0);
                             }}),
              1u);
    EXPECT_EQ(said, L"Paint Vertex Assignments");
    // The host still sends the rest of the gesture after a refused press; both calls must succeed
    // and paint nothing.
    EXPECT_EQ(tool_->SetCurPoint(1, 3, 0, 2, 2), S_OK);
    EXPECT_EQ(tool_->SetLastPoint(1, 3, 0), S_OK);
    EXPECT_EQ(Vertices(mesh_.Get())[0].blend0, 1.0f) << "nothing painted";
    EXPECT_TRUE(LastUndo().empty());
    // The owner window is a local of this test, so the host must not keep its handle afterwards.
    host_->window = nullptr;
}

} // namespace
} // namespace kinovane::testing
