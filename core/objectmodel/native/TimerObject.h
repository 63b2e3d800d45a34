// The Timer object: scripts and listeners start it and hear its "Elapsed"
// event every Interval milliseconds, RunCount times (0: without end). The
// system timer runs on the window of the host that made the object's root.
//
// Each object takes its timer identifier from a table of live timers when it
// first starts, and its timer is killed when the object leaves the tree or
// goes: a tick never reaches an object that is gone, and no identifier is an
// address.
#pragma once

#include "classes/PlainObject.h"

namespace kinovane {

class CTimerObject : public CPlainObject {
public:
    CTimerObject() noexcept = default;

    DWORD Count() const noexcept { return count_; }
    UINT_PTR TimerId() const noexcept { return id_; }
    bool Running() const noexcept { return running_; }

    HRESULT GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept override;
    HRESULT InvokeBuiltIn(CUserObject* method, const wchar_t* name, VARIANT* params, LONG numParams,
                          VARIANT* returnValues, LONG numReturnValues) noexcept override;
    void DetachSelf() noexcept override;
    void OnRootShutdown() noexcept override;

    // The live timer object of an identifier; null for none.
    static CTimerObject* FromTimerId(UINT_PTR id) noexcept;

protected:
    ~CTimerObject() override;

private:
    void Start() noexcept;
    void Stop() noexcept;
    void Tick() noexcept;
    void Kill() noexcept;
    // Sets the count and tells the change of "Count" (no undo unit).
    void ChangeCount(DWORD count) noexcept;
    static void CALLBACK OnTimer(HWND window, UINT message, UINT_PTR id, DWORD time);

    DWORD count_ = 0;
    UINT_PTR id_ = 0;
    HWND window_ = nullptr;
    bool running_ = false;
};

CUserObject* NewTimerObject();

} // namespace kinovane
