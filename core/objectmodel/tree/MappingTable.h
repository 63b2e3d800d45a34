// The result of a merge: for each object ID of the merged-in tree, the object
// that now stands for it in the target tree and whether it was created.
#pragma once

#include "Kinovane_h.h"
#include "com/ComObject.h"
#include "tree/PagedTable.h"

namespace kinovane {

class CMappingTable final : public CComObject<IMappingTable> {
public:
    static HRESULT Create(IMappingTable** out) noexcept;

    STDMETHODIMP GetMappedID(DWORD srcID, DWORD* pID) noexcept override;
    STDMETHODIMP GetMappedObject(IUserObject* psrc, IUserObject** ppRet, LONG* pbCreated) noexcept override;
    STDMETHODIMP GetMappedObjectByID(DWORD srcID, IUserObject** ppRet, LONG* pbCreated) noexcept override;
    STDMETHODIMP SetMappedObject(IUserObject* psrc, IUserObject* pmerged, LONG bCreated) noexcept override;
    STDMETHODIMP SetMappedObjectByID(DWORD srcID, IUserObject* pmerged, LONG bCreated) noexcept override;

private:
    struct Entry {
        LONG created = 0;
        IUserObject* object = nullptr;
    };
    CMappingTable() = default;
    ~CMappingTable() override;

    CPagedTable<Entry> entries_;
};

} // namespace kinovane
