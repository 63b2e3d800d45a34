/*
 * Checks the lathe at three levels: the drawn profile by plain mouse calls without a window, the
 * two text readers by tables of inputs, and the build and the dialog against the command fixture's
 * host. The fixture class starts each test with an emptied mesh and a cleared undo handler, so
 * vertex counts and undo steps measure the lathe alone. The dialog is created without its modal
 * loop and driven by sent messages. Its last test also goes through the settings, since a second
 * dialog must show what the first one saved.
 */
#include <gtest/gtest.h>

#include "CommandHost.h"
#include "LatheTool.h"
#include "ModelTree.h"
#include "SettingsKey.h"
#include "mesh/MeshLock.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using tools::CLatheProfile;

using Corners = std::vector<std::pair<LONG, LONG>>;

// Turns the points into pairs, because POINT has no equality operator for EXPECT_EQ to use.
Corners Points(const CLatheProfile& profile)
{
    Corners corners;
    for (const POINT& p : profile.Points())
        corners.push_back({p.x, p.y});
    return corners;
}

TEST(LatheProfile, APressInsertsNearASegmentAndAppendsElsewhere)
{
    // The press at (60, 54) is 4 pixels off the line y = 50, and the foot (60, 50) goes in, not
    // the press itself. At (60, 55) the distance is exactly 5, which no longer counts, so the
    // point is appended as pressed. At (120, 52) the foot would be at x = 120, past the end at
    // 110. The press at (112, 52) is about 2.8 pixels from the corner, within the reach of 7.
    struct Case {
        const char* what;
        POINT press;
        Corners expected;
    };
    // The profile (10, 50) - (110, 50) - (110, 90).
    const Case cases[] = {
        {"within 5 pixels of the first segment", {60, 54}, {{10, 50}, {60, 50}, {110, 50}, {110, 90}}},
        {"5 pixels away", {60, 55}, {{10, 50}, {110, 50}, {110, 90}, {60, 55}}},
        {"past the segment's end, near its line", {120, 52}, {{10, 50}, {110, 50}, {110, 90}, {120, 52}}},
        {"on a point: nothing added", {112, 52}, {{10, 50}, {110, 50}, {110, 90}}},
    };
    for (const Case& c : cases) {
        CLatheProfile profile;
        for (POINT p : {POINT{10, 50}, POINT{110, 50}, POINT{110, 90}})
            profile.Add(p);
        profile.Press(c.press);
        profile.LetGo();
        EXPECT_EQ(Points(profile), c.expected) << c.what;
    }
}

TEST(LatheProfile, DraggingStopsAtTheEdgesAndTheBandPicksEitherWay)
{
    const RECT client{0, 0, 200, 100};
    CLatheProfile profile;
    profile.Add({10, 50});
    profile.Add({150, 20});
    // The press is exactly on the second point, so it picks that point for the drag instead of
    // adding one.
    profile.Press({150, 20});
    // The move overshoots to the right and to the top at once; each coordinate is held on its own,
    // 400 to 200 and -60 to 0.
    profile.Move({400, -60}, client);
    profile.LetGo();
    EXPECT_EQ(Points(profile)[1], (std::pair<LONG, LONG>{200, 0})) << "stopped at the right and top edges";
    EXPECT_EQ(Points(profile)[0], (std::pair<LONG, LONG>{10, 50})) << "the other point stays";

    profile.SetMode(CLatheProfile::select);
    // The band is spanned from the top left and then from the bottom right, so it must be put in
    // order before points are tested against it. Both starts are about 14 pixels from (10, 50),
    // beyond the reach of a point, so the press begins a band and not a drag.
    for (auto [from, to] : {std::pair{POINT{0, 40}, POINT{20, 60}}, std::pair{POINT{20, 60}, POINT{0, 40}}}) {
        profile.Press(from);
        profile.Move(to, client);
        EXPECT_TRUE(profile.Banding());
        profile.LetGo();
        EXPECT_TRUE(profile.Picked(0));
        EXPECT_FALSE(profile.Picked(1));
    }
    profile.DeletePicked();
    EXPECT_EQ(Points(profile), (Corners{{200, 0}}));
    // The picked flags must shrink together with the points: a flag left behind at index 0 would
    // now delete the remaining point.
    profile.DeletePicked();
    EXPECT_EQ(Points(profile).size(), 1u) << "Delete with nothing picked changes nothing";
}

TEST(LatheTexts, ArcsAndLengthReadTheirLeadingNumbers)
{
    // Reading stops at the first character that is no digit, so "12abc" gives 12, while "x5" has
    // no leading digits and falls to the least value, 3.
    const struct {
        const wchar_t* text;
        ULONG arcs;
    } arcs[] = {{L"16", 16}, {L"2", 3}, {L"", 3}, {L"12abc", 12}, {L"x5", 3}};
    for (const auto& row : arcs)
        EXPECT_EQ(tools::ReadArcs(row.text), row.arcs) << ::testing::PrintToString(std::wstring(row.text));
    // The comma ends the number, so "20,00" reads as 20. Zero, negative and empty texts are raised
    // to 1e-7, which keeps the length above zero.
    const struct {
        const wchar_t* text;
        float length;
    } lengths[] = {{L"20.00", 20}, {L"20,00", 20}, {L"2.5cm", 2.5f}, {L"0", 1e-7f}, {L"-3", 1e-7f}, {L"", 1e-7f}};
    for (const auto& row : lengths)
        EXPECT_FLOAT_EQ(tools::ReadLength(row.text), row.length) << ::testing::PrintToString(std::wstring(row.text));
}

class LatheTool : public CommandFixture {
protected:
    void SetUp() override
    {
        // The base goes first, because the lines below use its host, mesh and undo handler.
        CommandFixture::SetUp();
        host_->selectedMesh = mesh_;
        host_->makesMeshes = true;
        Fill(mesh_.Get(), {}, {});
        // Cleared last, so that UndoSteps counts what the test does and nothing from the
        // preparation.
        handler_->Clear();
    }
    // The extents of the mesh along x, y and z, smallest first.
    std::vector<float> Extents()
    {
        CMeshLock lock(mesh_.Get());
        // The bounds start inverted so that the first vertex replaces them; a mesh without
        // vertices would give extents of -2e9.
        float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
        for (LONG v = 0; v < lock.vertexCount; ++v) {
            const float p[3] = {lock.vertices[v].x, lock.vertices[v].y, lock.vertices[v].z};
            for (int a = 0; a < 3; ++a)
                low[a] = std::min(low[a], p[a]), high[a] = std::max(high[a], p[a]);
        }
        std::vector<float> extents{high[0] - low[0], high[1] - low[1], high[2] - low[2]};
        // Sorting keeps the checks free of which mesh axis the lathe turns about.
        std::sort(extents.begin(), extents.end());
        return extents;
    }
    LONG VertexCount()
    {
        LONG count = 0;
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(mesh_->GetVertexCount(&count), S_OK);
        return count;
    }
};

TEST_F(LatheTool, TheProfileTurnsAboutTheBottomEdgeScaledToTheLength)
{
    // 200 pixels wide, 50 above the bottom: Length 20 scales by 0.1, so the
    // radius is 5 and the length along the axis 20.
    const std::vector<POINT> profile = {{0, 50}, {200, 50}};
    std::wstring problem;
    ASSERT_EQ(tools::BuildLathe(host_.Get(), profile, 100, 16, 20, &problem), S_OK);
    // Sixteen is a multiple of four, so a ring that starts on an axis has corners on both cross
    // axes and reaches the full diameter of 10 in each; three arcs would fall short of it.
    const std::vector<float> extents = Extents();
    EXPECT_NEAR(extents[0], 10, 1e-3f);
    EXPECT_NEAR(extents[1], 10, 1e-3f);
    EXPECT_NEAR(extents[2], 20, 1e-3f);
    EXPECT_EQ(UndoSteps(), 1);
    EXPECT_EQ(LastUndo(), L"Lathe Tool");
    ComPtr<IGroup> group;
    BSTR name = SysAllocString(L"Lathe");
    EXPECT_EQ(model_->GetGroupByName(name, group.put()), S_OK) << "the group \"Lathe\"";
    SysFreeString(name);
    // A single undo must take back the whole build.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    EXPECT_EQ(VertexCount(), 0);

    // Arcs below three turn three times.
    std::vector<LONG> counts;
    for (ULONG arcs : {tools::ReadArcs(L"2"), 3ul, 4ul}) {
        // The build appends to the mesh, so it is emptied before each count.
        Fill(mesh_.Get(), {}, {});
        ASSERT_EQ(tools::BuildLathe(host_.Get(), profile, 100, arcs, 20, &problem), S_OK);
        counts.push_back(VertexCount());
    }
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_LT(counts[1], counts[2]);
}

TEST_F(LatheTool, OkWithoutAMeshSaysWhyAndKeepsTheDialog)
{
    host_->selectedMesh = nullptr;
    // Holds a reference while the host's pointer is null, so the same character can be put back
    // below.
    const ComPtr<ICharacter> character = host_->character;
    host_->character = nullptr;
    const HWND dialog = tools::CreateLatheDialog(nullptr, host_.Get());
    ASSERT_NE(dialog, nullptr);
    tools::LatheProfileOf(dialog)->Add({10, 20});
    tools::LatheProfileOf(dialog)->Add({100, 40});
    // SendMessageW returns after the dialog has handled OK, so the outcome can be checked at once.
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(IsWindow(dialog)) << "the dialog stays with its drawing";
    ASSERT_FALSE(host_->helpTexts.empty());
    EXPECT_EQ(host_->helpTexts.back().first, L"Select a mesh to add the lathe to.");

    // With a mesh OK builds, keeps the texts and closes.
    host_->character = character;
    host_->selectedMesh = mesh_;
    SetDlgItemTextW(dialog, tools::kLatheArcs, L"5");
    SetDlgItemTextW(dialog, tools::kLatheLength, L"7.5");
    // This is the same dialog with the two points drawn before the refused OK, so the build also
    // shows that the drawing was kept.
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_GT(VertexCount(), 0);
    // One step in total: the refused OK must not have left one.
    EXPECT_EQ(UndoSteps(), 1);
    CSettingsKey key("LatheTool");
    ASSERT_TRUE(key.IsOpen());
    EXPECT_EQ(ReadText(key.Handle(), "Arcs", 64).value_or(""), "5");
    EXPECT_EQ(ReadText(key.Handle(), "Length", 64).value_or(""), "7.5");

    // The next dialog starts from them.
    const HWND again = tools::CreateLatheDialog(nullptr, host_.Get());
    ASSERT_NE(again, nullptr);
    wchar_t text[16] = {};
    GetDlgItemTextW(again, tools::kLatheArcs, text, 16);
    EXPECT_EQ(std::wstring(text), L"5");
    SendMessageW(again, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(again));
}

} // namespace
} // namespace kinovane::testing
