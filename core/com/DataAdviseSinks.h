// The advise sinks of a data object: an OLE data advise holder, made when
// the first sink asks to be told of changes.
#pragma once

#include "com/ComPtr.h"

#include <ole2.h>

namespace kinovane {

class CDataAdviseSinks {
public:
    HRESULT Advise(IDataObject* owner, FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* cookie) noexcept
    {
        if (!holder_) {
            if (HRESULT hr = CreateDataAdviseHolder(holder_.put()); FAILED(hr))
                return hr;
        }
        return holder_->Advise(owner, format, flags, sink, cookie);
    }
    HRESULT Unadvise(DWORD cookie) noexcept { return holder_ ? holder_->Unadvise(cookie) : OLE_E_NOCONNECTION; }
    HRESULT Enum(IEnumSTATDATA** advise) noexcept
    {
        if (!advise)
            return E_POINTER;
        *advise = nullptr;
        return holder_ ? holder_->EnumAdvise(advise) : OLE_E_ADVISENOTSUPPORTED;
    }
    // Tells every sink that the owner's data changed.
    void SendChange(IDataObject* owner) noexcept
    {
        if (holder_ && owner)
            holder_->SendOnDataChange(owner, 0, 0);
    }

private:
    ComPtr<IDataAdviseHolder> holder_;
};

} // namespace kinovane
