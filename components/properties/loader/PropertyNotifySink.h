// A change listener on one object's IPropertyNotifySink connection point: it
// passes OnChanged for one DISPID (or for every DISPID, filter -1) on to its
// owner. The data caches, and later the browser and its drop-down editors,
// use it.
#pragma once

#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <ocidl.h>

namespace kinovane::properties {

class CPropertyNotifySink;

class IPropertyChangeOwner {
public:
    virtual void OnPropertyChanged(CPropertyNotifySink* sink, IDispatch* object, DISPID id) noexcept = 0;

protected:
    ~IPropertyChangeOwner() = default;
};

class CPropertyNotifySink : public CComObject<IPropertyNotifySink> {
public:
    // Null when memory runs out.
    static CPropertyNotifySink* Create(IPropertyChangeOwner* owner, DISPID filter) noexcept;

    // Listens to the object's changes, ending an earlier connection first.
    // An object without IDispatch or without the connection point is held
    // (when it has IDispatch) but not listened to.
    void Connect(IUnknown* object) noexcept;
    void Disconnect() noexcept;
    // The owner is going away: later changes reach nobody.
    void DetachOwner() noexcept { owner_ = nullptr; }

    IDispatch* Object() const noexcept { return object_.Get(); }
    DISPID Filter() const noexcept { return filter_; }
    // A second DISPID the sink never reads; the drop-down editors keep their
    // hide event's there.
    DISPID Extra() const noexcept { return extra_; }
    void SetExtra(DISPID id) noexcept { extra_ = id; }

    STDMETHODIMP OnChanged(DISPID id) noexcept override;
    STDMETHODIMP OnRequestEdit(DISPID id) noexcept override;

private:
    // A connected sink is held by the point it listens to, so it is only
    // destroyed once disconnected.
    ~CPropertyNotifySink() override = default;

    IPropertyChangeOwner* owner_ = nullptr; // not counted: the owner holds the sink
    DISPID filter_ = -1;
    DISPID extra_ = 0;
    ComPtr<IDispatch> object_;
    ComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

} // namespace kinovane::properties
