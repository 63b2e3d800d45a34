// Property-change sinks of tree objects. Every object offers one connection
// point, for IPropertyNotifySink; the root keeps the points it handed out and
// tells their sinks when the views report a changed property.
#pragma once

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "com/SinkTable.h"

#include <ocidl.h>
#include <vector>

namespace kinovane {

class CUserClassRoot;
class CUserObject;

class CObjectConnectionPoint final : public CComObject<IConnectionPoint> {
public:
    CObjectConnectionPoint(CUserClassRoot* root, CUserObject* owner) noexcept;

    STDMETHODIMP GetConnectionInterface(IID* pIID) noexcept override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** ppCPC) noexcept override;
    STDMETHODIMP Advise(IUnknown* pUnkSink, DWORD* pdwCookie) noexcept override;
    STDMETHODIMP Unadvise(DWORD dwCookie) noexcept override;
    STDMETHODIMP EnumConnections(IEnumConnections** ppEnum) noexcept override;

    CUserObject* Owner() const noexcept { return owner_.Get(); }
    // The sinks now advised, each with a reference the caller releases. Under the tree lock.
    HRESULT SnapshotSinks(std::vector<ComPtr<IPropertyNotifySink>>& out) const noexcept { return sinks_.Snapshot(out); }
    // The root is going away: the point keeps working for its sinks alone.
    void Disconnect() noexcept { root_ = nullptr; }

private:
    ~CObjectConnectionPoint() override;

    CUserClassRoot* root_;
    ComPtr<CUserObject> owner_;
    CSinkTable sinks_; // IPropertyNotifySink pointers
};

// The connection points a root has handed out, for objects of its tree.
// Under the tree lock.
class CConnectionPointTable {
public:
    CConnectionPointTable() noexcept = default;
    ~CConnectionPointTable();
    CConnectionPointTable(const CConnectionPointTable&) = delete;
    CConnectionPointTable& operator=(const CConnectionPointTable&) = delete;

    CObjectConnectionPoint* Find(const CUserObject* owner) const noexcept;
    HRESULT Add(CObjectConnectionPoint* point) noexcept;
    void Remove(CObjectConnectionPoint* point) noexcept;
    const std::vector<CObjectConnectionPoint*>& Points() const noexcept { return points_; }
    void DisconnectAll() noexcept;

private:
    std::vector<CObjectConnectionPoint*> points_; // one reference each
};

} // namespace kinovane
