#include <gtest/gtest.h>

#include "CommandHost.h"
#include "FaceTool.h"
#include "ModelTree.h"
#include "OleValues.h"
#include "mesh/MeshLock.h"

#include <array>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using tools::CFaceTool;

// The front pane at ten pixels a unit about pixel (100, 100), its camera on
// +Z looking down; vertices with a negative z are behind it.
class CFaceView final : public CViewBaseOf<> {
public:
    STDMETHODIMP get_Time(ULONG* time) noexcept override
    {
        *time = 0;
        return S_OK;
    }
    STDMETHODIMP BeginTransform(SHORT, IMesh* mesh, tagMatrix*, ISkeleton*, ULONG, IAnimation*) noexcept override
    {
        mesh_ = mesh;
        return S_OK;
    }
    STDMETHODIMP TransformVertices(IMesh*, tagVertexScreen* screen, LONG first, LONG count,
                                   LONG* done) noexcept override
    {
        CMeshLock lock(mesh_);
        *done = 0;
        for (LONG i = 0; i < count && first + i < lock.vertexCount; ++i, ++*done) {
            const tagVornVertex& v = lock.vertices[first + i];
            screen[i] = {100 + 10 * v.x, 100 - 10 * v.y, 0.5f, v.z < 0 ? -1.0f : 1.0f};
        }
        return S_OK;
    }
    STDMETHODIMP EndTransform() noexcept override
    {
        mesh_ = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetViewMatrix(SHORT, SHORT, tagMatrix* m) noexcept override
    {
        // Up Z, looking down it; the 3D view takes the place, a front pane
        // the direction.
        CMat4 camera;
        camera.SetDirectionRoll({0, 0, -1}, 0);
        camera.m[14] = cameraZ;
        *m = camera;
        return S_OK;
    }
    STDMETHODIMP Redraw(LONG) noexcept override { return S_OK; }

    float cameraZ = 10;

private:
    IMesh* mesh_ = nullptr;
};

// Four vertices of a square (0 at the origin, 1 right, 2 up, 3 up right)
// and, when asked, a face already made of them.
class FaceTool : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        faceView_.Attach(new CFaceView());
        host_->view = ComPtr<ICharacterView>(faceView_.Get());
        host_->selectedMesh = mesh_;
        tool_.Attach(new CFaceTool());
        ASSERT_EQ(tool_->Connect(host_.Get()), S_OK) << "the stand-in host records the listeners";
        tool_->SetBackfaceQuestion([this](HWND) {
            ++questions_;
            return answer_;
        });
    }
    void TearDown() override
    {
        tool_->Disconnect();
        tool_ = nullptr;
        CommandFixture::TearDown();
    }
    void Square(std::vector<tagVornTriangle> faces)
    {
        Fill(mesh_.Get(), {Vertex(0, 0, 0), Vertex(2, 0, 0), Vertex(0, 2, 0), Vertex(2, 2, 0)}, faces);
        handler_->Clear();
    }
    // The pixel of a vertex of the square.
    static POINT At(int vertex) { return {100 + 20 * (vertex & 1), 100 - 20 * (vertex >> 1)}; }
    void Click(POINT p, bool backfaces = false, SHORT view = 4)
    {
        tool_->Pick(0, view, float(p.x), float(p.y), 10, backfaces);
    }
    std::vector<std::array<ULONG, 3>> Faces()
    {
        std::vector<std::array<ULONG, 3>> faces;
        CMeshLock lock(mesh_.Get());
        for (LONG f = 0; f < lock.faceCount; ++f)
            faces.push_back({lock.faces[f].index[0], lock.faces[f].index[1], lock.faces[f].index[2]});
        return faces;
    }

    ComPtr<CFaceView> faceView_;
    ComPtr<CFaceTool> tool_;
    int questions_ = 0;
    bool answer_ = false;
};

// Clicks pick the nearest vertex within the tolerance once each; three
// distinct vertices make one face, wound to face the pane's camera.
TEST_F(FaceTool, ThreeDistinctVerticesMakeOneFaceTowardsTheViewer)
{
    Square({});
    struct Row {
        const char* what;
        std::vector<POINT> clicks;
        LONG picked;
        size_t faces;
    };
    const std::vector<Row> rows = {
        {"the same vertex twice", {At(0), At(0), {At(1).x + 3, At(1).y}}, 2, 0},
        {"a click far from every vertex", {At(0), {160, 160}}, 1, 0},
        {"three vertices", {At(0), At(1), {At(2).x + 2, At(2).y - 2}}, 0, 1},
    };
    for (const Row& row : rows) {
        Square({});
        tool_->Reset();
        for (POINT p : row.clicks)
            Click(p);
        EXPECT_EQ(tool_->PickedCount(), row.picked) << row.what;
        EXPECT_EQ(Faces().size(), row.faces) << row.what;
    }
    // Counter-clockwise on screen, its normal towards the camera on +Z.
    ASSERT_EQ(Faces().size(), 1u);
    EXPECT_TRUE(tools::FaceExists(mesh_.Get(), {0, 2, 1}));
}

// The face turns towards the viewer of the pane: in the 3D view towards its
// eye, in a front pane against its direction wherever its camera sits (level
// with the vertices or behind them it must not turn the face away).
TEST_F(FaceTool, TheFaceTurnsTowardsThePanesViewer)
{
    struct Row {
        const char* what;
        SHORT view;
        float cameraZ;
        std::array<USHORT, 3> face;
    };
    const Row rows[] = {
        {"front pane, camera in front", 4, 10, {0, 2, 1}},
        {"front pane, camera level with the square", 4, 0, {0, 2, 1}},
        {"front pane, camera behind the square", 4, -10, {0, 2, 1}},
        {"3D view, eye in front", 6, 10, {0, 2, 1}},
        {"3D view, eye behind", 6, -10, {0, 1, 2}},
    };
    for (const Row& row : rows) {
        Square({});
        tool_->Reset();
        faceView_->cameraZ = row.cameraZ;
        // Picked in the order that already faces +Z.
        for (int v : {0, 2, 1})
            Click(At(v), false, row.view);
        ASSERT_EQ(Faces().size(), 1u) << row.what;
        EXPECT_TRUE(tools::FaceExists(mesh_.Get(), row.face)) << row.what;
    }
}

// A hidden vertex and one behind the camera are passed over for the next
// nearest; of two at one distance the lower index is picked.
TEST_F(FaceTool, HiddenAndBehindVerticesAreNeverPickedAndTiesGoLow)
{
    Fill(mesh_.Get(), {Vertex(0, 0, 0), Vertex(0, 0, -1), Vertex(0.5f, 0, 0), Vertex(-0.5f, 0, 0)}, {});
    {
        CMeshLock lock(mesh_.Get());
        lock.vertices[0].flags |= 2; // hidden
    }
    Click({100, 100});
    ASSERT_EQ(tool_->PickedCount(), 1);
    EXPECT_EQ(tool_->Picked()[0], 2) << "3 is as near, and 2 comes first";
}

// The face is its own undo step, in the group and smoothing group
// "CreateFace", and the only selected face.
TEST_F(FaceTool, TheNewFaceIsOneStepInGroupCreateFaceAndAloneSelected)
{
    Square({Face(1, 3, 2)});
    {
        CMeshLock lock(mesh_.Get());
        lock.faces[0].flags = 1;
    }
    for (int v : {0, 1, 2})
        Click(At(v));
    ASSERT_EQ(Faces().size(), 2u);
    ComPtr<IGroup> group;
    ComPtr<ISmoothingGroup> smoothing;
    CBstr name(SysAllocString(L"CreateFace"));
    ASSERT_EQ(model_->GetGroupByName(name.Get(), group.put()), S_OK);
    ASSERT_EQ(model_->GetSmoothingGroupByName(name.Get(), smoothing.put()), S_OK);
    ULONG groupId = 0, smoothId = 0;
    group->get_ID(&groupId);
    smoothing->get_ID(&smoothId);
    {
        CMeshLock lock(mesh_.Get());
        EXPECT_EQ(lock.faces[0].flags & 1, 0u) << "the earlier selection is cleared";
        EXPECT_EQ(lock.faces[1].flags & 1, 1u);
        EXPECT_EQ(lock.faces[1].groupID, groupId);
        EXPECT_EQ(lock.faces[1].smoothID, smoothId);
    }
    ASSERT_EQ(host_->Undo(1), S_OK);
    EXPECT_EQ(Faces().size(), 1u) << "one undo step takes the face away";
}

// A face that is there already: without Backfaces the question decides
// whether its back is made; with Backfaces only the missing side is made,
// and with both sides there nothing is, and the help text says why.
TEST_F(FaceTool, AnExistingFaceAsksForItsBackAndNeverDoubles)
{
    struct Row {
        const char* what;
        std::vector<tagVornTriangle> faces;
        bool backfaces;
        bool answer;
        int questions;
        size_t after;
        const wchar_t* help;
    };
    const std::vector<Row> rows = {
        {"front there, back wanted", {Face(0, 2, 1)}, false, true, 1, 2, nullptr},
        {"front there, back refused", {Face(2, 1, 0)}, false, false, 1, 1, nullptr},
        {"both there, back wanted", {Face(0, 2, 1), Face(0, 1, 2)}, false, true, 1, 2, L"Backface already exists."},
        {"two-sided, none there", {}, true, false, 0, 2, nullptr},
        {"two-sided, back there", {Face(1, 2, 0)}, true, false, 0, 2, nullptr},
        {"two-sided, both there",
         {Face(1, 0, 2), Face(2, 0, 1)},
         true,
         false,
         0,
         2,
         L"Front and back faces already exist."},
    };
    for (const Row& row : rows) {
        Square(row.faces);
        tool_->Reset();
        questions_ = 0;
        answer_ = row.answer;
        host_->helpTexts.clear();
        for (int v : {0, 1, 2})
            Click(At(v), row.backfaces);
        EXPECT_EQ(questions_, row.questions) << row.what;
        EXPECT_EQ(Faces().size(), row.after) << row.what;
        EXPECT_EQ(tool_->PickedCount(), 0) << row.what;
        if (row.help) {
            ASSERT_FALSE(host_->helpTexts.empty()) << row.what;
            EXPECT_EQ(host_->helpTexts.back().first, row.help) << row.what;
        }
    }
}

// Events of the wrong shape are refused with a line in Output and change
// nothing; a refresh of a mesh forgets the picks.
TEST_F(FaceTool, WrongEventsAreRefusedAndARefreshForgetsThePicks)
{
    Square({});
    Click(At(0));
    ASSERT_EQ(tool_->PickedCount(), 1);
    VARIANT params[5];
    for (VARIANT& v : params) {
        VariantInit(&v);
        V_VT(&v) = VT_I4;
    }
    tagVornEvent event{};
    event.type = eventMethodCall;
    event.method.Name = L"SetStartPoint";
    event.method.numParams = 5;
    event.method.paramValues = params;
    EXPECT_EQ(tool_->onEvent(&event), E_INVALIDARG);
    event.method.Name = L"Render";
    EXPECT_EQ(tool_->onEvent(&event), E_INVALIDARG);
    VARIANT on, off;
    V_VT(&on) = VT_BOOL, V_BOOL(&on) = VARIANT_TRUE;
    V_VT(&off) = VT_I4, V_I4(&off) = 0;
    tagVornEvent reset{};
    reset.type = eventProperty;
    reset.prop.Name = L"Reset";
    reset.prop.newValue = &on;
    reset.prop.oldValue = &off;
    EXPECT_EQ(tool_->onEvent(&reset), E_INVALIDARG);
    EXPECT_EQ(host_->output, L"Invalid parameter type in FaceTool_impl::SetStartPoint event handler.\r\n"
                             L"Invalid parameter type in FaceTool_impl::Render event handler.\r\n"
                             L"Unexpected datatype in FaceTool_impl::Reset event handler.\r\n");
    EXPECT_EQ(tool_->PickedCount(), 1) << "a refused event changes nothing";
    tagVornEvent refresh{};
    refresh.type = eventRefresh;
    EXPECT_EQ(tool_->onEvent(&refresh), S_OK);
    EXPECT_EQ(tool_->PickedCount(), 0);
}

} // namespace
} // namespace kinovane::testing
