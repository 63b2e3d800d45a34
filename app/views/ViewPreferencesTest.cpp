/*
 * Checks that the 3D view and a host's preference objects keep their values in step. The fixture
 * binds the view to a test host before each test, so a test starts from the host's values rather
 * than the defaults of ViewSettings. Changes then run both ways: a preference set on the host
 * reaches the view through its listener, and a put on the view writes both its own copy and the
 * preference. Further tests check what the values do to snapping and view matrices, and the final
 * one covers the begin, transform and end sequence for mesh vertices.
 */
#include "CharacterView.h"

#include "ViewFixture.h"
#include "ViewTestHost.h"
#include "mesh/MeshCore.h"

#include <gtest/gtest.h>

namespace kinovane {
namespace {

using testing::CViewFixture;
using testing::CViewTestHost;
using testing::PumpMessages;

class ViewPreferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_.Attach(new CViewTestHost());
        ASSERT_EQ(view()->SetEditCharacter(static_cast<IEditCharacter*>(host_.Get())), S_OK);
    }
    // Unbinds while host_ is still held: members are destroyed in reverse order, so host_ goes
    // before ui_.
    void TearDown() override { view()->SetEditCharacter(nullptr); }

    ICharacterView* view() { return ui_.Interface(); }
    // Refers to the view's live copy, so an expectation after a change sees the new value; a test
    // that needs the old one copies the struct first.
    const ViewSettings& settings() { return ui_.View()->Settings(); }

    // Sets the value on the host's preference object and not on the view, which learns of it
    // through its listener. A failed ASSERT here leaves this helper alone; the calling test goes
    // on.
    void SetPreference(const wchar_t* object, const wchar_t* name, VARIANT value)
    {
        ASSERT_EQ(host_->Preference(object)->SetValueByName(name, &value), S_OK) << name;
        VariantClear(&value);
    }
    static VARIANT Float(float value)
    {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_R4;
        V_R4(&v) = value;
        return v;
    }
    static VARIANT Long(LONG value)
    {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_I4;
        V_I4(&v) = value;
        return v;
    }

    CViewFixture ui_;
    ComPtr<CViewTestHost> host_;
};

TEST_F(ViewPreferences, BindingReadsEveryPreferenceButTheAxisColours)
{
    EXPECT_EQ(host_->LiveListeners(), 2u) << "the character and the preferences";
    // The host's 20 against the default of 10 shows that binding really read the preference; the
    // radius (200 against 300) and the axis length (64 against 100) work the same way.
    EXPECT_FLOAT_EQ(settings().gridSpacing, 20);
    EXPECT_FLOAT_EQ(settings().gridRadius, 200);
    EXPECT_EQ(settings().majorGridSpacing, 4);
    EXPECT_FLOAT_EQ(settings().axisLength, 64);
    EXPECT_EQ(settings().gridColor & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(settings().backColor & 0xFFFFFF, 0x804020u);
    EXPECT_EQ(settings().selectionFillMode, 0u);
    EXPECT_FLOAT_EQ(settings().selectionTransparency, 0.25f);
    EXPECT_FLOAT_EQ(settings().vertexSize, 5);
    EXPECT_FLOAT_EQ(settings().boneSize, 6);
    EXPECT_NE(settings().snapToGrid, 0);
    EXPECT_NE(settings().snapXToGrid, 0);
    EXPECT_EQ(settings().snapYToGrid, 0);
    EXPECT_NE(settings().reverseWheel, 0);
    EXPECT_EQ(settings().redrawAllViewports, 0);
    EXPECT_FLOAT_EQ(settings().zoomAmount, 0.5f);
    EXPECT_EQ(settings().showAssignmentsVertex, 2u);
    // The table marks this entry as not read on binding, so the default is still in place.
    EXPECT_EQ(settings().xAxisColor, 0xFFFF0000u) << "axis colours follow live changes only";
    float spacing = 0;
    view()->get_GridSpacing(&spacing);
    EXPECT_FLOAT_EQ(spacing, 20);
}

TEST_F(ViewPreferences, ChangesOfThePreferencesAreFollowedByName)
{
    SetPreference(L"Grid", L"GridSpacing", Float(2.5f));
    EXPECT_FLOAT_EQ(settings().gridSpacing, 2.5f);
    SetPreference(L"Grid", L"XAxisColor", Long(0x00345678));
    EXPECT_EQ(settings().xAxisColor & 0xFFFFFF, 0x345678u) << "no property of the view, yet followed";
    SetPreference(L"View", L"BackColor", Long(0x00010203));
    ULONG back = 0;
    view()->get_BackColor(&back);
    EXPECT_EQ(back & 0xFFFFFF, 0x010203u);
    EXPECT_TRUE(ui_.View()->RedrawPending());
}

// The values are refused because the text spells no number; a string of digits would convert and
// be stored.
TEST_F(ViewPreferences, ValuesOfTheWrongTypeAreIgnored)
{
    const ViewSettings before = settings();
    ComPtr<IKinovaneEvents> events;
    ASSERT_EQ(view()->QueryInterface(IID_PPV_ARGS(events.put())), S_OK);
    // One name for each conversion target: float, colour, long and short.
    for (const wchar_t* name : {L"GridSpacing", L"BackColor", L"MajorGridSpacing", L"SnapToGrid"}) {
        VARIANT text;
        VariantInit(&text);
        V_VT(&text) = VT_BSTR;
        V_BSTR(&text) = SysAllocString(L"twelve");
        tagVornEvent event{};
        event.size = sizeof event;
        event.type = eventProperty;
        ComPtr<IUserObject> grid = host_->Preference(L"Grid");
        event.obj = grid.Get();
        event.prop.Name = name;
        event.prop.newValue = &text;
        // Hands the event straight to the view's sink, so no preference object has to accept the
        // text first. The event merely points at the text, which therefore is cleared after the
        // call.
        events->onEvent(&event);
        VariantClear(&text);
    }
    EXPECT_FLOAT_EQ(settings().gridSpacing, before.gridSpacing);
    EXPECT_EQ(settings().backColor, before.backColor);
    EXPECT_EQ(settings().majorGridSpacing, before.majorGridSpacing);
    EXPECT_EQ(settings().snapToGrid, before.snapToGrid);
}

TEST_F(ViewPreferences, PutsWriteThePreferenceWithTheTablesTypes)
{
    ASSERT_EQ(view()->put_GridSpacing(2), S_OK);
    float spacing = 0;
    EXPECT_EQ(host_->Preference(L"Grid")->GetValueFloatByName(L"GridSpacing", &spacing), S_OK);
    EXPECT_FLOAT_EQ(spacing, 2);
    EXPECT_FLOAT_EQ(settings().gridSpacing, 2);
    ASSERT_EQ(view()->put_MajorGridSpacing(9), S_OK);
    LONG major = 0;
    host_->Preference(L"Grid")->GetValueLongByName(L"MajorGridSpacing", &major);
    EXPECT_EQ(major, 9);
    ASSERT_EQ(view()->put_ToolColor(0xFF00AA00), S_OK);
    DWORD tool = 0;
    host_->Preference(L"View")->GetValueDWORDByName(L"ToolColor", &tool);
    EXPECT_EQ(tool & 0xFFFFFF, 0x00AA00u);
    ASSERT_EQ(view()->put_SnapToGrid(FALSE), S_OK);
    // Starts at a value other than the expected 0, so that a getter that writes nothing fails the
    // check.
    SHORT snap = -1;
    host_->Preference(L"Grid")->GetValueShortByName(L"SnapToGrid", &snap);
    EXPECT_EQ(snap, 0);
}

TEST_F(ViewPreferences, SnappingFollowsThePaneDirectionAndTheSwitches)
{
    // Turns the switch for y on, so that in the top view y can stay at 26 only because of the
    // pane's direction.
    SetPreference(L"Grid", L"SnapYToGrid", Long(1));
    view()->put_GridSpacing(10);
    view()->SetViewDir(2, viewTop);
    float x = 14, y = 26, z = -15;
    ASSERT_EQ(view()->SnapVertexToGrid(2, &x, &y, &z), S_OK);
    EXPECT_FLOAT_EQ(x, 10);
    EXPECT_FLOAT_EQ(y, 26) << "the top view leaves y";
    // -15 lies halfway between two grid lines at a spacing of 10; the tie goes to -20, not to -10.
    EXPECT_FLOAT_EQ(z, -20);
    SetPreference(L"Grid", L"SnapXToGrid", Long(0));
    // The call snaps in place, so the inputs have to be set again.
    x = 14, y = 26, z = -15;
    view()->SetViewDir(2, view3D);
    view()->SnapVertexToGrid(2, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, 14) << "its switch is off";
    EXPECT_FLOAT_EQ(y, 30);
    EXPECT_FLOAT_EQ(z, -20);
}

TEST_F(ViewPreferences, ALeftHandedCoordinateSystemResetsThePanesMirrored)
{
    tagMatrix before{};
    view()->GetViewMatrix(3, viewFront, &before);
    // CoordSystem has no put type in the table, so the change is made through the preference.
    SetPreference(L"View", L"CoordSystem", Long(1));
    tagMatrix after{};
    view()->GetViewMatrix(3, viewFront, &after);
    for (int column = 0; column < 3; ++column)
        EXPECT_FLOAT_EQ(after.m[column], -before.m[column]);
    ULONG culling = 0;
    view()->GetRenderState(RS_COORDSYSTEM, &culling);
    EXPECT_EQ(culling, 1u);
}

TEST_F(ViewPreferences, UnbindingStopsBothListenersAndKeepsTheValues)
{
    ASSERT_EQ(view()->SetEditCharacter(nullptr), S_OK);
    // One stop for each of the two listeners that binding started.
    EXPECT_EQ(host_->stops, 2);
    EXPECT_EQ(host_->LiveListeners(), 0u);
    // The value read from the host stays; unbinding does not bring back the default of 10.
    EXPECT_FLOAT_EQ(settings().gridSpacing, 20);
    ASSERT_EQ(view()->put_GridSpacing(3), S_OK) << "without a host only the view's copy changes";
    float spacing = 0;
    host_->Preference(L"Grid")->GetValueFloatByName(L"GridSpacing", &spacing);
    EXPECT_FLOAT_EQ(spacing, 20);
    // A non-null start value, never dereferenced, proves that the call itself stores null.
    IEditCharacter* none = reinterpret_cast<IEditCharacter*>(1);
    EXPECT_EQ(view()->GetEditCharacter(&none), S_OK);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ViewPreferences, ATransformIsOpenedOnceAndGivesScreenVertices)
{
    ComPtr<IMesh> mesh;
    ASSERT_EQ(CMesh::Create(mesh.put()), S_OK);
    ASSERT_EQ(mesh->ReallocData(100, 0, FALSE), S_OK);
    ASSERT_EQ(mesh->SetVertexCount(100), S_OK);
    tagVornVertex* vertices = nullptr;
    tagVornTriangle* faces = nullptr;
    LONG count = 0, faceCount = 0;
    ASSERT_EQ(mesh->LockMesh(&vertices, &count, &faces, &faceCount), S_OK);
    // Each vertex has its index as x, so a transformed point tells which vertex it came from.
    for (LONG i = 0; i < count; ++i)
        vertices[i] = tagVornVertex{float(i), 0, 0, 0, 0, 0, {0, 0, 0, 0}, 0, 0};
    mesh->UnlockMesh();
    view()->put_Layout(layout4Corners);
    view()->SetViewDir(3, viewFront);
    ASSERT_EQ(view()->BeginTransform(3, mesh.Get(), nullptr, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(view()->BeginTransform(3, mesh.Get(), nullptr, nullptr, 0, nullptr), E_UNEXPECTED);
    std::vector<tagVertexScreen> screen(10);
    LONG done = -1;
    // Asks for 10 vertices from index 95 of 100, so only 95 to 99 remain and 5 are reported.
    ASSERT_EQ(view()->TransformVertices(mesh.Get(), screen.data(), 95, 10, &done), S_OK);
    EXPECT_EQ(done, 5);
    // Output starts at the first requested vertex, so screen[1] belongs to vertex 96, whose x is
    // 96.
    tagVertex3d world{96, 0, 0};
    tagVertexScreen expected{};
    view()->WorldToScreen(3, &world, 1, &expected);
    EXPECT_NEAR(screen[1].x, expected.x, 1e-3f);
    EXPECT_NEAR(screen[1].y, expected.y, 1e-3f);
    // Index 100 is one past the last vertex; the calls below fail for a count of zero and for a
    // mesh other than the opened one.
    EXPECT_EQ(view()->TransformVertices(mesh.Get(), screen.data(), 100, 1, &done), E_INVALIDARG);
    EXPECT_EQ(view()->TransformVertices(mesh.Get(), screen.data(), 0, 0, &done), E_INVALIDARG);
    ComPtr<IMesh> other;
    CMesh::Create(other.put());
    EXPECT_EQ(view()->TransformVertices(other.Get(), screen.data(), 0, 1, &done), E_INVALIDARG);
    EXPECT_EQ(view()->EndTransform(), S_OK);
    EXPECT_EQ(view()->EndTransform(), S_OK) << "with none open";
    EXPECT_EQ(view()->TransformVertices(mesh.Get(), screen.data(), 0, 1, &done), E_INVALIDARG);
    EXPECT_EQ(view()->BeginTransform(3, mesh.Get(), nullptr, nullptr, 0, nullptr), S_OK);
    view()->EndTransform();
    ComPtr<IMesh> empty;
    CMesh::Create(empty.put());
    // No transform is open at this point, so the error comes from the mesh without vertices and
    // not from a second begin.
    EXPECT_EQ(view()->BeginTransform(3, empty.Get(), nullptr, nullptr, 0, nullptr), E_FAIL);
    EXPECT_EQ(view()->BeginTransform(3, nullptr, nullptr, nullptr, 0, nullptr), E_INVALIDARG);
}

} // namespace
} // namespace kinovane
