// The shell's rules that need no window: switches, the first frame rectangle,
// status-bar parts, log lines, path texts and the time of an animation frame.
#include "HostSlots.h"
#include "ProgramLog.h"
#include "ShellPaths.h"
#include "StartupRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kinovane::shell;

// Either '/' or '-' introduces the switch and case is ignored, but the whole word must close the
// line: "/regserve" and a switch followed by "now" both fail.
TEST(StartupRules, RegistrationSwitchMustEndTheLine)
{
    struct Case {
        const char* line;
        bool registration;
    };
    const Case cases[] = {
        {"Kinovane.exe /regserver", true},
        {"Kinovane.exe -UnregServer", true},
        {"\"C:/Program Files/Kinovane.exe\" /REGSERVER", true},
        {"Kinovane.exe -RegServer now", false},
        {"Kinovane.exe /regserve", false},
        {"Kinovane.exe", false},
        {"Kinovane.exe -", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsRegistrationSwitch(c.line), c.registration) << c.line;
    EXPECT_FALSE(IsRegistrationSwitch(nullptr));
}

TEST(StartupRules, FrameIsCentredAndAtMost900By700)
{
    struct Case {
        RECT desktop;
        RECT frame;
    };
    // Width and height are limited separately, then the rest is halved: (1280 - 900) / 2 = 190 and
    // (1024 - 700) / 2 = 162. The 901 by 701 desktop leaves one spare pixel each way, which halves
    // to 0; the 640 wide one fills its width yet is still centred vertically.
    const Case cases[] = {
        {{0, 0, 1280, 1024}, {190, 162, 1090, 862}},
        {{0, 0, 800, 600}, {0, 0, 800, 600}},
        {{0, 0, 901, 701}, {0, 0, 900, 700}},
        {{0, 0, 640, 1024}, {0, 162, 640, 862}},
    };
    for (const Case& c : cases) {
        const RECT frame = FrameRectForDesktop(c.desktop);
        EXPECT_EQ(frame.left, c.frame.left);
        EXPECT_EQ(frame.top, c.frame.top);
        EXPECT_EQ(frame.right, c.frame.right);
        EXPECT_EQ(frame.bottom, c.frame.bottom);
    }
}

TEST(StartupRules, StatusPartEdgesFollowTheWidth)
{
    // The first three edges lie 475, 325 and 200 pixels left of the right end, so 884 gives 409,
    // 559 and 684. A narrow bar yields a negative edge, as 400 - 475 = -75 shows; it is not raised
    // to 0. The closing -1 is the status bar's own value for a part that reaches the right border.
    EXPECT_EQ(StatusPartEdges(400), (std::array<int, 4>{-75, 75, 200, -1}));
    EXPECT_EQ(StatusPartEdges(884), (std::array<int, 4>{409, 559, 684, -1}));
}

// Elapsed time is an unsigned 32-bit difference, which stays right across a wrap: from 0xFFFFFF00
// to 0x10 is 256 + 16 = 272. A null text still produces a line with its time.
TEST(ProgramLog, LineEndsInElapsedMillisecondsAndCrLf)
{
    EXPECT_EQ(FormatLogLine("Startup successful", 1000, 1315), "Startup successful (315)\r\n");
    // The tick counter wrapped since the start.
    EXPECT_EQ(FormatLogLine("Exited", 0xFFFFFF00u, 0x10u), "Exited (272)\r\n");
    EXPECT_EQ(FormatLogLine(nullptr, 5, 5), " (0)\r\n");
}

TEST(ShellPaths, ResolvePathAgainstAFolder)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* resolved;
    };
    // A leading '\' is skipped like a "." step, so "\a.bmp" lands in the folder and not at the
    // drive's root. With three climbs from "C:\chars", the first two use up "chars" and "C:", and
    // the third has nothing left to remove, hence the empty result.
    const Case cases[] = {
        {"a.bmp", "C:\\chars\\", "C:\\chars\\a.bmp"},
        {"./a.bmp", "C:\\chars", "C:\\chars\\a.bmp"},
        {"../tex/a.bmp", "C:\\chars\\hero\\", "C:\\chars\\tex\\a.bmp"},
        {"..\\..\\a.bmp", "C:\\chars\\hero", "C:\\a.bmp"},
        {"D:/other/a.bmp", "C:\\chars", "D:\\other\\a.bmp"},
        {"\\a.bmp", "C:\\chars", "C:\\chars\\a.bmp"},
        {"..\\..\\..\\a.bmp", "C:\\chars", ""},
        {"..", "C:\\chars", ""},
        {"", "C:\\chars", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolvePath(c.path, c.folder), c.resolved) << c.path << " in " << c.folder;
    EXPECT_EQ(ResolvePath("a.bmp", nullptr), "");
    EXPECT_EQ(ResolvePath(nullptr, "C:\\"), "");
}

TEST(ShellPaths, TitleAndFolderOfAPath)
{
    EXPECT_EQ(FileTitleOf("C:\\chars\\hero.ugh"), "hero");
    // Only the last dot starts the extension, so "hero.v2" keeps its inner one.
    EXPECT_EQ(FileTitleOf("C:/chars/hero.v2.ugh"), "hero.v2");
    EXPECT_EQ(FileTitleOf("hero"), "hero");
    EXPECT_EQ(FolderOf("C:\\chars\\hero.ugh"), "C:\\chars\\");
    EXPECT_EQ(FolderOf("hero.ugh"), "");
}

TEST(ShellPaths, ExtensionListSplitsAtSlashes)
{
    using List = std::vector<std::string>;
    EXPECT_EQ(SplitExtensionList("character"), List{"character"});
    // Lists of several items stand in parentheses because the macro would otherwise take the
    // commas inside the braces as argument separators.
    EXPECT_EQ(SplitExtensionList("ui/ \tmore/\r\nlast"), (List{"ui", "more", "last"}));
    EXPECT_EQ(SplitExtensionList("ui//x/"), (List{"ui", "x"}));
    EXPECT_EQ(SplitExtensionList(""), List{});
    // The remaining 73 letters must vanish and not show up as a second piece.
    EXPECT_EQ(SplitExtensionList(std::string(200, 'a')), List{std::string(127, 'a')});
}

TEST(ShellPaths, SchemaFoldersOfANewRoot)
{
    struct Case {
        const wchar_t* base;
        const wchar_t* extensions;
        const wchar_t* baseFolder;
        const wchar_t* schemaPath;
    };
    // A null base with extensions becomes "/", so the path starts with a slash. Without extensions
    // no '/' is added, and the base's own closing slash is taken off the path but stays in
    // baseFolder.
    const Case cases[] = {
        {L"schema\\", L"character", L"schema\\", L"schema/character"},
        {L"schema\\", L"/ui/", L"schema\\", L"schema/ui"},
        {nullptr, L"mine", L"/", L"/mine"},
        {L"schema", L"dialog", L"schema/", L"schema/dialog"},
        {L"schema\\", nullptr, L"schema\\", L"schema"},
    };
    for (const Case& c : cases) {
        const SchemaFolders folders = MakeSchemaFolders(c.base, c.extensions);
        EXPECT_EQ(folders.baseFolder, c.baseFolder);
        EXPECT_EQ(folders.schemaPath, c.schemaPath);
    }
}

TEST(ShellPaths, ExtensionFoldersStayInsideTheProgramFolder)
{
    struct Case {
        const wchar_t* extensions;
        bool inside;
    };
    // One leading slash is dropped before the check, so "\\server\share" is still refused for the
    // second one. In "//\rooted" the other '/' only makes an empty piece, and "\rooted" behind it
    // is refused. Blanks before a piece are skipped but those after it stay, so "ui/.. " reaches
    // the climb test as ".. " and "ui/ . ." as ". .".
    const Case cases[] = {
        {nullptr, true},         {L"", true},
        {L"character", true},    {L"/ui/more/", true},
        {L"ui\\sub", true},      {L"mine/./x", true},
        {L"..hidden/x", true},   {L"..", false},
        {L"ui/..", false},       {L"ui/sub\\..\\..", false},
        {L"ui/...", false},      {L"ui/.. ", false},
        {L"ui/ . .", false},     {L"C:\\schema", false},
        {L"ui/x:stream", false}, {L"\\\\server\\share", false},
        {L"//\\rooted", false},
    };
    // The cast makes a failure print the pointer's address, not the wide text.
    for (const Case& c : cases)
        EXPECT_EQ(ExtensionsStayInside(c.extensions), c.inside) << static_cast<const void*>(c.extensions);
}

TEST(HostSlots, FrameTimeNeverDividesByZero)
{
    EXPECT_EQ(FrameToMilliseconds(30, 30.0f), 1000u);
    EXPECT_EQ(FrameToMilliseconds(15, 30.0f), 500u) << "a mesh pose at frame 15 of 30 FPS asks 500 ms";
    EXPECT_EQ(FrameToMilliseconds(1, 3.0f), 333u);
    EXPECT_EQ(FrameToMilliseconds(30, 0.0f), 0u);
    EXPECT_EQ(FrameToMilliseconds(30, -24.0f), 0u);
    // NaN needs its own case because every ordered comparison with it is false, so a guard that
    // only asks for a rate <= 0 would let it through.
    EXPECT_EQ(FrameToMilliseconds(30, std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(FrameToMilliseconds(-5, 30.0f), 0u);
}
