// Pictures that the library's components load for their items: from a file
// on this machine only, never from a URL or a network share.
#pragma once

#include <ocidl.h>
#include <olectl.h>

namespace kinovane {

// The picture at a local path as IPictureDisp; E_ACCESSDENIED for a URL or a
// UNC path, E_INVALIDARG for an empty path, the file or decoder error else.
HRESULT LoadPictureFromLocalFile(const wchar_t* path, IPictureDisp** picture) noexcept;

// A picture argument as the components take it: VT_BSTR loads from a local
// file, VT_DISPATCH (or VT_UNKNOWN) is asked for IPictureDisp; anything else,
// or a failure, gives none.
void PictureFromVariant(const VARIANT* value, IPictureDisp** picture) noexcept;

} // namespace kinovane
