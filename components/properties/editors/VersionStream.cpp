/*
 * Reads, writes and measures a stream that carries nothing but a version word. Saving clears the
 * control's dirty flag only after the write has succeeded, so a failed save leaves the control
 * still marked as changed.
 */
#include "VersionStream.h"

#include "Records.h"

namespace kinovane::properties {

HRESULT LoadVersionOnly(IStream* stream) noexcept
{
    return stream ? ReadVersion(stream) : E_POINTER;
}

HRESULT SaveVersionOnly(CWindowedControlCore& control, IStream* stream, BOOL clearDirty) noexcept
{
    if (!stream)
        return E_POINTER;
    if (HRESULT hr = WriteVersion(stream); FAILED(hr))
        return hr;
    if (clearDirty)
        control.SetDirty(false);
    return S_OK;
}

HRESULT VersionOnlySize(ULARGE_INTEGER* size) noexcept
{
    if (!size)
        return E_POINTER;
    // The size in bytes, the same for every control because no property is saved.
    size->QuadPart = 4;
    return S_OK;
}

} // namespace kinovane::properties
