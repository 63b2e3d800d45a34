// Laying out splitter trees: fixed, minimum, proportional and workspace
// children, hidden panes, insertion and removal, at several window sizes.
#include "SplitterFixture.h"

namespace kinovane::testing {
namespace {

// The main window's arrangement in small: a row of a tool pane (120), the
// workspace and a property pane (250) above an output pane (84).
struct MainLayout {
    // Sizes are passed as given between the two put_CreatingLayout calls and resolved only when
    // the second ends the building. View gets -2 where the others get pixels, and it is the pane
    // that grows and shrinks in the tests below.
    explicit MainLayout(HostedSplitter& splitter)
    {
        EXPECT_EQ(splitter->put_CreatingLayout(VARIANT_TRUE), S_OK);
        top = AddArray(splitter.root.Get(), -1, 0);
        output = AddPane(splitter.root.Get(), -1, 84, L"Output");
        tools = AddPane(top.Get(), -1, 120, L"Tools");
        view = AddPane(top.Get(), -1, -2, L"View");
        properties = AddPane(top.Get(), -1, 250, L"Properties");
        EXPECT_EQ(splitter->put_CreatingLayout(VARIANT_FALSE), S_OK);
    }
    ComPtr<IQdPaneArray> top;
    ComPtr<IQdPane> output, tools, view, properties;
};

// In the first row Output keeps 84, so the row above ends at 400 - 84 = 316, and its panes stop 7
// short of that, at 309. View gets 600 - 120 - 250 = 230 in width; at 800 it gets 430 and at 500
// it gets 130.
TEST(SplitterLayout, TheWorkspaceTakesWindowSizeChanges)
{
    HostedSplitter splitter(600, 400);
    ASSERT_TRUE(splitter.root);
    MainLayout layout(splitter);
    struct Case {
        int width, height;
        const wchar_t* tree;
    };
    const Case cases[] = {
        {600, 400,
         L"array: 0 0 600 400\n  array: 0 0 600 316\n    Tools: 0 0 120 309\n    View: 120 0 350 309\n"
         L"    Properties: 350 0 600 309\n  Output: 0 316 600 400\n"},
        {800, 500,
         L"array: 0 0 800 500\n  array: 0 0 800 416\n    Tools: 0 0 120 409\n    View: 120 0 550 409\n"
         L"    Properties: 550 0 800 409\n  Output: 0 416 800 500\n"},
        {500, 300,
         L"array: 0 0 500 300\n  array: 0 0 500 216\n    Tools: 0 0 120 209\n    View: 120 0 250 209\n"
         L"    Properties: 250 0 500 209\n  Output: 0 216 500 300\n"},
        {600, 400,
         L"array: 0 0 600 400\n  array: 0 0 600 316\n    Tools: 0 0 120 309\n    View: 120 0 350 309\n"
         L"    Properties: 350 0 600 309\n  Output: 0 316 600 400\n"},
    };
    // One tree goes through all sizes in turn, so the last case, equal to the first, also shows
    // that growing and shrinking leave no drift in the fixed sizes.
    for (const Case& row : cases) {
        splitter.Resize(row.width, row.height);
        EXPECT_EQ(DescribeTree(splitter.root.Get()), row.tree) << row.width << " x " << row.height;
    }
}

// The three panes after A end up equal, 516 / 3 = 172 each, which puts their edges at 84, 256, 428
// and 600.
TEST(SplitterLayout, PlaceholderSizesAreResolvedWhenBuildingEnds)
{
    HostedSplitter splitter(300, 600);
    ASSERT_TRUE(splitter.root);
    ASSERT_EQ(splitter->put_CreatingLayout(VARIANT_TRUE), S_OK);
    AddPane(splitter.root.Get(), -1, 84, L"A");
    AddPane(splitter.root.Get(), -1, -1, L"Rest");
    AddPane(splitter.root.Get(), -1, 0, L"Share");
    AddPane(splitter.root.Get(), -1, -1, L"Second rest");
    ASSERT_EQ(splitter->put_CreatingLayout(VARIANT_FALSE), S_OK);
    // 600 - 84 = 516 shared by the two 0-sized panes (the second -1 counts
    // as 0); the first -1 pane takes what is left.
    EXPECT_EQ(DescribeTree(splitter.root.Get()),
              L"array: 0 0 300 600\n  A: 0 0 300 84\n  Rest: 0 84 300 256\n  Share: 0 256 300 428\n"
              L"  Second rest: 0 428 300 600\n");
}

TEST(SplitterLayout, InsertingTakesItsShareFromTheOthers)
{
    HostedSplitter splitter(600, 300);
    ASSERT_TRUE(splitter.root);
    // A null result pointer has to be answered with E_POINTER rather than written through.
    ASSERT_EQ(splitter.root.Get()->QueryInterface(IID_IQdSplitterChild, nullptr), E_POINTER);
    ComPtr<IQdSplitterChild> root = AsChild(splitter.root.Get());
    // Direction 1 makes the root a row, so sizes below are widths.
    ASSERT_EQ(root->put_Direction(1), S_OK);
    auto first = AddPane(splitter.root.Get(), -1, 0, L"First");
    EXPECT_EQ(Describe(RectOf(first.Get())), L"0 0 600 300");
    // 150 is under half of 600 and is granted as asked; First gives it up and keeps 450.
    auto second = AddPane(splitter.root.Get(), -1, 150, L"Second");
    EXPECT_EQ(Describe(RectOf(first.Get())), L"0 0 450 300");
    EXPECT_EQ(Describe(RectOf(second.Get())), L"450 0 600 300");
    // More than half of the space: an equal share instead.
    auto third = AddPane(splitter.root.Get(), 0, 500, L"Third");
    // Third gets 600 / 3 = 200. The other two share the remaining 400 in their old proportion of
    // 450 to 150, which gives 300 and 100.
    EXPECT_EQ(DescribeTree(splitter.root.Get()),
              L"array: 0 0 600 300\n  Third: 0 0 200 300\n  First: 200 0 500 300\n  Second: 500 0 600 300\n");
}

// Closing and hiding are separate switches, and both must hand the space to the neighbours and
// take back exactly the same amount afterwards.
TEST(SplitterLayout, ClosedAndHiddenPanesGiveTheirSpaceBack)
{
    HostedSplitter splitter(600, 400);
    ASSERT_TRUE(splitter.root);
    MainLayout layout(splitter);
    const std::wstring whole = DescribeTree(splitter.root.Get());
    ASSERT_EQ(layout.output->Open(VARIANT_FALSE, VARIANT_TRUE), S_OK);
    short state = 0;
    AsChild(layout.output.Get())->get_VisibleState(&state);
    EXPECT_EQ(state, 1);
    // With Output closed, the row is the last visible child of the root and covers the full
    // height.
    EXPECT_EQ(Describe(RectOf(layout.top.Get())), L"0 0 600 400");
    ASSERT_EQ(layout.properties->Show(VARIANT_FALSE, VARIANT_TRUE), S_OK);
    // View gains the 250 of Properties, and its bottom is 400 instead of 7 less, because no
    // visible pane follows the row any more.
    EXPECT_EQ(Describe(RectOf(layout.view.Get())), L"120 0 600 400");
    ASSERT_EQ(layout.properties->Show(VARIANT_TRUE, VARIANT_TRUE), S_OK);
    ASSERT_EQ(layout.output->Open(VARIANT_TRUE, VARIANT_TRUE), S_OK);
    // The panes come back in a different order from the one they left in, so equality with the
    // saved text shows that the result does not depend on the order.
    EXPECT_EQ(DescribeTree(splitter.root.Get()), whole);
}

TEST(SplitterLayout, FixedAndMinimumSizesHold)
{
    HostedSplitter splitter(400, 600);
    ASSERT_TRUE(splitter.root);
    auto bar = AddPane(splitter.root.Get(), -1, 0, L"Bar");
    auto body = AddPane(splitter.root.Get(), -1, 0, L"Body");
    auto foot = AddPane(splitter.root.Get(), -1, 0, L"Foot");
    ASSERT_EQ(AsChild(bar.Get())->put_FixedSize(25), S_OK);
    ASSERT_EQ(AsChild(foot.Get())->put_MinSize(150), S_OK);
    // Going to 601 and back makes the control lay out again with the new limits while ending at
    // the original height.
    splitter.Resize(400, 601);
    splitter.Resize(400, 600);
    LONG size = 0;
    AsChild(bar.Get())->get_size(&size);
    EXPECT_EQ(size, 25);
    // At 200 the two limits alone need 25 + 150 = 175, so Body is left with 25 at most. The bottom
    // of Foot must still meet the window edge at each height.
    for (int height : {500, 300, 200}) {
        splitter.Resize(400, height);
        AsChild(bar.Get())->get_size(&size);
        EXPECT_EQ(size, 25) << height;
        AsChild(foot.Get())->get_size(&size);
        EXPECT_GE(size, 150) << height;
        EXPECT_EQ(RectOf(foot.Get()).bottom, height);
    }
    ComPtr<IQdSplitterParent> parent;
    splitter.root.As(&parent);
    // S_FALSE is also a success code, so the answers are compared exactly; SUCCEEDED would accept
    // both. Bar has a fixed size, and Foot is the last child with no pane after it to trade space
    // with.
    EXPECT_EQ(parent->IsSizerEnabled(AsChild(bar.Get()).Get()), S_FALSE);
    EXPECT_EQ(parent->IsSizerEnabled(AsChild(body.Get()).Get()), S_OK);
    EXPECT_EQ(parent->IsSizerEnabled(AsChild(foot.Get()).Get()), S_FALSE);
}

// The outer array holds only the inner one, so it becomes empty only once the inner one has gone.
// A single pass from the top down would leave it behind.
TEST(SplitterLayout, EmptyContainersAreRemovedBottomUp)
{
    HostedSplitter splitter(400, 300);
    ASSERT_TRUE(splitter.root);
    auto outer = AddArray(splitter.root.Get(), -1, 0);
    auto inner = AddArray(outer.Get(), -1, 0);
    auto kept = AddPane(splitter.root.Get(), -1, 0, L"Kept");
    ComPtr<IQdSplitterParent> root;
    splitter.root.As(&root);
    ASSERT_EQ(root->RemoveEmptyParents(), S_OK);
    EXPECT_EQ(DescribeTree(splitter.root.Get()), L"array: 0 0 400 300\n  Kept: 0 0 400 300\n");
}

// B sits in a wrapper array that is itself a child of the root. Inserting B into the root moves
// the whole wrapper to index 0, with B still inside it, instead of pulling B out; both children
// keep half of the 300.
TEST(SplitterLayout, InsertingAPaneOfTheSameArrayOnlyMovesIt)
{
    HostedSplitter splitter(300, 300);
    ASSERT_TRUE(splitter.root);
    auto a = AddPane(splitter.root.Get(), -1, 0, L"A");
    auto wrapper = AddArray(splitter.root.Get(), -1, 0);
    auto b = AddPane(wrapper.Get(), -1, 0, L"B");
    ASSERT_EQ(splitter.root->Insert(0, 0, AsChild(b.Get()).Get()), S_OK);
    EXPECT_EQ(DescribeTree(splitter.root.Get()),
              L"array: 0 0 300 300\n  array: 0 0 300 150\n    B: 0 0 300 143\n  A: 0 150 300 300\n");
    // A null child is refused with an error code, not ignored.
    EXPECT_EQ(splitter.root->Insert(0, 0, nullptr), E_INVALIDARG);
}

} // namespace
} // namespace kinovane::testing
