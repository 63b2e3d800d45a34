/*
 * Drives a counted, repeating timer from Win32 timer callbacks. Start enters the object in a table
 * under its identifier and calls SetTimer; OnTimer turns the identifier of a tick back into the
 * object, and Tick raises the count, tells the listeners and ends the run at RunCount. The table
 * holds plain pointers without references, so the destructor has to take the entry out.
 */
#include "native/TimerObject.h"

#include "classes/UserClassRoot.h"
#include "com/ComPtr.h"
#include "tree/Naming.h"

#include <algorithm>
#include <map>

namespace kinovane {

namespace {

// The identifiers of live timer objects. Timers and their ticks belong to the
// user-interface thread, which alone touches the table.
std::map<UINT_PTR, CTimerObject*>& Timers()
{
    static std::map<UINT_PTR, CTimerObject*> timers;
    return timers;
}

// Identifiers start far above the small constants windows give their own timers.
UINT_PTR NextTimerId() noexcept
{
    static UINT_PTR next = 0x4B000000;
    return ++next;
}

} // namespace

CTimerObject* CTimerObject::FromTimerId(UINT_PTR id) noexcept
{
    const auto found = Timers().find(id);
    return found == Timers().end() ? nullptr : found->second;
}

CTimerObject::~CTimerObject()
{
    Kill();
    if (id_)
        Timers().erase(id_);
}

void CTimerObject::DetachSelf() noexcept
{
    // The table entry and id_ stay, so a later Start uses the same identifier.
    Kill();
    CPlainObject::DetachSelf();
}

void CTimerObject::OnRootShutdown() noexcept
{
    Kill();
    CPlainObject::OnRootShutdown();
}

HRESULT CTimerObject::GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept
{
    if (name && out && NamesEqual(name, L"Count")) {
        V_VT(out) = VT_UI4;
        V_UI4(out) = count_;
        return S_OK;
    }
    return CPlainObject::GetSystemAttribute(name, property, out);
}

HRESULT CTimerObject::InvokeBuiltIn(CUserObject*, const wchar_t* name, VARIANT*, LONG, VARIANT*, LONG) noexcept
{
    if (name && NamesEqual(name, L"Start"))
        Start();
    else if (name && NamesEqual(name, L"Stop"))
        Stop();
    return S_OK;
}

void CTimerObject::Start() noexcept
{
    DWORD interval = 1000;
    GetValueDWORDByName(L"Interval", &interval);
    ComPtr<IEditCharacter> host;
    HWND window = nullptr;
    if (Root() && SUCCEEDED(Root()->GetHost(host.put())) && host)
        host->GetWindow(&window);
    if (!window || !IsWindow(window))
        return;
    if (!id_) {
        try {
            id_ = NextTimerId();
            Timers()[id_] = this;
        } catch (const std::bad_alloc&) {
            // Back to 0, so that the destructor looks for no entry and the next Start tries again.
            id_ = 0;
            return;
        }
    }
    // A running timer of this object is replaced; the count goes on.
    if (running_ && window_ != window)
        Kill();
    // SetTimer with the same window and identifier replaces the running timer, but it would leave
    // one on another window ticking; hence the Kill for a changed window.
    window_ = window;
    running_ = SetTimer(window_, id_, std::max<DWORD>(interval, 1), &CTimerObject::OnTimer) != 0;
}

void CTimerObject::Kill() noexcept
{
    if (running_ && window_)
        KillTimer(window_, id_);
    running_ = false;
}

void CTimerObject::ChangeCount(DWORD count) noexcept
{
    VARIANT newValue;
    VARIANT oldValue;
    V_VT(&newValue) = V_VT(&oldValue) = VT_I4;
    V_I4(&newValue) = LONG(count);
    V_I4(&oldValue) = LONG(count_);
    // Stored before the event goes out, so that a listener reading Count sees the new value.
    count_ = count;
    FirePropertyChangeByName(L"Count", &newValue, &oldValue, FALSE);
}

void CTimerObject::Stop() noexcept
{
    Kill();
    ChangeCount(0);
}

void CTimerObject::Tick() noexcept
{
    // A listener of the tick may remove the object from its tree.
    ComPtr<IUserObject> keep(AsUserObject());
    ChangeCount(count_ + 1);
    FireCustomEventByName(L"Elapsed", nullptr, 0);
    DWORD runCount = 1;
    if (FAILED(GetValueDWORDByName(L"RunCount", &runCount)))
        runCount = 1;
    // Tested after the listeners ran, since one of them may have called Stop. With RunCount 3 the
    // third tick finds count_ at 3, kills the timer and sets the count back to 0.
    if (runCount && count_ >= runCount && running_) {
        Kill();
        ChangeCount(0);
    }
}

void CALLBACK CTimerObject::OnTimer(HWND window, UINT, UINT_PTR id, DWORD)
{
    CTimerObject* timer = FromTimerId(id);
    if (!timer || !timer->running_) {
        // A WM_TIMER already in the queue outlives KillTimer, so a tick can still come for a
        // stopped or destroyed object.
        KillTimer(window, id);
        return;
    }
    timer->Tick();
}

CUserObject* NewTimerObject()
{
    return new (std::nothrow) CTimerObject();
}

} // namespace kinovane
