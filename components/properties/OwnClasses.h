// The library's own classes, as its class table knows them: for the records
// that restore objects and for the editors that create controls without the
// registry.
#pragma once

#include <unknwn.h>

namespace kinovane::properties {

bool IsOwnClass(REFCLSID clsid) noexcept;
// Whether a CLSID string in braces names one of the library's classes.
bool IsOwnClassString(const wchar_t* text) noexcept;
// An object of one of the library's classes, made through its class object.
HRESULT CreateOwnObject(REFCLSID clsid, REFIID iid, void** out) noexcept;

} // namespace kinovane::properties
