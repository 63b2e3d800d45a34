// What the tests of the property browser library share: objects made through
// the library's class objects as the program makes them, memory streams to
// save into and load from, and strings and values that free themselves.
#pragma once

#include "CreateFromDll.h"
#include "OleValues.h"
#include "Properties_h.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <gtest/gtest.h>

#include <commdlg.h>
#include <olectl.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kinovane::testing {

inline constexpr wchar_t kPropertiesLibrary[] = L"Properties.dll";

// An object of the library, made through CreateFromDll; fails the test when
// it cannot be made.
template <class Interface>
ComPtr<Interface> MakeProperties(REFCLSID clsid)
{
    ComPtr<Interface> made;
    EXPECT_EQ(CreateFromDll(kPropertiesLibrary, clsid, __uuidof(Interface), made.put_void()), S_OK);
    return made;
}

HRESULT CallPropertiesExport(const char* name);

// Puts stand-ins in place of the library's property frame and menu tracking
// (null restores the system's); false when the library has no such export.
using PropertyFrameStandIn = HRESULT(STDAPICALLTYPE*)(LPOCPFIPARAMS params);
using MenuTrackerStandIn = int (*)(HMENU menu, UINT flags, int x, int y, HWND owner);
bool SetPropertiesPrompters(PropertyFrameStandIn frame, MenuTrackerStandIn menu);
// Puts stand-ins in place of the value types' font and open-file dialogs
// (null restores the system's).
using FontDialogStandIn = BOOL(WINAPI*)(LPCHOOSEFONTW choose);
using OpenFileStandIn = BOOL(WINAPI*)(LPOPENFILENAMEW open);
bool SetPropertiesDialogPrompters(FontDialogStandIn font, OpenFileStandIn open);
HRESULT CallPropertiesGetClassObject(REFCLSID clsid, REFIID iid, void** out);

// A string for a call that takes a BSTR.
inline CBstr Bstr(const wchar_t* text)
{
    return CBstr(text ? SysAllocString(text) : nullptr);
}
inline std::wstring TextOfBstr(BSTR text)
{
    return text ? std::wstring(text, SysStringLen(text)) : L"<null>";
}

// A new empty memory stream, and one holding bytes, at its start.
ComPtr<IStream> NewStream();
ComPtr<IStream> StreamOf(std::span<const std::uint8_t> bytes);
// Everything the stream holds, whatever its position.
std::vector<std::uint8_t> BytesOf(IStream* stream);

// Saves the object through IPersistStream(Init) and answers the bytes.
std::vector<std::uint8_t> SavedBytes(IUnknown* object);
// Loads the object from the bytes; the result of Load.
HRESULT LoadFrom(IUnknown* object, std::span<const std::uint8_t> bytes);

// The user's locale for the text conversions of the tests' thread: texts of
// values (True, dates) are compared in English whatever the machine's is.
void PinEnglishLocale();

// A bitmap picture of the size in pixels, filled with one colour.
ComPtr<IPictureDisp> SolidPicture(int width, int height, COLORREF color);

} // namespace kinovane::testing
