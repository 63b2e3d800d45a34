// A main frame in the test's own process: its window on the display, the
// message reporter answering the frame's questions from a script, and
// recorders for root notifications and listener events.
#pragma once

#include "IconTable.h"
#include "MainFrame.h"
#include "PreferenceStore.h"
#include "PreviewTexture.h"
#include "WindowCapture.h"
#include "com/ComObject.h"
#include "tree/ProgramServices.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace kinovane::testing {

// Every root notification, in order.
class CRootRecorder final : public CComObject<IRootNotifySink> {
public:
    STDMETHODIMP OnRootNotify(const RootNotification* notification) noexcept override
    {
        codes.push_back(notification->code);
        roots.push_back(notification->root);
        return S_OK;
    }
    std::vector<ULONG> codes;
    std::vector<IUserClassRoot*> roots;
};

// Every event a listener hears: its type and source.
class CEventRecorder final : public CComObject<IKinovaneEvents> {
public:
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        types.push_back(DWORD(event->type));
        sources.push_back(event->obj);
        return S_OK;
    }
    size_t Count(DWORD type) const
    {
        size_t count = 0;
        for (DWORD each : types)
            count += each == type;
        return count;
    }
    std::vector<DWORD> types;
    std::vector<IUserObject*> sources;
};

// Preferences of a test of their own: a registry key, a layout file and a
// "ui.xml" that no other test or run of the program reads, gone after the
// test. Tips stay off unless a test asks for them.
class CTestPreferencePlaces {
public:
    CTestPreferencePlaces()
    {
        static int serial = 0;
        const std::string name = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
        places_.registryKey = "Software\\Kinovane tests\\" + name;
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        const std::wstring wideName(name.begin(), name.end());
        places_.layoutFile = std::wstring(temp) + L"kinovane-layout-" + wideName + L".bin";
        places_.userInterfaceFile = std::wstring(temp) + L"kinovane-ui-" + wideName + L".xml";
        previous_ = shell::SetPreferencePlaces([places = places_] { return places; });
        CRegistryKey key;
        if (key.Create(HKEY_CURRENT_USER, places_.registryKey.c_str()))
            shell::WriteDword(key.Handle(), "ShowTips", 0);
    }
    ~CTestPreferencePlaces()
    {
        shell::SetPreferencePlaces(previous_);
        RegDeleteTreeA(HKEY_CURRENT_USER, places_.registryKey.c_str());
        DeleteFileW(places_.layoutFile.c_str());
        DeleteFileW(places_.userInterfaceFile.c_str());
    }
    CTestPreferencePlaces(const CTestPreferencePlaces&) = delete;
    CTestPreferencePlaces& operator=(const CTestPreferencePlaces&) = delete;
    const shell::PreferencePlaces& Places() const { return places_; }

private:
    shell::PreferencePlaces places_;
    shell::PreferencePlacesSource previous_;
};

// The text of a part of a status bar; empty when it is longer than 255 characters.
inline std::wstring StatusText(HWND statusBar, int part)
{
    wchar_t text[256] = {};
    if (LOWORD(SendMessageW(statusBar, SB_GETTEXTLENGTHW, part, 0)) < 256)
        SendMessageW(statusBar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text));
    return text;
}

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousReporter_ = SetMessageReporter([this](HWND, const wchar_t* text, const wchar_t*, UINT) {
            prompts_.push_back(text ? text : L"");
            if (answers_.empty())
                return IDCANCEL;
            const int answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
        shell::RegisterProgramWindowClasses(GetModuleHandleW(nullptr));
        // The panes show their icons as in the program.
        shell::LoadIconTable(GetModuleHandleW(nullptr));
        OpenFrame();
    }
    // A new frame over the same preferences, as the next run of the program.
    void OpenFrame()
    {
        shell::CMainFrame* created = nullptr;
        ASSERT_EQ(shell::CMainFrame::Create(&created), S_OK);
        frame_.Attach(created);
        window_ = frame_->CreateFrameWindow(RECT{190, 162, 1090, 862});
        ASSERT_NE(window_, nullptr) << "LustranoUI.dll beside the test program";
        ShowWindow(window_, SW_SHOWNORMAL);
        ASSERT_EQ(frame_->QueryInterface(__uuidof(IEditCharacter2), host_.put_void()), S_OK);
        recorder_.Attach(new CRootRecorder());
        ComPtr<IConnectionPoint> point;
        ComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(host_.As(&container), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(__uuidof(IRootNotifySink), point.put()), S_OK);
        ASSERT_EQ(point->Advise(static_cast<IRootNotifySink*>(recorder_.Get()), &adviseCookie_), S_OK);
    }
    // Ends the frame as the program's end does (its preferences written).
    void CloseFrame()
    {
        if (window_ && IsWindow(window_))
            DestroyWindow(window_);
        window_ = nullptr;
        host_ = nullptr;
        frame_ = nullptr;
    }
    void TearDown() override
    {
        CloseFrame();
        shell::DestroyIconTable();
        SetMessageReporter(previousReporter_);
    }

    // Tells the frame that a pane chose the object, as a tree reports a click.
    HRESULT ChooseInPane(IUnknown* object)
    {
        ComPtr<IQdCollectionEvents> controls;
        ComPtr<IDispatch> item;
        if (FAILED(host_->QueryInterface(__uuidof(IQdCollectionEvents), controls.put_void())) ||
            (object && FAILED(object->QueryInterface(IID_PPV_ARGS(item.put())))))
            return E_FAIL;
        return controls->ItemSelected(nullptr, item.Get(), 0);
    }
    ComPtr<IUserClassRoot> CurrentRoot()
    {
        ComPtr<IUserClassRoot> root;
        EXPECT_TRUE(frame_->Document().Character());
        if (frame_->Document().Character())
            frame_->Document().Character()->QueryInterface(__uuidof(IUserClassRoot), root.put_void());
        return root;
    }
    // The frame as it shows after a full redraw, its children and their
    // controls included; `rect` gets the frame's place on the screen.
    std::unique_ptr<CMemoryBitmap> CaptureFrame(RECT& rect)
    {
        SetForegroundWindow(window_);
        RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        PumpMessages();
        GetWindowRect(window_, &rect);
        auto bitmap = std::make_unique<CMemoryBitmap>(rect.right - rect.left, rect.bottom - rect.top);
        CopyWindowSurface(window_, *bitmap);
        return bitmap;
    }
    // Closes the frame as the user does; true when the window is gone.
    bool Close()
    {
        SendMessageW(window_, WM_CLOSE, 0, 0);
        return !IsWindow(window_);
    }

    CTestPreferencePlaces preferences_;
    ComPtr<shell::CMainFrame> frame_;
    ComPtr<IEditCharacter2> host_;
    ComPtr<CRootRecorder> recorder_;
    HWND window_ = nullptr;
    std::vector<std::wstring> prompts_;
    std::deque<int> answers_;

private:
    MessageReporter previousReporter_;
    DWORD adviseCookie_ = 0;
};

} // namespace kinovane::testing
