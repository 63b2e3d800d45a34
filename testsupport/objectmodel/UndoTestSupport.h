// A tree with a real undo handler (and the undo manager of the component
// library behind it), a host and a host callback that note what they are told.
#pragma once

#include "EventTestSupport.h"
#include "TestHost.h"
#include "ProgramServicesSetup.h"
#include "undo/UndoHandler.h"

#include <string>

namespace kinovane::testing {

class CTestUndoCallback final : public IUndoHostCallback {
public:
    explicit CTestUndoCallback(EventLog& log) : log_(log) {}
    HRESULT STDMETHODCALLTYPE OnUndoChanged(BOOL refreshNow) override
    {
        log_.Note(L"changed(" + std::to_wstring(refreshNow) + L")");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PreventUpdates(DWORD flags, BOOL prevent) override
    {
        log_.Note(L"callback(" + std::to_wstring(flags) + L"." + std::to_wstring(prevent) + L")");
        return S_OK;
    }

private:
    EventLog& log_;
};

// A host that notes the update prevention and the view refreshes it is asked for.
class CNotingHost final : public CTestHost {
public:
    explicit CNotingHost(EventLog& log) : log_(log) {}
    STDMETHODIMP PreventUpdates(ULONG flags, LONG prevent) noexcept override
    {
        log_.Note(L"host(" + std::to_wstring(flags) + L"." + std::to_wstring(prevent) + L")");
        return S_OK;
    }
    STDMETHODIMP UpdateMesh(IMesh*, ULONG flags) noexcept override
    {
        log_.Note(L"updateMesh(" + std::to_wstring(flags) + L")");
        return S_OK;
    }

private:
    EventLog& log_;
};

class UndoTest : public EventTest {
protected:
    void SetUp() override
    {
        EventTest::SetUp();
        ASSERT_EQ(CUndoHandler::Create(ComponentUndoManagers(), handler_), S_OK);
        ASSERT_TRUE(handler_->HasManager()) << "LustranoUI.dll beside the test program";
        host_.Attach(new CNotingHost(log_));
        handler_->Init(&callback_, host_.Get(), top_.Get(), 50);
        ASSERT_EQ(root_->SetUndoEventHandler(handler_.Get()), S_OK);
        width_ = AddProperty(node_.Get(), L"width", L"Long");
        AddProperty(node_.Get(), L"height", L"Long");
        AddProperty(node_.Get(), L"name", L"Text", kPropEmulated);
    }
    void TearDown() override
    {
        // Units hold the root: the history goes before the tree.
        handler_->Clear();
        root_->SetUndoEventHandler(nullptr);
        handler_ = nullptr;
        EventTest::TearDown();
    }

    // Forgets what building the test's tree recorded.
    void StartHistory()
    {
        handler_->Clear();
        log_.Clear();
    }

    std::wstring UndoText()
    {
        wchar_t text[256];
        handler_->GetUndoText(text, 256);
        return text;
    }
    std::wstring RedoText()
    {
        wchar_t text[256];
        handler_->GetRedoText(text, 256);
        return text;
    }

    static LONG Get(IUserObject* object, const wchar_t* name)
    {
        LONG value = -1;
        EXPECT_EQ(object->GetValueLongByName(name, &value), S_OK) << name;
        return value;
    }
    static void Set(IUserObject* object, const wchar_t* name, LONG value)
    {
        Var v(value);
        EXPECT_EQ(object->SetValueByName(name, &v), S_OK) << name;
    }

    // Undoes step by step until the stack is empty; the number of steps.
    int UndoAll()
    {
        int steps = 0;
        while (handler_->Undo(1) == S_OK && steps < 1000)
            ++steps;
        return steps;
    }

    EventLog& Log() { return log_; }

    CTestUndoCallback callback_{log_};
    ComPtr<CNotingHost> host_;
    ComPtr<CUndoHandler> handler_;
    ComPtr<IUserProperty> width_;
};

} // namespace kinovane::testing
