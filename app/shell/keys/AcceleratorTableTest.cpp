// Key bindings: the table that maps keys to bound scripts, the routing of key
// messages to it, the ".bind" files and the built-in keys given back.
#include "BindingFiles.h"
#include "CommandObjects.h"
#include "HeldKey.h"
#include "KeyRouting.h"
#include "MenuFixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <utility>

using namespace kinovane;
using namespace kinovane::shell;
using namespace kinovane::testing;

namespace {

// Drives key messages, binding changes and binding files through the table of a fixture root and
// looks at two outcomes: the commands that reached the owner, and the Key and Modifiers left on
// the objects. Press routes a message with chosen modifiers, Bind changes an object's key and lets
// the table hear it, and Keys reads the values back. BuildBars loads the bindings, so a test adds
// its own scripts to the root before that call. The key pressed last stays held in the table until
// its key-up, another key-down or ForgetHeldKey.
constexpr LPARAM kRepeat = LPARAM(1) << 30;
constexpr LPARAM kAltContext = LPARAM(1) << 29;

// Adds to the menu fixture a modifier state that tests set by hand and one file path for the
// binding file tests.
class Bindings : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // Routing asks this reader for the modifiers, so held_ stands in for the real keyboard.
        // The reader captures the fixture and is replaced in TearDown before the fixture goes.
        previousReader_ = SetModifierReader([this] { return held_; });
    }
    void TearDown() override
    {
        SetModifierReader(previousReader_);
        std::error_code ignored;
        // The overload with an error code does not throw when a test never wrote the file.
        std::filesystem::remove(file_, ignored);
        MenuFixture::TearDown();
    }
    // Routes a key message as the program's loop does, with `held` modifiers down.
    BOOL Press(UINT message, WPARAM key, LPARAM flags, DWORD held)
    {
        // Set before routing, which reads it through the modifier reader.
        held_ = held;
        MSG msg{owner_.window, message, key, flags, 0, {}};
        // FALSE means that a binding took the message, TRUE that it is still to be dispatched.
        return RouteKeyMessage(&msg, owner_.window, nullptr, table_.Get());
    }
    std::string ReadAll(const std::wstring& path)
    {
        // Binary, so that the line ends stay as written and can be compared byte for byte.
        std::ifstream in(std::filesystem::path(path), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void WriteAll(const std::string& bytes)
    {
        // The stream closes when the function returns, so the file is complete before a test loads
        // it.
        std::ofstream out(std::filesystem::path(file_), std::ios::binary);
        out << bytes;
    }
    // Gives the object a key as the bindings dialog does: the values, then
    // the change of its Accelerator that the table hears.
    void Bind(IUserObject* object, LONG key, DWORD modifiers)
    {
        // Both values are in place before the event, as the table reads them when it hears it.
        SetLong(object, L"Modifiers", LONG(modifiers));
        SetLong(object, L"Key", key);
        VARIANT empty{};
        object->FirePropertyChangeByName(L"Accelerator", &empty, &empty, FALSE);
    }
    // Key and modifier mask in decimal: Ctrl+Shift+O reads "79/5", no key "-1/0".
    std::wstring Keys(const wchar_t* path)
    {
        ComPtr<IUserObject> object = Script(path);
        return std::to_wstring(LongOf(object.Get(), L"Key")) + L"/" +
               std::to_wstring(LongOf(object.Get(), L"Modifiers"));
    }

    ModifierReader previousReader_;
    DWORD held_ = 0;
    // Test processes run side by side: each writes a file of its own.
    std::wstring file_ = std::filesystem::temp_directory_path().wstring() + L"\\kinovane-bindings-test-" +
                         std::to_wstring(GetCurrentProcessId()) + L".bind";
};

TEST_F(Bindings, KeysFireTheirBindingOnceAndOnlyOnAnExactMatch)
{
    BuildBars();
    struct Case {
        const char* what;
        UINT message;
        WPARAM key;
        LPARAM flags;
        DWORD held;
        std::vector<UINT> commands;
        BOOL dispatch;
    };
    // `dispatch` is TRUE wherever `commands` is empty: a key that no binding takes goes on to the
    // window. Ctrl+Shift is mask 5 and does not match the 1 of Ctrl+N, since masks are compared
    // whole.
    const Case cases[] = {
        {"Ctrl+N", WM_KEYDOWN, 'N', 0, kModifierCtrl, {32912}, FALSE},
        {"Ctrl+N held: auto-repeat", WM_KEYDOWN, 'N', kRepeat, kModifierCtrl, {}, TRUE},
        {"Ctrl+Shift+N is not Ctrl+N", WM_KEYDOWN, 'N', 0, kModifierCtrl | kModifierShift, {}, TRUE},
        {"N alone", WM_KEYDOWN, 'N', 0, 0, {}, TRUE},
        {"Ctrl+Z runs Undo", WM_KEYDOWN, 'Z', 0, kModifierCtrl, {32917}, FALSE},
        {"Ctrl+Shift+O", WM_KEYDOWN, 'O', 0, kModifierCtrl | kModifierShift, {32913}, FALSE},
        {"key up", WM_KEYUP, 'N', 0, kModifierCtrl, {}, TRUE},
    };
    for (const Case& c : cases) {
        owner_.commands.clear();
        EXPECT_EQ(Press(c.message, c.key, c.flags, c.held), c.dispatch) << c.what;
        EXPECT_EQ(owner_.commands, c.commands) << c.what;
        // The key goes up before the next case presses it again.
        Press(WM_KEYUP, c.key, 0, c.held);
    }
}

TEST_F(Bindings, AKeyHeldDownFiresOnceUntilItGoesUp)
{
    BuildBars();
    const std::vector<UINT> undo{32917};
    // True only if this message alone ran Undo once: the list is cleared first and must equal
    // exactly one command.
    const auto fires = [&](UINT message, WPARAM key, LPARAM flags = 0) {
        owner_.commands.clear();
        Press(message, key, flags, kModifierCtrl);
        return owner_.commands == undo;
    };
    EXPECT_TRUE(fires(WM_KEYDOWN, 'Z'));
    // A repeat whose previous-state bit was lost while the key was held.
    EXPECT_FALSE(fires(WM_KEYDOWN, 'Z')) << "a repeat without its bit";
    EXPECT_FALSE(fires(WM_KEYDOWN, 'Z', kRepeat));
    EXPECT_FALSE(fires(WM_KEYUP, 'Z'));
    EXPECT_TRUE(fires(WM_KEYDOWN, 'Z')) << "pressed again after it went up";
    // Another key going up leaves Z held.
    Press(WM_KEYUP, 'N', 0, kModifierCtrl);
    // OnKeyUp clears the held key only for the key it remembers, so the table still counts Z as
    // down.
    EXPECT_FALSE(fires(WM_KEYDOWN, 'Z'));
    // The program lost the activation: the key went up elsewhere.
    table_->ForgetHeldKey();
    EXPECT_TRUE(fires(WM_KEYDOWN, 'Z')) << "pressed again after the program came back";
}

TEST_F(Bindings, KeysHeldThroughTheSystemInputFireTheirBindings)
{
    // Merged before BuildBars, so that the script's key is among those loaded.
    ASSERT_EQ(root_->MergeSchemaXML(L"<schema><Folder name=\"Scripts\"><Command name=\"AltR\" CommandID=\"33010\" "
                                    L"Key=\"R\" Modifiers=\"Alt\"/></Folder></schema>"),
              S_OK);
    BuildBars();
    // The modifiers come from the key state itself, as in the program.
    SetModifierReader({});
    struct Case {
        const char* what;
        std::vector<WORD> held;
        UINT message;
        WPARAM key;
        LPARAM flags;
        std::vector<UINT> commands;
    };
    const Case cases[] = {
        {"Ctrl+Z", {VK_CONTROL}, WM_KEYDOWN, 'Z', 0, {32917}},
        {"Ctrl+Z repeating while held", {VK_CONTROL}, WM_KEYDOWN, 'Z', kRepeat, {}},
        {"Ctrl+N", {VK_CONTROL}, WM_KEYDOWN, 'N', 0, {32912}},
        {"Ctrl+Shift+N is not Ctrl+N", {VK_CONTROL, VK_SHIFT}, WM_KEYDOWN, 'N', 0, {}},
        {"Ctrl+Shift+O", {VK_CONTROL, VK_SHIFT}, WM_KEYDOWN, 'O', 0, {32913}},
        {"Alt+R with Alt held", {VK_MENU}, WM_SYSKEYDOWN, 'R', kAltContext, {33010}},
        {"Alt+R after Alt went up: the message carries it", {}, WM_SYSKEYDOWN, 'R', kAltContext, {33010}},
        {"Z alone", {}, WM_KEYDOWN, 'Z', 0, {}},
    };
    for (const Case& c : cases) {
        owner_.commands.clear();
        {
            // Held through pointers, so growing the vector does not move the held keys. They last
            // for the key-down and key-up and go at the end of the inner block, before the next
            // case sets its own.
            std::vector<std::unique_ptr<CHeldKey>> holding;
            for (WORD key : c.held)
                holding.push_back(std::make_unique<CHeldKey>(key));
            MSG msg{owner_.window, c.message, c.key, c.flags, 0, {}};
            EXPECT_EQ(RouteKeyMessage(&msg, owner_.window, nullptr, table_.Get()), c.commands.empty() ? TRUE : FALSE)
                << c.what;
            // The key-up frees the key for the next case: both Alt+R rows press R, and without it
            // the second would count as a repeat. Its kind follows the key-down, system or plain.
            MSG up{owner_.window, c.message == WM_SYSKEYDOWN ? UINT(WM_SYSKEYUP) : UINT(WM_KEYUP), c.key, 0, 0, {}};
            RouteKeyMessage(&up, owner_.window, nullptr, table_.Get());
        }
        EXPECT_EQ(owner_.commands, c.commands) << c.what;
    }
}

TEST_F(Bindings, AltComesFromTheMessageWhenTheKeyStateLostIt)
{
    ASSERT_EQ(root_->MergeSchemaXML(L"<schema><Folder name=\"Scripts\"><Command name=\"AltR\" CommandID=\"33010\" "
                                    L"Key=\"R\" Modifiers=\"Alt\"/></Folder></schema>"),
              S_OK);
    BuildBars();
    // The reader says that no modifier is down; the message's context bit adds Alt, so 0 becomes 2
    // and matches the script.
    EXPECT_FALSE(Press(WM_SYSKEYDOWN, 'R', kAltContext, 0));
    EXPECT_EQ(owner_.commands, (std::vector<UINT>{33010}));
    owner_.commands.clear();
    EXPECT_TRUE(Press(WM_KEYDOWN, 'R', kAltContext, 0)) << "only a system key carries Alt";
    EXPECT_TRUE(owner_.commands.empty());
}

TEST_F(Bindings, TypingIntoAnEditBoxFiresNothing)
{
    BuildBars();
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, owner_.window, nullptr, nullptr,
                                nullptr);
    ShowWindow(owner_.window, SW_SHOW);
    SetFocus(edit);
    // With the focus elsewhere the checks below would prove nothing about edit boxes.
    ASSERT_EQ(GetFocus(), edit);
    EXPECT_TRUE(Press(WM_KEYDOWN, 'N', 0, kModifierCtrl));
    EXPECT_TRUE(owner_.commands.empty());
    // Ctrl+Z held down outside the box goes up inside it: pressed again
    // outside, it is a new press.
    SetFocus(owner_.window);
    EXPECT_FALSE(Press(WM_KEYDOWN, 'Z', 0, kModifierCtrl));
    SetFocus(edit);
    // The key-up must reach the table even while the box has the focus, or Z would stay held and
    // the next press would be dropped as a repeat.
    Press(WM_KEYUP, 'Z', 0, kModifierCtrl);
    SetFocus(owner_.window);
    // The first press already ran Undo; cleared, so that only the second is counted.
    owner_.commands.clear();
    EXPECT_FALSE(Press(WM_KEYDOWN, 'Z', 0, kModifierCtrl)) << "the key went up in the edit box";
    EXPECT_EQ(owner_.commands, (std::vector<UINT>{32917}));
    DestroyWindow(edit);
}

// Ctrl+Z and Ctrl+Y in an edit box undo and redo the program's steps while
// the box holds nothing typed (its text was filled in or committed); typed
// text is the box's own to undo.
TEST_F(Bindings, UndoKeysReachTheProgramFromAnEditBoxWithNothingTyped)
{
    BuildBars();
    HWND edit = CreateWindowExW(0, L"EDIT", L"12", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, owner_.window, nullptr,
                                nullptr, nullptr);
    ShowWindow(owner_.window, SW_SHOW);
    SetFocus(edit);
    ASSERT_EQ(GetFocus(), edit);
    const struct {
        const char* what;
        bool typed;
        WPARAM key;
        DWORD held;
        std::vector<UINT> commands;
    } cases[] = {
        {"Ctrl+Z, nothing typed", false, 'Z', kModifierCtrl, {32917}},
        {"Ctrl+Y, nothing typed", false, 'Y', kModifierCtrl, {32918}},
        {"Ctrl+Z after typing", true, 'Z', kModifierCtrl, {}},
        {"Ctrl+Y after typing", true, 'Y', kModifierCtrl, {}},
        {"Ctrl+Shift+Z is no undo key", false, 'Z', kModifierCtrl | kModifierShift, {}},
        {"Z alone is typed", false, 'Z', 0, {}},
    };
    for (const auto& c : cases) {
        owner_.commands.clear();
        // The modify flag is what separates typed text from filled-in text here, so the test sets
        // it instead of sending characters.
        SendMessageW(edit, EM_SETMODIFY, c.typed ? TRUE : FALSE, 0);
        EXPECT_EQ(Press(WM_KEYDOWN, c.key, 0, c.held), c.commands.empty() ? TRUE : FALSE) << c.what;
        EXPECT_EQ(owner_.commands, c.commands) << c.what;
    }
    DestroyWindow(edit);
}

TEST_F(Bindings, ADuplicateKeyAtLoadIsLoggedAndUnbound)
{
    ASSERT_EQ(root_->MergeSchemaXML(L"<schema><Folder name=\"Scripts\"><Command name=\"Twin\" CommandID=\"33011\" "
                                    L"Key=\"N\" Modifiers=\"Ctrl\"/></Folder></schema>"),
              S_OK);
    // In place before BuildBars, because loading writes the log line.
    CLogCapture log;
    BuildBars();
    EXPECT_EQ(log.Count(L"Duplicate accelerator key found: ./Schema/Scripts/Twin"), 1u);
    EXPECT_EQ(Keys(L"./Schema/Scripts/Twin"), L"-1/0");
    EXPECT_EQ(Keys(L"./Schema/Scripts/FileScripts/New"), std::to_wstring('N') + L"/1") << "the first keeps it";
    // A later change that takes a bound key is refused silently.
    Bind(Script(L"./Schema/Scripts/FileScripts/Open").Get(), 'N', kModifierCtrl);
    // Open also loses its own Ctrl+Shift+O: Refresh takes out the old entry before Add refuses the
    // new key.
    EXPECT_EQ(Keys(L"./Schema/Scripts/FileScripts/Open"), L"-1/0");
    EXPECT_EQ(table_->Find('N', kModifierCtrl)->object.Get(), Script(L"./Schema/Scripts/FileScripts/New").Get());
}

// One key under many modifier combinations, bound in no particular order:
// each combination finds its own script, before and after one is unbound.
TEST_F(Bindings, EveryModifierCombinationOfAKeyFindsItsOwnBinding)
{
    // All eight masks of Ctrl, Alt and Shift, 0 to 7, out of order; script Q6 has mask 6 and
    // command 33026.
    const DWORD order[] = {6, 0, 7, 3, 1, 5, 2, 4};
    std::wstring xml = L"<schema><Folder name=\"Scripts\">";
    for (DWORD modifiers : order)
        xml += L"<Command name=\"Q" + std::to_wstring(modifiers) + L"\" CommandID=\"" +
               std::to_wstring(33020 + modifiers) + L"\"/>";
    ASSERT_EQ(root_->MergeSchemaXML((xml + L"</Folder></schema>").c_str()), S_OK);
    BuildBars();
    const auto bind = [&](DWORD modifiers, LONG key) {
        Bind(Script((L"./Schema/Scripts/Q" + std::to_wstring(modifiers)).c_str()).Get(), key, key < 0 ? 0 : modifiers);
    };
    for (DWORD modifiers : order)
        bind(modifiers, 'Q');
    const auto found = [&](DWORD modifiers) -> IUserObject* {
        const CAcceleratorTable::Entry* entry = table_->Find('Q', modifiers);
        return entry ? entry->object.Get() : nullptr;
    };
    for (DWORD modifiers : order)
        EXPECT_EQ(found(modifiers), Script((L"./Schema/Scripts/Q" + std::to_wstring(modifiers)).c_str()).Get())
            << "modifiers " << modifiers;
    // Mask 3 is Ctrl+Alt. The entry's place empties, and an entry that had probed past it must
    // still be found.
    bind(3, -1);
    EXPECT_EQ(found(3), nullptr) << "unbound";
    for (DWORD modifiers : order)
        if (modifiers != 3) {
            EXPECT_EQ(found(modifiers), Script((L"./Schema/Scripts/Q" + std::to_wstring(modifiers)).c_str()).Get())
                << "modifiers " << modifiers << " after another was unbound";
        }
}

// Bindings that compete for keys, changed one after another: a taken key
// refuses the newcomer, a key moves with its object, and a freed key goes
// to the next object that asks for it.
TEST_F(Bindings, AKeyBelongsToItsFirstClaimUntilThatObjectLetsItGo)
{
    ASSERT_EQ(root_->MergeSchemaXML(L"<schema><Folder name=\"Scripts\"><Command name=\"A\" CommandID=\"33030\"/>"
                                    L"<Command name=\"B\" CommandID=\"33031\"/><Command name=\"C\" "
                                    L"CommandID=\"33032\"/></Folder></schema>"),
              S_OK);
    BuildBars();
    const auto script = [&](wchar_t name) { return Script((std::wstring(L"./Schema/Scripts/") + name).c_str()); };
    struct Claim {
        LONG key;
        DWORD modifiers;
    };
    // The steps build on one another: each starts from the bindings that the one before it left,
    // so they cannot be reordered.
    struct Step {
        const char* what;
        wchar_t object;
        Claim claim;
        // The object's Key/Modifiers afterwards, and every key's owner ('-' none).
        const wchar_t* keys;
        const char* owners;
    };
    // The owners of Q/Ctrl, Q/Ctrl+Shift, Q alone, Q/8, W/Ctrl and E alone.
    const Claim probes[] = {{'Q', kModifierCtrl},
                            {'Q', kModifierCtrl | kModifierShift},
                            {'Q', 0},
                            {'Q', 8},
                            {'W', kModifierCtrl},
                            {'E', 0}};
    // Each `owners` string has one letter per probe, in the order of `probes`. Once A moves to E,
    // "-B--CA" says that Ctrl+Q is free, B has Ctrl+Shift+Q, C has Ctrl+W and A has E. In `keys`,
    // 81 is Q, 87 is W and 69 is E.
    const Step steps[] = {
        {"A takes Ctrl+Q", 'A', {'Q', kModifierCtrl}, L"81/1", "A-----"},
        {"B asks for Ctrl+Q: refused", 'B', {'Q', kModifierCtrl}, L"-1/0", "A-----"},
        {"B takes Ctrl+Shift+Q", 'B', {'Q', kModifierCtrl | kModifierShift}, L"81/5", "AB----"},
        {"C takes Ctrl+W", 'C', {'W', kModifierCtrl}, L"87/1", "AB--C-"},
        {"A moves to E: Ctrl+Q is free", 'A', {'E', 0}, L"69/0", "-B--CA"},
        {"B takes the freed Ctrl+Q and lets Ctrl+Shift+Q go", 'B', {'Q', kModifierCtrl}, L"81/1", "B---CA"},
        {"C moves to Q with a modifier bit beyond Ctrl, Alt and Shift", 'C', {'Q', 8}, L"81/8", "B--C-A"},
        {"A asks for Ctrl+Q: refused, and E goes with it", 'A', {'Q', kModifierCtrl}, L"-1/0", "B--C--"},
        {"C moves to a key beyond the table: bound nowhere", 'C', {256, 0}, L"256/0", "B-----"},
        {"B unbound", 'B', {-1, 0}, L"-1/0", "------"},
        {"A takes Q alone", 'A', {'Q', 0}, L"81/0", "--A---"},
    };
    for (const Step& step : steps) {
        Bind(script(step.object).Get(), step.claim.key, step.claim.modifiers);
        EXPECT_EQ(Keys((std::wstring(L"./Schema/Scripts/") + step.object).c_str()), step.keys) << step.what;
        // Every probe is checked after every step, so a key left behind at its old place shows as
        // well as a missing one.
        for (size_t i = 0; i < std::size(probes); ++i) {
            const CAcceleratorTable::Entry* entry = table_->Find(probes[i].key, probes[i].modifiers);
            const wchar_t owner = step.owners[i];
            EXPECT_EQ(entry ? entry->object.Get() : nullptr, owner == L'-' ? nullptr : script(owner).Get())
                << step.what << ", probe " << i;
        }
    }
}

// Many bindings, some of whose keys crowd the same places of the table, and
// a third of them let go: every other one is still found, and only its own.
TEST_F(Bindings, ManyBindingsAreFoundWhileOthersAreLetGo)
{
    // 200 keys under three masks. 600 bindings are more than the 384 that 512 places may hold, so
    // the table reaches at least 1024 places and is rebuilt several times on the way.
    constexpr LONG kCount = 600;
    std::wstring xml = L"<schema><Folder name=\"Many\">";
    for (LONG i = 0; i < kCount; ++i)
        xml += L"<Command name=\"M" + std::to_wstring(i) + L"\" CommandID=\"" + std::to_wstring(34000 + i) + L"\"/>";
    ASSERT_EQ(root_->MergeSchemaXML((xml + L"</Folder></schema>").c_str()), S_OK);
    BuildBars();
    const auto many = [&](LONG i) { return Script((L"./Schema/Many/M" + std::to_wstring(i)).c_str()); };
    // Combinations that no built-in key uses.
    const DWORD modifiers[] = {kModifierCtrl | kModifierAlt, kModifierAlt | kModifierShift,
                               kModifierCtrl | kModifierAlt | kModifierShift};
    // Binding 450 gets key 50 (450 % 200) and modifiers[2], Ctrl+Alt+Shift; no two bindings share
    // a pair.
    const auto claimOf = [&](LONG i) { return std::pair<LONG, DWORD>(i % 200, modifiers[i / 200]); };
    const auto bind = [&](LONG i, bool bound) {
        Bind(many(i).Get(), bound ? claimOf(i).first : -1, bound ? claimOf(i).second : 0);
    };
    const auto check = [&](const char* when, bool thirdLetGo) {
        for (LONG i = 0; i < kCount; ++i) {
            const CAcceleratorTable::Entry* entry = table_->Find(claimOf(i).first, claimOf(i).second);
            EXPECT_EQ(entry ? entry->object.Get() : nullptr, thirdLetGo && i % 3 == 1 ? nullptr : many(i).Get())
                << when << ": binding " << i;
        }
    };
    for (LONG i = 0; i < kCount; ++i)
        bind(i, true);
    check("bound", false);
    // Starts at 1 in steps of 3, the same bindings that `check` expects gone by i % 3 == 1: 200 of
    // the 600.
    for (LONG i = 1; i < kCount; i += 3)
        bind(i, false);
    check("after a third were let go", true);
    // Binding them again shows that freed places can be used and that the entries moved meanwhile
    // do not clash with the newcomers.
    for (LONG i = 1; i < kCount; i += 3)
        bind(i, true);
    check("bound again", false);
}

TEST_F(Bindings, ABindingFileIsWrittenAsTextAndReadBack)
{
    BuildBars();
    ASSERT_EQ(SaveBindings(file_.c_str(), top_.Get()), S_OK);
    const std::string text = ReadAll(file_);
    // A search that may match only at position 0, so it asks whether the text begins with the tag.
    EXPECT_EQ(text.rfind("<bindings>\r\n", 0), 0u);
    EXPECT_NE(text.find("\t<binding path=\"./Schema/Scripts/FileScripts/New\" key=\"N\" modifiers=\"Ctrl\"  />\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\t<binding path=\"./Schema/Scripts/FileScripts/Open\" key=\"O\" modifiers=\"Ctrl|Shift\"  "
                        "/>\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("path=\"./Schema/Scripts/Plain\" key=\"(none)\" modifiers=\"\"  />"), std::string::npos)
        << "an unbound script: " << text;
    // 13 is the closing tag's 11 characters plus the two of the line end.
    EXPECT_EQ(text.substr(text.size() - 13), "</bindings>\r\n");

    // Keys changed and then loaded back.
    SetLong(Script(L"./Schema/Scripts/FileScripts/New").Get(), L"Key", 'M');
    // Plain was saved as "(none)", so loading must take this key away again, not just put back the
    // keys that the file names.
    SetLong(Script(L"./Schema/Scripts/Plain").Get(), L"Key", 'P');
    ASSERT_EQ(LoadBindingsFile(file_.c_str(), top_.Get()), S_OK);
    EXPECT_EQ(Keys(L"./Schema/Scripts/FileScripts/New"), std::to_wstring('N') + L"/1");
    EXPECT_EQ(Keys(L"./Schema/Scripts/Plain"), L"-1/0");
    ASSERT_EQ(SaveBindings(file_.c_str(), top_.Get()), S_OK);
    EXPECT_EQ(ReadAll(file_), text) << "byte for byte";
    owner_.commands.clear();
    // Only values on the objects were checked so far; the key press shows that the table was
    // brought in step as well.
    Press(WM_KEYDOWN, 'N', 0, kModifierCtrl);
    EXPECT_EQ(owner_.commands, (std::vector<UINT>{32912})) << "the table follows the file";
}

TEST_F(Bindings, ABadBindingFileChangesNothing)
{
    BuildBars();
    ASSERT_EQ(SaveBindings(file_.c_str(), top_.Get()), S_OK);
    const std::string good = ReadAll(file_);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The oversized text is well formed, but its two tags put it 21 bytes over the limit.
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"malformed", "<bindings><binding path=\"./Schema/Scripts/Undo\" key=\"Q\" </bindings>"},
        {"oversized", "<bindings>" + std::string(kMaxBindingFileSize, ' ') + "</bindings>"},
    };
    for (const Case& c : cases) {
        WriteAll(c.bytes);
        std::wstring why;
        EXPECT_EQ(LoadBindingsFile(file_.c_str(), top_.Get(), &why), E_FAIL) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        // A good file replaces the bindings as a whole, so these two would read "-1/0" if the old
        // keys were cleared before the file was found good.
        EXPECT_EQ(Keys(L"./Schema/Scripts/FileScripts/New"), std::to_wstring('N') + L"/1") << c.what;
        EXPECT_EQ(Keys(L"./Schema/Scripts/Undo"), std::to_wstring('Z') + L"/1") << c.what;
    }
    // A file of another installation: objects that do not exist are skipped, the rest load.
    WriteAll("<bindings>\r\n\t<binding path=\"./Schema/Scripts/Gone\" key=\"G\" modifiers=\"Ctrl\" />\r\n"
             "\t<binding key=\"H\" />\r\n"
             "\t<binding PATH=\"./Schema/Scripts/Plain\" KEY=\"P\" modifiers=\"Alt\" />\r\n</bindings>\r\n");
    // The first entry names no existing object and the second has no path; both are skipped. The
    // third loads although PATH and KEY are in capitals.
    ASSERT_EQ(LoadBindingsFile(file_.c_str(), top_.Get()), S_OK);
    EXPECT_EQ(Keys(L"./Schema/Scripts/Plain"), std::to_wstring('P') + L"/2");
    EXPECT_EQ(Keys(L"./Schema/Scripts/FileScripts/New"), L"-1/0") << "loading starts from no bindings";
}

TEST_F(Bindings, RestoreDefaultGivesBackTheBuiltInKeys)
{
    // The defaults: a second root with the same objects.
    ComPtr<IUserClassRoot> defaultsRoot;
    ASSERT_EQ(host_->CreateUserInterface(L"Defaults", L"UserInterface", nullptr, defaultsRoot.put()), S_OK);
    ASSERT_EQ(defaultsRoot->MergeSchemaXML(kMenuFixtureXml), S_OK);
    ComPtr<IUserObject> defaults;
    ASSERT_EQ(defaultsRoot->QueryInterface(IID_PPV_ARGS(defaults.put())), S_OK);
    // Only the user's root gets Mine, so the defaults know nothing of it.
    ASSERT_EQ(root_->MergeSchemaXML(L"<schema><Folder name=\"Scripts\"><Command name=\"Mine\" CommandID=\"33012\" "
                                    L"Key=\"J\" Modifiers=\"Ctrl\"/></Folder></schema>"),
              S_OK);
    BuildBars();
    SetLong(Script(L"./Schema/Scripts/FileScripts/New").Get(), L"Key", 'M');
    // New is now on M and must return to N; Undo was left alone and must keep its key, while Mine
    // loses its own.
    ASSERT_EQ(RestoreDefaultBindings(top_.Get(), defaults.Get()), S_OK);
    EXPECT_EQ(Keys(L"./Schema/Scripts/FileScripts/New"), std::to_wstring('N') + L"/1");
    EXPECT_EQ(Keys(L"./Schema/Scripts/Undo"), std::to_wstring('Z') + L"/1");
    EXPECT_EQ(Keys(L"./Schema/Scripts/Mine"), L"-1/0") << "an object of the user's own has no default";
    // The test's reference to the second root's object is let go before that root is destroyed.
    defaults.Reset();
    host_->DestroyRoot(defaultsRoot.Get());
}

} // namespace
