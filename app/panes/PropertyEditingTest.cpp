// Typing values into the property browser's edit boxes over the provider,
// with the browser's types kept in step with the schema's data types as the
// program keeps them: numbers of every width as well as text, what Enter
// writes to the object, what Escape and a refused value leave behind, and
// the undo history each edit makes.
#include <gtest/gtest.h>

#include "BrowserFixture.h"
#include "EventTestSupport.h"
#include "PropertyProvider.h"
#include "SchemaMirror.h"
#include "tree/ProgramServices.h"

#include <commctrl.h>

#include <string>
#include <vector>

using namespace kinovane;
using namespace kinovane::testing;
using kinovane::panes::CPropertyProvider;

namespace {

std::wstring WindowText(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// One object of the class Gauge, shown alone:
//   Length (Float) 1.5, Ratio (Double) 0.5, Count (Long) 7, Small (Byte) 9,
//   Label (Text) "tag", Fixed (Float, ReadOnly) 3.
class PropertyEditingTest : public EventTest {
protected:
    void SetUp() override
    {
        EventTest::SetUp();
        previousReporter_ = SetMessageReporter([this](HWND, const wchar_t* text, const wchar_t*, UINT) {
            messages_.push_back(text ? text : L"");
            return IDOK;
        });
        gauge_ = DefineClass(L"Gauge");
        AddProperty(gauge_.Get(), L"Name", L"Text", 2 | 64);
        AddProperty(gauge_.Get(), L"Length", L"Float");
        AddProperty(gauge_.Get(), L"Ratio", L"Double");
        AddProperty(gauge_.Get(), L"Count", L"Long");
        AddProperty(gauge_.Get(), L"Small", L"Byte");
        AddProperty(gauge_.Get(), L"Label", L"Text");
        AddProperty(gauge_.Get(), L"Fixed", L"Float", 4, L"3");
        gauge1_ = Create(folder_.Get(), L"G", gauge_.Get());
        Reset();

        host_ = std::make_unique<CBrowserHost>();
        IQdPropertyBrowser* browser = host_->Browser();
        ASSERT_NE(browser, nullptr);
        browser->put_SortProperties(0);
        browser->put_SortCategories(0);
        ComPtr<IQdEditManager> manager;
        ASSERT_EQ(browser->get_EditManager(manager.put()), S_OK);
        mirror_.Attach(new CSchemaMirror());
        ASSERT_EQ(mirror_->Attach(root_.Get(), manager.Get(), nullptr), S_OK);
        CPropertyProvider* made = nullptr;
        ASSERT_EQ(CPropertyProvider::Create(&made), S_OK);
        provider_.Attach(made);
        ASSERT_EQ(browser->get_DataLoader(loader_.put()), S_OK);
        ASSERT_EQ(provider_->Advise(loader_.Get()), S_OK);
        SetUndoHandler();
        Reload();
    }
    void TearDown() override
    {
        if (loader_)
            loader_->RemoveAll();
        provider_->Disconnect();
        mirror_->Detach();
        provider_ = nullptr;
        mirror_ = nullptr;
        loader_ = nullptr;
        host_.reset();
        SetMessageReporter(previousReporter_);
        EventTest::TearDown();
    }

    // The object's starting values, written outside the undo history.
    void Reset()
    {
        root_->SetUndoEventHandler(nullptr);
        VARIANT real;
        V_VT(&real) = VT_R8;
        V_R8(&real) = 1.5;
        EXPECT_EQ(gauge1_->SetValueByName(L"Length", &real), S_OK);
        V_R8(&real) = 0.5;
        EXPECT_EQ(gauge1_->SetValueByName(L"Ratio", &real), S_OK);
        EXPECT_EQ(gauge1_->SetValueByName(L"Count", &Var(LONG(7))), S_OK);
        EXPECT_EQ(gauge1_->SetValueByName(L"Small", &Var(LONG(9))), S_OK);
        EXPECT_EQ(gauge1_->SetValueByName(L"Label", &Var(L"tag")), S_OK);
    }
    void Reload()
    {
        loader_->RemoveAll();
        ASSERT_EQ(loader_->AddDataSource(gauge1_.Get()), S_OK);
        host_->Settle();
        log_.lines.clear();
        messages_.clear();
    }
    // Selects the row and gives its edit box the focus, as a click does.
    HWND Select(const wchar_t* name)
    {
        EXPECT_EQ(host_->Browser()->SelectProperty(Bstr(name).Get()), S_OK) << name;
        host_->Settle();
        const HWND edit = host_->EditBox();
        if (edit && IsWindowVisible(edit))
            SetFocus(edit);
        return edit;
    }
    // Replaces the box's text by typing it.
    void Type(HWND edit, const std::wstring& text)
    {
        SendMessageW(edit, EM_SETSEL, 0, -1);
        SendMessageW(edit, WM_CHAR, VK_BACK, 1);
        for (const wchar_t c : text)
            SendMessageW(edit, WM_CHAR, c, 1);
        host_->Settle();
    }
    std::wstring ObjectValue(const wchar_t* name)
    {
        CVariant value;
        EXPECT_EQ(gauge1_->GetValueByName(name, value.put()), S_OK) << name;
        return ValueText(value.Get());
    }
    std::wstring RowValue(const wchar_t* name)
    {
        ComPtr<IQdDataCache> cache;
        EXPECT_EQ(loader_->GetDataCache(0, cache.put()), S_OK);
        LONG count = 0;
        cache->GetPropertyCount(&count);
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IQdProperty> property;
            cache->GetProperty(i, property.put());
            if (PropertyName(property.Get()) != name)
                continue;
            CVariant value;
            property->get_Value(value.put());
            return ValueText(value.Get());
        }
        return L"<no row>";
    }

    ComPtr<IUserClass> gauge_;
    ComPtr<IUserObject> gauge1_;
    std::unique_ptr<CBrowserHost> host_;
    ComPtr<CSchemaMirror> mirror_;
    ComPtr<CPropertyProvider> provider_;
    ComPtr<IQdComObjectLoader> loader_;
    std::vector<std::wstring> messages_;
    MessageReporter previousReporter_;
};

} // namespace

TEST_F(PropertyEditingTest, EveryNumberAndTextRowGetsAnEditBoxWithItsValue)
{
    const struct {
        const wchar_t* name;
        const wchar_t* shown;
        bool spin;
    } rows[] = {
        {L"Name", L"G", false}, {L"Length", L"1.5", true}, {L"Ratio", L"0.5", true},
        {L"Count", L"7", true}, {L"Small", L"9", true},    {L"Label", L"tag", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::wstring(row.name));
        const HWND edit = Select(row.name);
        ASSERT_TRUE(edit);
        EXPECT_TRUE(IsWindowVisible(edit));
        EXPECT_EQ(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY, 0);
        EXPECT_EQ(WindowText(edit), row.shown);
        const HWND spin = host_->Spin(false);
        EXPECT_EQ(spin && IsWindowVisible(spin), row.spin);
    }
    // A read-only number is shown in a read-only box without a spin.
    const HWND edit = Select(L"Fixed");
    ASSERT_TRUE(edit);
    EXPECT_TRUE(IsWindowVisible(edit));
    EXPECT_NE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY, 0);
    EXPECT_EQ(WindowText(edit), L"3");
    const HWND spin = host_->Spin(false);
    EXPECT_FALSE(spin && IsWindowVisible(spin));
}

// Enter writes what was typed into the object as one undo step of that
// property; text the object cannot take is refused with a message, and the
// object, the row and the undo history stay as they were.
TEST_F(PropertyEditingTest, EnterWritesTheTypedValueOrTellsWhyTheObjectRefusedIt)
{
    const struct {
        const wchar_t* name;
        const wchar_t* typed;
        const wchar_t* after; // the object's value afterwards
        bool accepted;
    } cases[] = {
        {L"Length", L"2.5", L"2.5", true},  {L"Length", L"-0.25", L"-0.25", true}, {L"Length", L"abc", L"1.5", false},
        {L"Length", L"", L"1.5", false},    {L"Ratio", L"0.125", L"0.125", true},  {L"Ratio", L"1e3", L"1000", true},
        {L"Ratio", L"1,5x", L"0.5", false}, {L"Count", L"42", L"42", true},        {L"Count", L"-3", L"-3", true},
        {L"Count", L"4x", L"7", false},     {L"Small", L"255", L"255", true},      {L"Small", L"256", L"9", false},
        {L"Small", L"-1", L"9", false},     {L"Label", L"words", L"words", true},  {L"Label", L"", L"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.name) + L" <- \"" + c.typed + L"\"");
        Reset();
        SetUndoHandler();
        Reload();
        const std::wstring before = ObjectValue(c.name);
        const HWND edit = Select(c.name);
        ASSERT_TRUE(edit);
        Type(edit, c.typed);
        EXPECT_EQ(WindowText(edit), c.typed);
        host_->Key(VK_RETURN, edit);
        EXPECT_EQ(ObjectValue(c.name), c.after);
        if (c.accepted) {
            EXPECT_TRUE(messages_.empty()) << messages_.front();
            EXPECT_EQ(log_.lines, (std::vector<std::wstring>{L"property(G." + std::wstring(c.name) + L")"}));
            EXPECT_EQ(RowValue(c.name), c.after);
            EXPECT_EQ(WindowText(edit), c.after);
        } else {
            EXPECT_EQ(messages_.size(), 1u);
            EXPECT_TRUE(log_.lines.empty()) << log_.lines.front();
            EXPECT_EQ(RowValue(c.name), before);
        }
        // The row stays selected either way.
        EXPECT_EQ(host_->Events().selected, c.name);
    }
}

TEST_F(PropertyEditingTest, EscapeGivesBackTheValueAndWritesNothing)
{
    const HWND edit = Select(L"Length");
    ASSERT_TRUE(edit);
    Type(edit, L"9");
    host_->Key(VK_ESCAPE, edit);
    EXPECT_EQ(WindowText(edit), L"1.5");
    host_->Key(VK_RETURN, edit);
    // Enter on the unchanged value writes nothing either.
    EXPECT_EQ(ObjectValue(L"Length"), L"1.5");
    EXPECT_TRUE(log_.lines.empty()) << log_.lines.front();
    EXPECT_TRUE(messages_.empty());
    // Moving to another row after Escape commits nothing.
    host_->Key(VK_DOWN, edit);
    EXPECT_EQ(host_->Events().selected, L"Ratio");
    EXPECT_TRUE(log_.lines.empty()) << log_.lines.front();
}

// The spin steps a number by its data type's increment (0.25 for Float, 1
// for Long), each step written to the object.
TEST_F(PropertyEditingTest, TheSpinStepsByTheDataTypesIncrement)
{
    const struct {
        const wchar_t* name;
        const wchar_t* up;
        const wchar_t* down;
    } cases[] = {{L"Length", L"1.75", L"1.5"}, {L"Count", L"8", L"7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.name));
        Select(c.name);
        const HWND spin = host_->Spin(false);
        ASSERT_TRUE(spin && IsWindowVisible(spin));
        auto step = [&](int delta) {
            NMUPDOWN change{};
            change.hdr.hwndFrom = spin;
            change.hdr.idFrom = UINT_PTR(GetDlgCtrlID(spin));
            change.hdr.code = UDN_DELTAPOS;
            change.iDelta = delta;
            SendMessageW(host_->List(), WM_NOTIFY, change.hdr.idFrom, LPARAM(&change));
            host_->Settle();
        };
        step(-1); // the up arrow
        EXPECT_EQ(ObjectValue(c.name), c.up);
        step(1);
        EXPECT_EQ(ObjectValue(c.name), c.down);
    }
}
