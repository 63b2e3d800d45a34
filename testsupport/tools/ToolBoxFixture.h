// The tool box's tests: a user interface built as the program builds it,
// with recording stand-ins for every tool the default display list names,
// and the pane in a window of the test's own, populated from that root.
#pragma once

#include "PluginTestHost.h"
#include "SettingsKey.h"
#include "ToolBoxPane.h"
#include "UserInterfaceBuilder.h"
#include "VisualPlugin.h"
#include "WindowCapture.h"
#include "com/ComIdentity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kinovane::testing {

// A tool that writes every call it gets into a shared journal as
// "Name:Call"; SetLastPoint answers the results queued in `lastPoints`
// (S_OK once they are used up).
class CRecordingTool final : public CComObject<IVisualPlugin> {
public:
    // The journal is kept by reference, so the vector must outlive the tool. All tools of one
    // fixture share it, which puts their calls in one common order.
    CRecordingTool(const wchar_t* name, std::vector<std::wstring>& journal) : name_(name), journal_(journal) {}
    // Results are taken from the front, one per call: with {S_FALSE, E_FAIL} queued, the first
    // SetLastPoint answers S_FALSE, the second E_FAIL and the third S_OK.
    std::vector<HRESULT> lastPoints;
    // Off: the calls are answered without a journal entry (the benchmark's plain tool).
    bool recording = true;

    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return Text(name_.c_str(), pVal); }
    STDMETHODIMP get_Version(BSTR* pVal) noexcept override { return Text(L"1.0", pVal); }
    STDMETHODIMP get_Key(ULONG* pVal) noexcept override
    {
        *pVal = 0;
        return S_OK;
    }
    STDMETHODIMP put_Key(ULONG) noexcept override { return S_OK; }
    STDMETHODIMP get_Category(BSTR* pVal) noexcept override { return Text(L"Test", pVal); }
    STDMETHODIMP get_Desc(BSTR* pVal) noexcept override { return Text((L"Uses " + name_).c_str(), pVal); }
    STDMETHODIMP get_flags(ULONG* pVal) noexcept override
    {
        *pVal = 0;
        return S_OK;
    }
    // Startup and Shutdown leave no entry, so the journal holds only activation, point, mouse,
    // cursor and render calls.
    STDMETHODIMP Startup(IEditCharacter*, ICharacterView*) noexcept override { return S_OK; }
    STDMETHODIMP Shutdown() noexcept override { return S_OK; }
    STDMETHODIMP SetActive(LONG active) noexcept override { return Note(active ? L"SetActive(1)" : L"SetActive(0)"); }
    STDMETHODIMP SetStartPoint(LONG, SHORT, SHORT, float, float) noexcept override { return Note(L"SetStartPoint"); }
    STDMETHODIMP SetCurPoint(LONG, SHORT, SHORT, float, float) noexcept override { return Note(L"SetCurPoint"); }
    STDMETHODIMP SetLastPoint(LONG, SHORT, SHORT) noexcept override
    {
        Note(L"SetLastPoint");
        if (lastPoints.empty())
            return S_OK;
        const HRESULT result = lastPoints.front();
        lastPoints.erase(lastPoints.begin());
        return result;
    }
    STDMETHODIMP OnMouseMove(SHORT, SHORT, float, float) noexcept override { return Note(L"OnMouseMove"); }
    STDMETHODIMP OnSetCursor(SHORT, SHORT, float, float, LONG* handled) noexcept override
    {
        *handled = 1;
        return Note(L"OnSetCursor");
    }
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return Note(L"Render"); }
    STDMETHODIMP GetIcon(HICON* icon) noexcept override
    {
        *icon = LoadIconW(nullptr, IDI_APPLICATION);
        return S_OK;
    }

private:
    // SysAllocString makes a new string that the caller has to free with SysFreeString; it gives
    // null when memory runs out.
    static HRESULT Text(const wchar_t* text, BSTR* out) noexcept
    {
        *out = SysAllocString(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // Answers S_OK whether or not it writes, so callers can return it directly. An entry reads
    // like "Zoom Camera:SetActive(1)".
    HRESULT Note(const wchar_t* call) noexcept
    {
        if (recording)
            journal_.push_back(name_ + L":" + call);
        return S_OK;
    }
    std::wstring name_;
    std::vector<std::wstring>& journal_;
};

// SetUp builds from the host down to the pane, and TearDown starts again from the pane. GoogleTest
// runs TearDown even when an assertion ended SetUp early, hence the null tests there.
class ToolBoxFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_.Attach(new CPluginTestHost());
        loader_ = std::make_unique<pluginhost::CPluginLoader>(host_.Get(), folder_.Path());
        // The host gets a bare pointer while loader_ keeps ownership; TearDown clears it because
        // the host outlives the loader.
        host_->loader = loader_.get();
        loader_->LoadPlugins();
        for (const wchar_t* name : {L"Move Camera", L"Zoom Camera", L"Rotate Camera"})
            AddTool(name);
        for (const wchar_t* name : pluginhost::kBuiltinToolNames)
            AddTool(name);
        // The callback stores the root in the host. Populate further down reads it from there, so
        // the load has to come first.
        builder_ = std::make_unique<pluginhost::CUserInterfaceBuilder>(
            host_.Get(), *loader_, folder_.Path(),
            [this](IUserClassRoot* root) { host_->userInterface = ComPtr<IUserClassRoot>(root); });
        ASSERT_EQ(builder_->LoadUserInterface(nullptr), S_OK);
        ASSERT_EQ(host_->GetUserInterface(top_.put()), S_OK);
        // Each pane starts as on a first start: no chooser height a pane
        // before stored.
        ForgetSizerPos();
        parent_ = CreateWindowExW(0, L"STATIC", L"tools", WS_POPUP | WS_VISIBLE, 0, 0, 260, 560, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_EQ(tools::CToolBoxPane::Create(pane_.put()), S_OK);
        ASSERT_NE(pane_->CreatePaneWindow(parent_, RECT{0, 0, 250, 550}), nullptr);
        pane_->Startup(host_.Get(), nullptr);
        pane_->Populate(host_->userInterface.Get());
        // Drops whatever the tools noted during start and populating, so a test counts only the
        // calls that come after it.
        journal_.clear();
    }
    void TearDown() override
    {
        // The window handle comes from the pane, so the window is destroyed before the pane is
        // released.
        if (pane_) {
            pane_->Shutdown();
            DestroyWindow(pane_->Handle());
        }
        pane_ = nullptr;
        if (parent_)
            DestroyWindow(parent_);
        top_ = nullptr;
        if (builder_)
            builder_->DestroyUserInterface();
        // The builder was given a reference to the loader, so it goes first.
        builder_.reset();
        loader_.reset();
        host_->loader = nullptr;
    }

    static void ForgetSizerPos()
    {
        // The result is ignored: a value that does not exist is an error to the call but just the
        // state wanted here.
        RegDeleteKeyValueA(HKEY_CURRENT_USER, SettingsKeyPath("ToolBox").c_str(), "SizerPos");
    }
    void AddTool(const wchar_t* name)
    {
        ComPtr<CRecordingTool> tool;
        tool.Attach(new CRecordingTool(name, journal_));
        // ASSERT_EQ leaves only this helper: after a failed start SetUp goes on, the test counts
        // as failed and Tool() will not find the name.
        ASSERT_EQ(loader_->StartTool(tool.Get()), S_OK);
        tools_.push_back(tool);
    }
    // Asks each tool for its name and frees the string in every round. The pointer is borrowed
    // from tools_, and null when no name matches.
    CRecordingTool* Tool(const std::wstring& name)
    {
        for (const ComPtr<CRecordingTool>& tool : tools_) {
            BSTR text = nullptr;
            tool->get_Name(&text);
            const bool same = text && name == text;
            SysFreeString(text);
            if (same)
                return tool.Get();
        }
        return nullptr;
    }
    ComPtr<IUserObject> At(const std::wstring& path)
    {
        ComPtr<IUserObject> object;
        if (top_->GetObjectByPath(path.c_str(), object.put()) != S_OK)
            return nullptr;
        return object;
    }
    ComPtr<IUserObject> Wrapper(const std::wstring& name) { return At(L"./Schema/ToolWrappers/" + name); }
    ComPtr<IUserObject> Category(const std::wstring& name) { return At(L"./Schema/ToolDisplayLists/Default/" + name); }
    static std::wstring Name(IUserObject* object)
    {
        wchar_t name[80] = {};
        if (object)
            object->GetName(name, 80);
        return name;
    }
    // The names the list shows, in order.
    std::vector<std::wstring> Listed() const
    {
        std::vector<std::wstring> names;
        for (const ComPtr<IUserObject>& tool : pane_->ListedTools())
            names.push_back(Name(tool.Get()));
        return names;
    }
    std::vector<std::wstring> ComboCategories() const
    {
        std::vector<std::wstring> names;
        // CB_ERR is -1, so a failed count skips the loop and gives an empty list. The item data
        // are used as borrowed object pointers.
        const int count = int(SendMessageW(pane_->Combo(), CB_GETCOUNT, 0, 0));
        for (int item = 0; item < count; ++item)
            names.push_back(
                Name(reinterpret_cast<IUserObject*>(SendMessageW(pane_->Combo(), CB_GETITEMDATA, item, 0))));
        return names;
    }
    // Focuses the list's row of the tool as a click does.
    void ClickListed(const std::wstring& name)
    {
        const std::vector<ComPtr<IUserObject>> listed = pane_->ListedTools();
        for (size_t i = 0; i < listed.size(); ++i)
            if (Name(listed[i].Get()) == name) {
                // Row i is taken to show entry i of ListedTools. The state change makes the list
                // view notify its parent, as a click would.
                ListView_SetItemState(pane_->List(), int(i), LVIS_SELECTED | LVIS_FOCUSED,
                                      LVIS_SELECTED | LVIS_FOCUSED);
                return;
            }
        ADD_FAILURE() << "the list does not show " << std::string(name.begin(), name.end());
    }
    // Shows the category as a choice in the combo box does.
    void ChooseCategory(const std::wstring& name)
    {
        const std::vector<std::wstring> names = ComboCategories();
        const auto at = std::find(names.begin(), names.end(), name);
        ASSERT_NE(at, names.end());
        // CB_SETCURSEL sends no CBN_SELCHANGE, so the pane is told by the message that follows.
        SendMessageW(pane_->Combo(), CB_SETCURSEL, WPARAM(at - names.begin()), 0);
        SendMessageW(pane_->Handle(), WM_COMMAND, MAKEWPARAM(tools::kToolBoxCombo, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(pane_->Combo()));
    }
    // Compares whole entries: L"Zoom Camera:SetActive" matches nothing, L"Zoom
    // Camera:SetActive(1)" does.
    size_t Count(const std::wstring& call) const { return size_t(std::count(journal_.begin(), journal_.end(), call)); }

    CPluginFolder folder_;
    ComPtr<CPluginTestHost> host_;
    std::unique_ptr<pluginhost::CPluginLoader> loader_;
    std::unique_ptr<pluginhost::CUserInterfaceBuilder> builder_;
    ComPtr<IUserObject> top_;
    // Declared before tools_ and so destroyed after it, because the tools refer to this vector.
    std::vector<std::wstring> journal_;
    std::vector<ComPtr<CRecordingTool>> tools_;
    HWND parent_ = nullptr;
    ComPtr<tools::CToolBoxPane> pane_;
};

} // namespace kinovane::testing
