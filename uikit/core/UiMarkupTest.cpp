// Loading markup into trees: the two passes, tags, names and paths.
#include "UiTestHost.h"

#include "UiEvents.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// A plain node that records what the passes do to it.
class CRecordingNode : public CUiNode {
public:
    // Answering 1 means refused, yet loading goes on, since ApplyAttributes ignores the answer.
    int SetAttribute(const char* name, const char* text) override
    {
        log.push_back(std::string(name) + "=" + text);
        return 1;
    }
    void BeginAttributes() override { log.push_back("begin"); }
    void EndAttributes() override { log.push_back("end"); }
    std::vector<std::string> log;
};

TEST(UiMarkup, LoadNamesTheNodeAndAppliesTheOutermostAttributes)
{
    CRecordingNode node;
    const std::string path =
        WriteTempFile("<anything name='main' x='5'><onevent name='click'/><hotkey/><button/></anything>");
    EXPECT_EQ(node.Load(path.c_str()), 1);
    DeleteFileA(path.c_str());
    EXPECT_EQ(node.GetName(), "main");
    // The name is in the log although the first pass has already set it, because the second pass
    // hands on every attribute. The attributes of the onevent element go to its binding and not to
    // this node.
    EXPECT_EQ(node.log, (std::vector<std::string>{"begin", "name=main", "x=5", "end"}));
    EXPECT_EQ(node.GetBindings().size(), 1u); // "onevent" and "hotkey" are taken under any node
    EXPECT_EQ(node.GetHotkeyCount(), 1u);
}

TEST(UiMarkup, UnreadableOrBrokenFilesGiveAnEmptyNode)
{
    const char* texts[] = {"<a name='x'><window name='w'/>", "not xml at all", "", "<a name='x'><b></a>"};
    for (const char* text : texts) {
        UiFixture ui;
        // The name set beforehand shows that a failed load still runs both passes, on an empty
        // document, and so overwrites it.
        ui.root.SetName("before");
        ui.Load(text);
        EXPECT_EQ(ui.root.GetName(), "") << text;
        EXPECT_EQ(ui.root.GetChildCount(), 0) << text;
    }
    UiFixture ui;
    // Load answers 1 for a missing file and a null path too, so the result says nothing about
    // success.
    EXPECT_EQ(ui.root.Load("Z:\\no\\such\\file.xml"), 1);
    EXPECT_EQ(ui.root.Load(nullptr), 1);
    EXPECT_EQ(ui.root.GetChildCount(), 0);
}

TEST(UiMarkup, UnknownTagsAreSkippedWithTheirSubtrees)
{
    UiFixture ui;
    // The window tag of inner is known, but BuildTree does not go below an element that got no
    // node. The unknown attribute bogus does not stop outer from being created.
    ui.Load("<ui name='r'><mystery name='m'><window name='inner'/></mystery><window name='outer' bogus='1'/></ui>");
    EXPECT_EQ(ui.root.GetChildCount(), 1);
    EXPECT_EQ(ui.Find("inner"), nullptr);
    EXPECT_NE(ui.Find("outer"), nullptr);
}

TEST(UiMarkup, ParentsGetTheirAttributesBeforeChildrenAndEndAfterThem)
{
    UiFixture ui;
    // A percent width resolves against a parent whose attributes came first.
    ui.Load("<ui><window name='p' width='200' height='100'><window name='c' width='50%' height='25%'/></window></ui>");
    CUiElement* child = ui.Find("c");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetWidth(), 100);
    EXPECT_EQ(child->GetHeight(), 25);
    EXPECT_EQ(ui.root.GetRedrawLock(), 1); // the host's Create frees it
    ui.Start();
    EXPECT_EQ(ui.root.GetRedrawLock(), 0);
}

TEST(UiMarkup, ALaterAttributeOfTheSameNameWins)
{
    UiFixture ui;
    // To XML, x and X are different names, so both are legal; the node ignores case and takes them
    // in document order.
    ui.Load("<ui><window name='w' x='1' X='7'/></ui>");
    EXPECT_EQ(ui.Find("w")->GetX(), 7);
}

TEST(UiMarkup, DeepNestingIsRefusedWithoutHarm)
{
    std::string deep = "<ui>";
    for (int i = 0; i < 2000; ++i)
        deep += "<window>";
    for (int i = 0; i < 2000; ++i)
        deep += "</window>";
    deep += "</ui>";
    UiFixture ui;
    ui.Load(deep);
    // The whole document is refused, so not even the outermost window appears. Both load passes
    // recurse once per level, so depth costs stack.
    EXPECT_EQ(ui.root.GetChildCount(), 0);
}

TEST(UiMarkup, ResolvesPathsThatBeginWithADotAgainstTheBaseFolder)
{
    UiFixture ui;
    ui.root.baseFolder = "C:\\app";
    char buffer[64];
    EXPECT_STREQ(ui.root.ResolvePath(".\\ui\\x.xml", buffer, sizeof buffer), "C:\\app\\ui\\x.xml");
    EXPECT_STREQ(ui.root.ResolvePath("D:\\x.xml", buffer, sizeof buffer), "D:\\x.xml");
    // Of the 12 bytes one is for the terminator; 6 characters of folder leave room for 5 more,
    // "\a-lo".
    EXPECT_STREQ(ui.root.ResolvePath(".\\a-long-name", buffer, 12), "C:\\app\\a-lo");
    EXPECT_STREQ(ui.root.ResolvePath("abcdefgh", buffer, 4), "abc");
    EXPECT_EQ(ui.root.ResolvePath(nullptr, buffer, sizeof buffer), nullptr);
    EXPECT_EQ(ui.root.ResolvePath("x", nullptr, 4), nullptr);

    CUiNode plain; // no owner: no base folder
    EXPECT_STREQ(plain.ResolvePath(".\\y", buffer, sizeof buffer), "\\y");
}

TEST(UiMarkup, LoadsFilesNamedRelativeToTheBaseFolder)
{
    UiFixture ui;
    const std::string path = WriteTempFile("<ui name='loaded'><window name='w'/></ui>");
    const std::size_t slash = path.find_last_of('\\');
    // The folder is cut before the slash, which stays at the front of the relative part.
    ui.root.baseFolder = path.substr(0, slash);
    ui.root.Load(("." + path.substr(slash)).c_str());
    DeleteFileA(path.c_str());
    EXPECT_EQ(ui.root.GetName(), "loaded");
    EXPECT_NE(ui.Find("w"), nullptr);
}

TEST(UiMarkup, ASecondLoadAddsChildrenAfterTheFirst)
{
    UiFixture ui;
    ui.Load("<ui name='one'><window name='a'/></ui>");
    ui.Load("<ui name='two'><window name='b'/></ui>");
    // Load does not clear the node first: the name is replaced and the children are appended.
    EXPECT_EQ(ui.root.GetName(), "two");
    ASSERT_EQ(ui.root.GetChildCount(), 2);
    EXPECT_EQ(ui.root.GetChild(0)->GetName(), "a");
    EXPECT_EQ(ui.root.GetChild(1)->GetName(), "b");
}

} // namespace
} // namespace kinovane::testing
