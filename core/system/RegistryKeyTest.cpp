/*
 * Exercises the registry key wrapper, the settings keys derived from it and the free functions
 * that read and write values, all against the real HKEY_CURRENT_USER. Values take two routes: what
 * is written through a key object is mostly read back by path or by raw registry calls, and the
 * wide texts are planted raw and read through the helper. Fixture tests work below root_, which
 * TearDown deletes as a whole. Tests of the settings keys write under the program's own key
 * instead, out of TearDown's reach, so they remove their value or sub-key in the test body.
 */
#include "SettingsKey.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

// Every test process works under a key of its own and removes it afterwards,
// so tests running side by side never see each other's values. The parent
// keys they share stay: the system makes a missing parent and the key below it
// in two steps, and a parent removed between them by another process's
// clean-up makes that process's creation fail.
std::string ProcessTag()
{
    // For process 1234 this is "SystemTests-1234". The tests use it as a key name, as a settings
    // name and as a value name under the program's key.
    return "SystemTests-" + std::to_string(GetCurrentProcessId());
}

// The value read back through a path, independently of the key object.
bool ReadDword(const std::string& path, const char* name, DWORD* value)
{
    // The size goes in as the capacity and comes out as the bytes stored. The type flag refuses a
    // value that is not a REG_DWORD, so a missing key, a missing value and a wrong type all answer
    // false.
    DWORD size = sizeof *value;
    return RegGetValueA(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_DWORD, nullptr, value, &size) ==
           ERROR_SUCCESS;
}

bool KeyExists(const std::string& path)
{
    // Opening, unlike RegCreateKeyExA, makes no key, so asking leaves the registry as it was.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

class RegistryKeyTest : public testing::Test {
protected:
    // GoogleTest runs this after a failed ASSERT in the body too. The result is ignored because a
    // test need not have created root_.
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, root_.c_str()); }

    // Each test gets a fresh fixture but the same path within one process, so a test finds its
    // keys missing only because TearDown cleared them after the one before.
    const std::string root_ = "Software\\KinovaneTests\\" + ProcessTag();
};

} // namespace

TEST_F(RegistryKeyTest, CreateMakesAMissingKeyAndReopensAnExistingOne)
{
    // Two levels below root_, and root_ itself, are missing here, so one Create has to make the
    // whole chain.
    const std::string path = root_ + "\\Nested\\Key";
    ASSERT_FALSE(KeyExists(path));
    {
        // The scope ends the key object's life before the value is read, so the check sees what
        // the registry holds and not what the object remembers.
        CRegistryKey key;
        ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, path.c_str()));
        EXPECT_TRUE(key.IsOpen());
        EXPECT_TRUE(WriteDword(key.Handle(), "Probe", 17));
    }
    DWORD value = 0;
    ASSERT_TRUE(ReadDword(path, "Probe", &value));
    EXPECT_EQ(value, 17u);

    CRegistryKey again;
    ASSERT_TRUE(again.Create(HKEY_CURRENT_USER, path.c_str()));
    EXPECT_TRUE(WriteDword(again.Handle(), "Probe", 18)); // full access, not read-only
    again.Close();
    EXPECT_FALSE(again.IsOpen());
    EXPECT_EQ(again.Handle(), nullptr);
    ASSERT_TRUE(ReadDword(path, "Probe", &value));
    EXPECT_EQ(value, 18u);
}

TEST_F(RegistryKeyTest, FailedCreateLeavesTheKeyClosed)
{
    const std::string tooLong = root_ + "\\" + std::string(300, 'k'); // beyond a key name's 255
    struct Case {
        HKEY parent;
        const char* subKey;
        const char* why;
    };
    const Case cases[] = {
        {nullptr, "Software", "no parent"},
        {HKEY_CURRENT_USER, nullptr, "no sub-key name"},
        {HKEY_CURRENT_USER, tooLong.c_str(), "name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CRegistryKey key;
        // Starting from an open key shows that a failed Create also gives up the earlier one: if
        // the old handle stayed, a caller that ignored the result would write to the wrong key.
        ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, root_.c_str())); // a key open before
        EXPECT_FALSE(key.Create(c.parent, c.subKey));
        EXPECT_FALSE(key.IsOpen());
        EXPECT_EQ(key.Handle(), nullptr);
    }
}

TEST_F(RegistryKeyTest, DerivedKeysCloseThroughTheBase)
{
    // Settings keys are kept and destroyed as CRegistryKey pointers.
    std::unique_ptr<CRegistryKey> key = std::make_unique<CSettingsKey>(ProcessTag().c_str());
    EXPECT_TRUE(key->IsOpen());
    // Deletes a CSettingsKey through a CRegistryKey pointer, which the language defines only when
    // the base destructor is virtual.
    key.reset();
    RegDeleteTreeA(HKEY_CURRENT_USER, SettingsKeyPath(ProcessTag().c_str()).c_str());
}

TEST(SettingsKeyPath, FollowsTheProgramKeyLayout)
{
    // The paths are spelled out and not built from kSettingsProductText, so a change to that
    // constant fails here.
    EXPECT_EQ(SettingsKeyPath(), "Software\\Ostravel\\Kinovane 1.3.3");
    EXPECT_EQ(SettingsKeyPath("IK"), "Software\\Ostravel\\Kinovane 1.3.3\\IK");
}

TEST(SettingsKey, NamedKeyIsTheSubKeyOfTheProgramKey)
{
    const std::string name = ProcessTag();
    const std::string path = "Software\\Ostravel\\Kinovane 1.3.3\\" + name;
    {
        CSettingsKey key(name.c_str());
        ASSERT_TRUE(key.IsOpen());
        EXPECT_TRUE(WriteDword(key.Handle(), "Probe", 5));
    }
    DWORD value = 0;
    EXPECT_TRUE(ReadDword(path, "Probe", &value));
    EXPECT_EQ(value, 5u);
    // There is no fixture in this test, so the sub-key is removed here.
    RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str());
}

TEST(SettingsKey, UnnamedKeyIsTheProgramKey)
{
    const std::string path = "Software\\Ostravel\\Kinovane 1.3.3";
    // The program's key may hold settings in real use, so the test adds one value under a name of
    // its own.
    const std::string valueName = ProcessTag();
    {
        CSettingsKey key;
        ASSERT_TRUE(key.IsOpen());
        EXPECT_TRUE(WriteDword(key.Handle(), valueName.c_str(), 9));
    }
    DWORD value = 0;
    EXPECT_TRUE(ReadDword(path, valueName.c_str(), &value));
    EXPECT_EQ(value, 9u);

    // Deletes the value alone; the key and whatever else it holds stay.
    RegDeleteKeyValueA(HKEY_CURRENT_USER, path.c_str(), valueName.c_str());
}

TEST(SettingsKey, NullNameOpensNothing)
{
    // A null pointer selects the constructor that takes a name, which returns before Create.
    // Leaving the argument out would open the program's key instead.
    CSettingsKey key(nullptr);
    EXPECT_FALSE(key.IsOpen());
}

TEST_F(RegistryKeyTest, SetStringWritesTheTextWithItsTerminatorOnlyThroughAnOpenKey)
{
    CRegistryKey key;
    EXPECT_FALSE(key.SetString("Name", "text")) << "no key open";
    ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, root_.c_str()));
    EXPECT_FALSE(key.SetString("Name", nullptr));
    // With no buffer and no size the query only asks whether the value exists.
    EXPECT_EQ(RegQueryValueExA(key.Handle(), "Name", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND)
        << "nothing written";
    ASSERT_TRUE(key.SetString("Name", "Front pane"));
    char text[32] = {};
    DWORD size = sizeof text;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(key.Handle(), "Name", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    // Ten characters and the terminator make 11 bytes.
    EXPECT_EQ(size, DWORD(sizeof "Front pane"));
    EXPECT_STREQ(text, "Front pane");
    ASSERT_TRUE(key.SetString("Empty", ""));
    // The query before left 11 here; the argument carries the capacity in, so it is set again.
    size = sizeof text;
    ASSERT_EQ(RegQueryValueExA(key.Handle(), "Empty", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 1u) << "the terminator alone";
}

TEST_F(RegistryKeyTest, BinaryValuesComeBackWhenTheyFitTheBuffer)
{
    CRegistryKey key;
    ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, root_.c_str()));
    const BYTE four[4] = {1, 2, 3, 4};
    ASSERT_TRUE(WriteBinary(key.Handle(), "Four", four, sizeof four));
    // Null data is accepted together with a size of 0 and stores a value that exists but is empty.
    ASSERT_TRUE(WriteBinary(key.Handle(), "None", nullptr, 0));
    ASSERT_TRUE(WriteDword(key.Handle(), "Number", 7));
    struct Case {
        const char* name;
        size_t capacity;
        // The bytes read, or nothing when the value is refused; 0 is a real answer, as for "None".
        // "Four" gives 4 into a buffer of 8 and nothing into 3, while "Number" would fit but has
        // another type.
        std::optional<size_t> size;
    };
    // A value longer than the buffer is none, not a record cut short.
    const Case cases[] = {
        {"Four", 4, 4}, {"Four", 8, 4}, {"None", 4, 0}, {"Four", 3, {}}, {"Number", 8, {}}, {"Missing", 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " into " + std::to_string(c.capacity));
        BYTE read[8] = {};
        EXPECT_EQ(ReadBinary(key.Handle(), c.name, read, c.capacity), c.size);
        // Tests whether a size is present, not whether it is above 0; for "None" the comparison
        // then covers no bytes and passes.
        if (c.size) {
            EXPECT_EQ(std::memcmp(read, four, *c.size), 0);
        }
    }
    BYTE read[4] = {};
    EXPECT_EQ(ReadBinary(nullptr, "Four", read, sizeof read), std::nullopt);
    EXPECT_FALSE(WriteBinary(nullptr, "Four", four, sizeof four));
    EXPECT_FALSE(WriteBinary(key.Handle(), "Lost", nullptr, 4)) << "bytes promised but none given";
    EXPECT_EQ(ReadBinary(key.Handle(), "Lost", read, sizeof read), std::nullopt) << "nothing written";
}

TEST_F(RegistryKeyTest, WideTextsAreReadThroughAWideSubKeyName)
{
    // Widens character by character, which is right only because root_ is plain ASCII.
    const std::wstring path(root_.begin(), root_.end());
    HKEY raw = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (path + L"\\Cl\u00e4ss").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &raw, nullptr),
              ERROR_SUCCESS);
    // The byte count decides whether the terminator is stored: L"abc" takes 8 bytes with it and 6
    // without. A failed ASSERT in here leaves only the lambda, and the test goes on.
    const auto set = [raw](const wchar_t* name, DWORD type, const std::wstring& text, bool terminated) {
        const DWORD bytes = DWORD((text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
        ASSERT_EQ(RegSetValueExW(raw, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), bytes),
                  ERROR_SUCCESS);
    };
    set(nullptr, REG_SZ, L"Default \u00e9t\u00e9", true);
    set(L"Expand", REG_EXPAND_SZ, L"%SystemRoot%\\x.dll", true);
    set(L"Bare", REG_SZ, L"abc", false);
    const DWORD number = 5;
    ASSERT_EQ(RegSetValueExW(raw, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    RegCloseKey(raw);

    CRegistryKey key;
    ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, (path + L"\\Cl\u00e4ss").c_str(), KEY_READ));
    struct Case {
        const wchar_t* name;
        // Counted in bytes, as the "Bare" rows show: its three characters take 6 bytes, so 64 lets
        // them through and 5 does not.
        size_t limit;
        std::optional<std::wstring> text;
    };
    const Case cases[] = {
        {nullptr, 64, L"Default \u00e9t\u00e9"},
        {L"Expand", 64, L"%SystemRoot%\\x.dll"}, // as stored, not expanded
        {L"Bare", 64, L"abc"},
        {L"Bare", 5, std::nullopt},
        {L"Number", 64, std::nullopt},
        {L"Missing", 64, std::nullopt},
    };
    for (const Case& c : cases) {
        // A null name stands for the key's default value, so the trace needs a text of its own.
        SCOPED_TRACE(c.name ? c.name : L"(default)");
        EXPECT_EQ(ReadWideText(key.Handle(), c.name, c.limit), c.text);
    }
    EXPECT_EQ(ReadWideText(nullptr, nullptr, 64), std::nullopt);

    CRegistryKey missing;
    EXPECT_FALSE(missing.Open(HKEY_CURRENT_USER, (path + L"\\Missing").c_str(), KEY_READ));
    EXPECT_FALSE(KeyExists(root_ + "\\Missing")) << "opening makes nothing";
    EXPECT_FALSE(missing.Open(HKEY_CURRENT_USER, static_cast<const wchar_t*>(nullptr), KEY_READ));
    EXPECT_FALSE(missing.IsOpen());
}
