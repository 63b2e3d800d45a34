// The browser's saved state: the bytes of a fresh control, a round trip,
// damaged states refused with the control unchanged, and the files of
// LoadFile and SaveFile.
#include "PropertiesTestSupport.h"

#include <olectl.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kinovane::testing {
namespace {

// The fixed part: version, three longs, three shorts, the frame colour, the
// twelve row colours, the read-only colour, BackColor, two shorts.
constexpr std::size_t kFontsAt = 86;

// Each call makes a separate control, so a test can load into one browser what another saved.
ComPtr<IQdPropertyBrowser> NewBrowser()
{
    return MakeProperties<IQdPropertyBrowser>(CLSID_QdPropertyBrowser);
}

// Copies the bytes instead of casting the pointer, as many fields lie unaligned: the frame colour
// is at 22, the first row colour at 26. The offset is not checked, so callers must make sure that
// the bytes are there.
template <class T>
T At(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// T decides how many bytes are overwritten, so callers name it: Put<DWORD> replaces exactly four.
// The vector never grows.
template <class T>
void Put(std::vector<std::uint8_t>& bytes, std::size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

TEST(BrowserState, AFreshControlWritesItsDefaults)
{
    ComPtr<IQdPropertyBrowser> browser = NewBrowser();
    ASSERT_TRUE(browser);
    LONG itemHeight = 0;
    browser->get_ItemHeight(&itemHeight);
    // The row height is asked of the control and then compared with the saved one, so the test
    // does not depend on a particular default.
    EXPECT_GT(itemHeight, 0);
    const std::vector<std::uint8_t> bytes = SavedBytes(browser.Get());
    // Makes sure that the reads below stay inside the vector; the last one ends at 86 + 2 + 16 =
    // 104. The 18 is the size of the smallest font record used here, a 2-byte type and a 16-byte
    // class.
    ASSERT_GT(bytes.size(), kFontsAt + 3 * 18);
    EXPECT_EQ(At<DWORD>(bytes, 0), 100u);
    EXPECT_EQ(At<LONG>(bytes, 4), itemHeight);
    EXPECT_EQ(At<LONG>(bytes, 8), 125);
    EXPECT_EQ(At<LONG>(bytes, 12), 35);
    EXPECT_EQ(At<WORD>(bytes, 16), 1);
    EXPECT_EQ(At<WORD>(bytes, 18), 1);
    // VARIANT_TRUE is -1, which reads as 0xFFFF through an unsigned WORD.
    EXPECT_EQ(At<WORD>(bytes, 20), 0xFFFF);
    EXPECT_EQ(At<DWORD>(bytes, 22), 0x8000000Fu);
    const DWORD colors[12] = {0x80000005, 0x80000008, 0x80000005, 0x80000008, 0x80000005, 0x80000008,
                              0x8000000D, 0x8000000E, 0x80000005, 0x80000008, 0x8000000D, 0x8000000E};
    // The row colours fill bytes 26 to 73, four each, so the read-only colour follows at 26 + 12 *
    // 4 = 74.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(At<DWORD>(bytes, 26 + 4 * std::size_t(i)), colors[i]) << i;
    EXPECT_EQ(At<DWORD>(bytes, 74), 0x80000011u);
    EXPECT_EQ(At<DWORD>(bytes, 78), 0x80000005u);
    EXPECT_EQ(At<WORD>(bytes, 82), 1);
    EXPECT_EQ(At<WORD>(bytes, 84), 0);
    // The caption font: a dispatch record naming the stock font class.
    EXPECT_EQ(At<WORD>(bytes, kFontsAt), VT_DISPATCH);
    EXPECT_EQ(At<CLSID>(bytes, kFontsAt + 2), CLSID_StdFont);
}

// A browser with settings other than the defaults and a type of its own.
ComPtr<IQdPropertyBrowser> ChangedBrowser()
{
    // The values lie inside the accepted ranges and differ from the defaults, so a field that is
    // lost or swapped on loading shows up. The label width is left at its default.
    ComPtr<IQdPropertyBrowser> browser = NewBrowser();
    browser->put_ItemHeight(23);
    browser->put_SortProperties(2);
    browser->put_SortCategories(3);
    browser->put_Categorize(VARIANT_FALSE);
    browser->put_BackColorLabel(RGB(1, 2, 3));
    browser->put_SelTextColorHierarchy(RGB(4, 5, 6));
    browser->put_BackColor(RGB(7, 8, 9));
    browser->put_ShowVariantButton(2);
    browser->put_Appearance(1);
    ComPtr<IQdPropertyType> type;
    // The added type makes the edit manager's part differ from that of a fresh control, so its
    // loading is tested too.
    EXPECT_EQ(browser->CreateCustomDataType(Bstr(L"Mine").Get(), Bstr(L"Number").Get(), type.put()), S_OK);
    return browser;
}

TEST(BrowserState, RoundTripsSettingsFontsAndTypes)
{
    const std::vector<std::uint8_t> saved = SavedBytes(ChangedBrowser().Get());
    ComPtr<IQdPropertyBrowser> loaded = NewBrowser();
    ASSERT_EQ(LoadFrom(loaded.Get(), saved), S_OK);
    // Saving the loaded browser again compares all that the state holds, including the fonts and
    // the edit manager's part. The getters below then show that the values also reach the
    // properties they belong to.
    EXPECT_EQ(SavedBytes(loaded.Get()), saved);
    LONG height = 0;
    loaded->get_ItemHeight(&height);
    EXPECT_EQ(height, 23);
    SHORT sort = 0;
    loaded->get_SortProperties(&sort);
    EXPECT_EQ(sort, 2);
    OLE_COLOR color = 0;
    loaded->get_SelTextColorHierarchy(&color);
    EXPECT_EQ(color, RGB(4, 5, 6));
    ComPtr<IQdEditManager> manager;
    loaded->get_EditManager(manager.put());
    ComPtr<IQdPropertyType> mine;
    ASSERT_TRUE(manager);
    // The type is looked up through the loaded browser's own manager, so it can only have come
    // from the state.
    EXPECT_EQ(manager->GetTypeByName(Bstr(L"Mine").Get(), mine.put()), S_OK);
    EXPECT_TRUE(mine);
}

TEST(BrowserState, AnyVersionLoadsAlikeAndEmptyFontRecordsKeepTheFonts)
{
    std::vector<std::uint8_t> saved = SavedBytes(ChangedBrowser().Get());
    for (const DWORD version : {0u, 200u}) {
        // Only the first four bytes change, and the second round overwrites the first. 0 and 200
        // lie on either side of the 100 that is written, so neither an older nor a newer number
        // may be refused.
        Put<DWORD>(saved, 0, version);
        ComPtr<IQdPropertyBrowser> loaded = NewBrowser();
        EXPECT_EQ(LoadFrom(loaded.Get(), saved), S_OK) << version;
        LONG height = 0;
        loaded->get_ItemHeight(&height);
        EXPECT_EQ(height, 23) << version;
    }
    // Three null fonts (a null class each), then the same state with empty
    // records in their place.
    ComPtr<IQdPropertyBrowser> bare = NewBrowser();
    // A null font is saved as a type and a null class with nothing after it, 18 bytes in all. The
    // splice below counts on that size for the three records.
    EXPECT_EQ(bare->putref_FontList(nullptr), S_OK);
    EXPECT_EQ(bare->putref_FontDesc(nullptr), S_OK);
    const std::vector<std::uint8_t> nulls = SavedBytes(bare.Get());
    // Keeps the version and the fixed fields, bytes 0 to 85, as they were saved.
    std::vector<std::uint8_t> empties(nulls.begin(), nulls.begin() + kFontsAt);
    for (int i = 0; i < 3; ++i)
        empties.insert(empties.end(), {VT_EMPTY, 0, 0, 0, 0, 0}); // the type, then an empty text
    // Skips the three null records, 54 bytes from 86, and appends the rest from byte 140. The edit
    // manager's part must follow directly, or the load would fail for a reason that has nothing to
    // do with the fonts.
    empties.insert(empties.end(), nulls.begin() + kFontsAt + 3 * 18, nulls.end());
    ComPtr<IQdPropertyBrowser> kept = NewBrowser();
    ASSERT_EQ(LoadFrom(kept.Get(), empties), S_OK);
    ComPtr<IFontDisp> font;
    kept->get_FontList(font.put());
    // A fresh browser has a list font of its own. An empty record names no font, so that one must
    // still be there after the load.
    EXPECT_TRUE(font);
    // The null records themselves leave null fonts.
    ComPtr<IQdPropertyBrowser> cleared = NewBrowser();
    ASSERT_EQ(LoadFrom(cleared.Get(), nulls), S_OK);
    font = nullptr;
    cleared->get_FontDesc(font.put());
    EXPECT_FALSE(font);
}

TEST(BrowserState, EveryTruncatedStateIsRefusedAndChangesNothing)
{
    const std::vector<std::uint8_t> saved = SavedBytes(ChangedBrowser().Get());
    ComPtr<IQdPropertyBrowser> target = NewBrowser();
    const std::vector<std::uint8_t> before = SavedBytes(target.Get());
    // The length runs from 0 to one byte less than the whole, so the cuts fall in the version, the
    // fields, the fonts and the edit manager's part. The same target takes all the loads; its
    // bytes are compared once at the end, which shows anything that a refused load left behind.
    for (std::size_t length = 0; length < saved.size(); ++length) {
        const std::vector<std::uint8_t> prefix(saved.begin(), saved.begin() + std::ptrdiff_t(length));
        EXPECT_TRUE(FAILED(LoadFrom(target.Get(), prefix))) << length;
    }
    EXPECT_EQ(SavedBytes(target.Get()), before);
}

TEST(BrowserState, CorruptedStatesAreRefusedAndChangeNothing)
{
    const std::vector<std::uint8_t> saved = SavedBytes(ChangedBrowser().Get());
    struct Damage {
        const char* what;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    };
    // Lays a number out in the byte order of the state, lowest byte first: 100000 is 0x000186A0
    // and becomes A0 86 01 00.
    auto le32 = [](DWORD value) {
        return std::vector<std::uint8_t>{std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                         std::uint8_t(value >> 24)};
    };
    // Each entry overwrites bytes at one offset. The two-byte values are little-endian as well: E7
    // 03 is 999, F9 FF is -7, and 03 20 is 0x2003, VT_ARRAY with VT_I4. The variant button mode is
    // at 86 - 4 = 82. The last entry replaces only the first four bytes of the font's class,
    // behind the 2-byte type.
    const std::vector<Damage> damages = {
        {"row height 0", 4, le32(0)},
        {"negative row height", 4, le32(DWORD(-3))},
        {"huge row height", 4, le32(100000)},
        {"label width beyond any screen", 8, le32(0x7FFFFFFF)},
        {"property sort mode 999", 16, {0xE7, 0x03}},
        {"negative category sort mode", 18, {0xF9, 0xFF}},
        {"variant button mode 42", kFontsAt - 4, {42, 0}},
        {"font record of an array type", kFontsAt, {0x03, 0x20}},
        {"font of an untrusted class", kFontsAt + 2, {0x11, 0x22, 0x33, 0x44}},
    };
    ComPtr<IQdPropertyBrowser> target = NewBrowser();
    const std::vector<std::uint8_t> before = SavedBytes(target.Get());
    for (const Damage& damage : damages) {
        // Every round starts from the intact state and keeps its length, so the one damaged field
        // is the only reason for a refusal.
        std::vector<std::uint8_t> bytes = saved;
        std::copy(damage.bytes.begin(), damage.bytes.end(), bytes.begin() + std::ptrdiff_t(damage.offset));
        EXPECT_TRUE(FAILED(LoadFrom(target.Get(), bytes))) << damage.what;
        EXPECT_EQ(SavedBytes(target.Get()), before) << damage.what;
    }
    // The edit manager's part, last in the state, claims more types than follow.
    std::vector<std::uint8_t> bytes = saved;
    // The manager of a second, equally changed browser is saved alone to learn how long its part
    // is. The lambda's pointer is a temporary that lives until SavedBytes has returned, and it
    // keeps the manager alive after its browser is gone.
    const std::vector<std::uint8_t> manager = SavedBytes([&] {
        ComPtr<IQdEditManager> m;
        ChangedBrowser()->get_EditManager(m.put());
        return m;
    }()
                                                             .Get());
    ASSERT_GE(bytes.size(), manager.size());
    // The manager's part starts at the total size less its own; its type count comes 4 bytes after
    // that.
    const std::size_t countAt = bytes.size() - manager.size() + 4;
    Put<DWORD>(bytes, countAt, 0x7FFFFFFF);
    EXPECT_TRUE(FAILED(LoadFrom(target.Get(), bytes)));
    EXPECT_EQ(SavedBytes(target.Get()), before);
}

// Settings outside the modes the browser knows and missing arguments are
// refused; the browser keeps every setting as it was.
TEST(BrowserState, SettingsOutOfRangeAndMissingArgumentsAreRefusedWhenSet)
{
    ComPtr<IQdPropertyBrowser> browser = ChangedBrowser();
    // Set before the snapshot, so that a refused width can be told from a reset to the default of
    // 125.
    ASSERT_EQ(browser->put_LabelWidth(140), S_OK);
    const std::vector<std::uint8_t> before = SavedBytes(browser.Get());
    IQdPropertyBrowser* b = browser.Get();
    struct Case {
        const char* call;
        HRESULT result;
        HRESULT expected;
    };
    // The calls run here, in the order of the list, while the array is being filled. The loop
    // below only compares their results, and the snapshot after it covers all the calls together.
    const Case cases[] = {
        {"ItemHeight(0)", b->put_ItemHeight(0), E_INVALIDARG},
        {"ItemHeight(-1)", b->put_ItemHeight(-1), E_INVALIDARG},
        {"ItemHeight(1025)", b->put_ItemHeight(1025), E_INVALIDARG},
        {"LabelWidth(INT_MAX)", b->put_LabelWidth(0x7FFFFFFF), E_INVALIDARG},
        {"LabelWidth(-5)", b->put_LabelWidth(-5), E_INVALIDARG},
        {"SortProperties(999)", b->put_SortProperties(999), E_INVALIDARG},
        {"SortProperties(-1)", b->put_SortProperties(-1), E_INVALIDARG},
        {"SortCategories(-7)", b->put_SortCategories(-7), E_INVALIDARG},
        {"SortCategories(4)", b->put_SortCategories(4), E_INVALIDARG},
        {"ShowVariantButton(42)", b->put_ShowVariantButton(42), E_INVALIDARG},
        {"ShowVariantButton(-1)", b->put_ShowVariantButton(-1), E_INVALIDARG},
        {"RedrawProperty(null)", b->RedrawProperty(nullptr), E_POINTER},
        {"RefreshPropertyValue(null)", b->RefreshPropertyValue(nullptr), E_POINTER},
        {"RefreshPropertyType(null)", b->RefreshPropertyType(nullptr), E_POINTER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.call;
    EXPECT_EQ(SavedBytes(browser.Get()), before);
    LONG width = 0;
    browser->get_LabelWidth(&width);
    EXPECT_EQ(width, 140);
    // The ends of each range are taken.
    EXPECT_EQ(browser->put_ItemHeight(1), S_OK);
    EXPECT_EQ(browser->put_SortProperties(0), S_OK);
    EXPECT_EQ(browser->put_SortCategories(3), S_OK);
    EXPECT_EQ(browser->put_ShowVariantButton(0), S_OK);
    EXPECT_EQ(browser->put_LabelWidth(0), S_OK);
}

class BrowserFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process ID and the tick count keep the folders of parallel and repeated runs apart.
        folder_ =
            std::filesystem::temp_directory_path() /
            (L"kinovane-browser-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        // With an error code remove_all reports a failure instead of throwing, so a file that is
        // still in use does not fail the test during clean-up.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::filesystem::path folder_;
};

// Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string,
// which fails a comparison with expected text.
std::string Contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(BrowserFiles, SaveFileAndLoadFileRoundTrip)
{
    const std::filesystem::path path = folder_ / L"browser.state";
    ComPtr<IQdPropertyBrowser> saved = ChangedBrowser();
    ASSERT_EQ(saved->SaveFile(Bstr(path.c_str()).Get()), S_OK);
    ComPtr<IQdPropertyBrowser> loaded = NewBrowser();
    ASSERT_EQ(loaded->LoadFile(Bstr(path.c_str()).Get()), S_OK);
    // Both browsers are saved to memory and compared, so the test does not depend on how the file
    // itself is laid out.
    EXPECT_EQ(SavedBytes(loaded.Get()), SavedBytes(saved.Get()));
    EXPECT_EQ(loaded->LoadFile(Bstr((folder_ / L"missing").c_str()).Get()), E_HANDLE);
    EXPECT_EQ(loaded->LoadFile(nullptr), E_INVALIDARG);
    EXPECT_EQ(loaded->SaveFile(nullptr), E_INVALIDARG);
}

TEST_F(BrowserFiles, AFailedSaveKeepsTheOldFile)
{
    const std::filesystem::path path = folder_ / L"browser.state";
    {
        // The inner block closes the stream before the file is opened again below; opening without
        // sharing fails while another handle is writing.
        std::ofstream out(path, std::ios::binary);
        out << "old state";
    }
    // Held open without sharing: the new file cannot replace it.
    const HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ComPtr<IQdPropertyBrowser> browser = NewBrowser();
    EXPECT_TRUE(FAILED(browser->SaveFile(Bstr(path.c_str()).Get())));
    // Must come before Contents, which could not open the file while this handle denies sharing.
    CloseHandle(held);
    EXPECT_EQ(Contents(path), "old state");
    // A missing folder: an error and no file.
    const std::filesystem::path nowhere = folder_ / L"none" / L"browser.state";
    EXPECT_TRUE(FAILED(browser->SaveFile(Bstr(nowhere.c_str()).Get())));
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

} // namespace
} // namespace kinovane::testing
