// The argument objects of the splitter's events. Each splitter keeps one of
// each kind and fills it for every event; every access locks the object.
#pragma once

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "LustranoUI_h.h"
#include "Module.h"

#include <vector>

namespace kinovane {

class CArgsLock {
public:
    CArgsLock() noexcept { InitializeCriticalSection(&section_); }
    ~CArgsLock() { DeleteCriticalSection(&section_); }
    CArgsLock(const CArgsLock&) = delete;
    CArgsLock& operator=(const CArgsLock&) = delete;

    class Guard {
    public:
        explicit Guard(CArgsLock& lock) noexcept : lock_(lock) { EnterCriticalSection(&lock_.section_); }
        ~Guard() { LeaveCriticalSection(&lock_.section_); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        CArgsLock& lock_;
    };

private:
    CRITICAL_SECTION section_;
};

// Fill replaces the contents and clears Cancel; Clear lets go of the
// references. A handler that keeps the object past the event sees the next
// event's values.
class CVisibleStateChangeArgs final : public CComObject<IQdVisibleStateChangeArgs> {
public:
    STDMETHODIMP get_Pane(IQdPane** pane) noexcept override;
    STDMETHODIMP get_NewState(short* state) noexcept override;
    STDMETHODIMP get_OldState(short* state) noexcept override;
    STDMETHODIMP get_Cancel(VARIANT_BOOL* cancel) noexcept override;
    STDMETHODIMP put_Cancel(VARIANT_BOOL cancel) noexcept override;

    void Fill(IQdPane* pane, short newState, short oldState) noexcept;
    bool Cancelled() noexcept;
    void Clear() noexcept;

private:
    CArgsLock lock_;
    ComPtr<IQdPane> pane_;
    short newState_ = 0;
    short oldState_ = 0;
    VARIANT_BOOL cancel_ = VARIANT_FALSE;
    CModuleLock moduleLock_;
};

class CActivePaneChangeArgs final : public CComObject<IQdActivePaneChangeArgs> {
public:
    STDMETHODIMP get_TabPane(IQdTabPane** tabPane) noexcept override;
    STDMETHODIMP get_NewPane(IQdPane** pane) noexcept override;
    STDMETHODIMP get_OldPane(IQdPane** pane) noexcept override;
    STDMETHODIMP get_Cancel(VARIANT_BOOL* cancel) noexcept override;
    STDMETHODIMP put_Cancel(VARIANT_BOOL cancel) noexcept override;

    void Fill(IQdTabPane* tabPane, IQdPane* newPane, IQdPane* oldPane) noexcept;
    bool Cancelled() noexcept;
    void Clear() noexcept;

private:
    CArgsLock lock_;
    ComPtr<IQdTabPane> tabPane_;
    ComPtr<IQdPane> newPane_;
    ComPtr<IQdPane> oldPane_;
    VARIANT_BOOL cancel_ = VARIANT_FALSE;
    CModuleLock moduleLock_;
};

class CControlEventArgs final : public CComObject<IQdControlEventArgs> {
public:
    STDMETHODIMP get_Pane(IQdPane** pane) noexcept override;
    STDMETHODIMP get_Control(IDispatch** control) noexcept override;
    STDMETHODIMP get_DispID(LONG* id) noexcept override;
    STDMETHODIMP get_ParamCount(LONG* count) noexcept override;
    // A copy of one argument; `value` is overwritten without being cleared
    // (old contents are not freed). E_INVALIDARG out of range.
    STDMETHODIMP GetParam(LONG index, VARIANT* value) noexcept override;

    // Keeps copies of the arguments in the order of the call's array (last
    // argument first); GetParam's index follows that order.
    void Fill(IQdPane* pane, IDispatch* control, DISPID id, const DISPPARAMS* params) noexcept;
    void Clear() noexcept;

private:
    ~CControlEventArgs() override { Clear(); }

    CArgsLock lock_;
    ComPtr<IQdPane> pane_;
    ComPtr<IDispatch> control_;
    DISPID id_ = 0;
    std::vector<VARIANT> params_;
    CModuleLock moduleLock_;
};

} // namespace kinovane
