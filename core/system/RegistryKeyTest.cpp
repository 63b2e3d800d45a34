#include "SettingsKey.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// Every test process works under a key of its own and removes it afterwards,
// so tests running side by side never see each other's values. The parent
// keys they share stay: the system makes a missing parent and the key below it
// in two steps, and a parent removed between them by another process's
// clean-up makes that process's creation fail.
std::string ProcessTag()
{
    return "SystemTests-" + std::to_string(GetCurrentProcessId());
}

// The value read back through a path, independently of the key object.
bool ReadDword(const std::string& path, const char* name, DWORD* value)
{
    DWORD size = sizeof *value;
    return RegGetValueA(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_DWORD, nullptr, value, &size) ==
           ERROR_SUCCESS;
}

bool KeyExists(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

class RegistryKeyTest : public testing::Test {
protected:
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, root_.c_str()); }

    const std::string root_ = "Software\\KinovaneTests\\" + ProcessTag();
};

} // namespace

TEST_F(RegistryKeyTest, CreateMakesAMissingKeyAndReopensAnExistingOne)
{
    const std::string path = root_ + "\\Nested\\Key";
    ASSERT_FALSE(KeyExists(path));
    {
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
    key.reset();
    RegDeleteTreeA(HKEY_CURRENT_USER, SettingsKeyPath(ProcessTag().c_str()).c_str());
}

TEST(SettingsKeyPath, FollowsTheProgramKeyLayout)
{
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
    RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str());
}

TEST(SettingsKey, UnnamedKeyIsTheProgramKey)
{
    const std::string path = "Software\\Ostravel\\Kinovane 1.3.3";
    const std::string valueName = ProcessTag();
    {
        CSettingsKey key;
        ASSERT_TRUE(key.IsOpen());
        EXPECT_TRUE(WriteDword(key.Handle(), valueName.c_str(), 9));
    }
    DWORD value = 0;
    EXPECT_TRUE(ReadDword(path, valueName.c_str(), &value));
    EXPECT_EQ(value, 9u);

    RegDeleteKeyValueA(HKEY_CURRENT_USER, path.c_str(), valueName.c_str());
}

TEST(SettingsKey, NullNameOpensNothing)
{
    CSettingsKey key(nullptr);
    EXPECT_FALSE(key.IsOpen());
}

TEST_F(RegistryKeyTest, SetStringWritesTheTextWithItsTerminatorOnlyThroughAnOpenKey)
{
    CRegistryKey key;
    EXPECT_FALSE(key.SetString("Name", "text")) << "no key open";
    ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, root_.c_str()));
    EXPECT_FALSE(key.SetString("Name", nullptr));
    EXPECT_EQ(RegQueryValueExA(key.Handle(), "Name", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND)
        << "nothing written";
    ASSERT_TRUE(key.SetString("Name", "Front pane"));
    char text[32] = {};
    DWORD size = sizeof text;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(key.Handle(), "Name", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(size, DWORD(sizeof "Front pane"));
    EXPECT_STREQ(text, "Front pane");
    ASSERT_TRUE(key.SetString("Empty", ""));
    size = sizeof text;
    ASSERT_EQ(RegQueryValueExA(key.Handle(), "Empty", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 1u) << "the terminator alone";
}
