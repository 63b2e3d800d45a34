// The command states as a table of editor states: which scripts of the
// program's default user interface each state enables or checks.
#include "CommandStates.h"

#include "PluginTestHost.h"
#include "ResourceText.h"
#include "SchemaTestHelpers.h"
#include "UserInterfaceBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::shell;
using namespace kinovane::testing;

namespace {

// Gives each test a fresh root filled with the program's default user interface, so the paths in
// the rules are tried against the scripts the program really ships with.
class CommandStates : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_.Attach(new CPluginTestHost());
        ASSERT_EQ(host_->CreateUserInterface(L"UserInterface", L"UserInterface", nullptr, root_.put()), S_OK);
        ASSERT_EQ(root_->QueryInterface(IID_PPV_ARGS(top_.put())), S_OK);
        const std::wstring text = ProgramResourceText(pluginhost::kDefaultUserInterfaceResource);
        // An empty resource stops the test here, before it could show up as a long list of missing
        // scripts. After a fatal failure in SetUp the test body is skipped, but TearDown still
        // runs.
        ASSERT_FALSE(text.empty());
        ASSERT_EQ(root_->MergeSchemaXML(text.c_str()), S_OK);
        scripts_ = At(top_.Get(), L"./Schema/Scripts");
    }
    void TearDown() override
    {
        // The references into the tree go first, so the fixture holds no object of the root while
        // the root is destroyed.
        scripts_.Reset();
        top_.Reset();
        host_->DestroyRoot(root_.Get());
    }
    // Reads one Boolean property back from a script. A script that is missing or can't be read
    // fails the test as well as returning false, so a misspelt path does not pass for a disabled
    // command.
    bool State(const wchar_t* path, const wchar_t* property)
    {
        ComPtr<IUserObject> script = At(scripts_.Get(), path);
        BOOL value = FALSE;
        EXPECT_TRUE(script && SUCCEEDED(script->GetValueBoolByName(property, &value))) << path;
        return value != FALSE;
    }

    ComPtr<CPluginTestHost> host_;
    ComPtr<IUserClassRoot> root_;
    ComPtr<IUserObject> top_;
    ComPtr<IUserObject> scripts_;
};

struct Expect {
    const wchar_t* path;
    // The expected value of whichever property the test reads; the second test compares it with
    // Checked.
    bool enabled;
};

struct StateCase {
    const char* name;
    // Sets only what the case is about. The other inputs keep their defaults, which describe an
    // editor with no mesh and no selection.
    std::function<void(CommandStateInputs&)> state;
    std::vector<Expect> enabled;
};

TEST_F(CommandStates, EnabledFollowsTheSelectionAndTheModel)
{
    const StateCase cases[] = {
        {"no mesh",
         [](CommandStateInputs&) {},
         {{L"EditScripts/SelectAll", false},
          {L"EditScripts/SelectAllVerts", false},
          {L"FaceScripts/RemoveDuplicates", false},
          {L"EditScripts/SelectNone", false},
          {L"VertexScripts/SplitEdge", false},
          {L"MeshScripts/SelectAllMeshes", true},
          {L"SelectionGroupScripts/ShowAllSelectionGroups", true},
          {L"Undo", false},
          {L"Cut", false}}},
        {"two selected vertices",
         [](CommandStateInputs& in) {
             // The total and the selected count are separate inputs and neither is derived from
             // the other: SelectAllVerts looks at this one, SplitEdge and SnapTogether at the
             // next.
             in.vertices = 10;
             in.selectedVertices = 2;
         },
         {{L"VertexScripts/SplitEdge", true},
          {L"VertexScripts/SnapTogether", true},
          {L"EditScripts/SelectAllVerts", true},
          {L"EditScripts/SelectAllFaces", false},
          {L"EditScripts/DeselectAllFaces", false}}},
        {"three selected vertices",
         [](CommandStateInputs& in) {
             // Three separates the two kinds of rule: it is more than one, so SnapTogether stays
             // on, but not exactly two, so SplitEdge goes off.
             in.vertices = 10;
             in.selectedVertices = 3;
         },
         {{L"VertexScripts/SplitEdge", false},
          {L"VertexScripts/SnapTogether", true},
          {L"VertexScripts/WeldSelection", true},
          {L"VertexScripts/FlattenX", true},
          {L"VertexScripts/FlattenZ", true}}},
        {"two selected faces",
         [](CommandStateInputs& in) {
             // With no vertices at all, WeldAll must stay off, while SelectNone accepts selected
             // faces alone.
             in.faces = 4;
             in.selectedFaces = 2;
         },
         {{L"FaceScripts/TurnEdge", true}, {L"EditScripts/SelectNone", true}, {L"VertexScripts/WeldAll", false}}},
        {"more than one vertex weight, no bone",
         [](CommandStateInputs& in) { in.vertexWeights = 4; },
         {{L"BoneScripts/AssignSelected", true}}},
        {"one vertex weight, no bone",
         [](CommandStateInputs& in) { in.vertexWeights = 1; },
         {{L"BoneScripts/AssignSelected", false}}},
        {"one vertex weight, a bone and a selected vertex",
         [](CommandStateInputs& in) {
             // With one weight per vertex the first half of the AssignSelected condition fails, so
             // the selected vertex and the bone have to enable it together.
             in.vertexWeights = 1;
             in.vertices = 3;
             in.selectedVertices = 1;
             in.boneSelected = true;
         },
         {{L"BoneScripts/AssignSelected", true}, {L"BoneScripts/MirrorBoneX", true}}},
        {"an object that may be copied but not deleted, and a redo",
         [](CommandStateInputs& in) {
             // The flags make 0xA: copy and rename are set, delete is not, so Cut fails on its
             // second bit.
             in.objectFlags = 0x2 | 0x8;
             in.canRedo = true;
         },
         {{L"Copy", true}, {L"Cut", false}, {L"Delete", false}, {L"Rename", true}, {L"Redo", true}, {L"Undo", false}}},
    };
    for (const StateCase& c : cases) {
        // The inputs start afresh for each case but the scripts do not. SplitEdge is enabled by
        // the second case and has to be disabled again by the third, which shows that false states
        // are written too.
        CommandStateInputs in;
        c.state(in);
        WriteCommandStates(scripts_.Get(), in);
        for (const Expect& expect : c.enabled)
            EXPECT_EQ(State(expect.path, L"Enabled"), expect.enabled)
                << c.name << ": " << std::string(expect.path, expect.path + wcslen(expect.path));
    }
}

TEST_F(CommandStates, CheckedFollowsTheViewAndThePanes)
{
    CommandStateInputs in;
    // Index settings count from 0, so 3 is ProjectRight, 2 below is RenderSmoothShaded and 4 is
    // LayoutSingle.
    in.viewDirection = 3;
    in.renderMode = 2;
    in.layout = 4;
    in.displayFlags = 0x1 | 0x40;
    in.snapToGrid = 0x10000; // only the low 16 bits count
    in.animationType = 1;
    in.paneVisible[size_t(CommandPane::Skeleton)] = true;
    in.windowOpen[size_t(CommandWindow::KeySliders)] = true;
    WriteCommandStates(scripts_.Get(), in);
    const Expect checked[] = {
        {L"ViewScripts/ProjectRight", true},       {L"ViewScripts/ProjectTop", false},
        {L"ViewScripts/Project3D", false},         {L"ViewScripts/RenderSmoothShaded", true},
        {L"ViewScripts/RenderTextured", false},    {L"ViewScripts/LayoutSingle", true},
        {L"ViewScripts/ShowSkeleton", true},       {L"ViewScripts/ShowGrid", true},
        {L"ViewScripts/ShowVertices", false},      {L"ViewScripts/SnapToGrid", false},
        {L"ViewScripts/ShowVertexAnim", true},     {L"ViewScripts/ShowSkelAnim", false},
        {L"WindowScripts/ShowSkeletonPane", true}, {L"WindowScripts/HideSkeletonPane", false},
        {L"WindowScripts/ShowModelPane", false},   {L"WindowScripts/HideModelPane", true},
        {L"WindowScripts/KeySliders", true},       {L"WindowScripts/KeyframeEditor", false},
    };
    // The list pairs scripts that should be checked with neighbours that should not, so a list
    // shifted by one entry would be noticed.
    for (const Expect& expect : checked)
        EXPECT_EQ(State(expect.path, L"Checked"), expect.enabled)
            << std::string(expect.path, expect.path + wcslen(expect.path));
    // A pane hidden again swaps its Show and Hide at the next refresh.
    in.paneVisible[size_t(CommandPane::Skeleton)] = false;
    // Only the one pane changed since the first write, so both of its scripts have to flip.
    WriteCommandStates(scripts_.Get(), in);
    EXPECT_FALSE(State(L"WindowScripts/ShowSkeletonPane", L"Checked"));
    EXPECT_TRUE(State(L"WindowScripts/HideSkeletonPane", L"Checked"));
}

} // namespace
