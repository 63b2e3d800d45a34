#include "PropertiesTestSupport.h"

#include "OwnClasses.h"

#include <shlwapi.h>

namespace kinovane::testing {

namespace {

// Loaded at the first call and not freed here, so addresses found in it stay valid. A failed load
// is remembered as null, and each later call then reports its failure.
HMODULE PropertiesLibrary()
{
    static HMODULE library = LoadLibraryW(PathBesideProgram(kPropertiesLibrary).c_str());
    return library;
}

} // namespace

// The cast can't check the signature: the name must belong to an export without parameters that
// returns an HRESULT. E_FAIL can mean a missing library or export as well as the export's own
// result.
HRESULT CallPropertiesExport(const char* name)
{
    FARPROC found = PropertiesLibrary() ? GetProcAddress(PropertiesLibrary(), name) : nullptr;
    if (!found)
        return E_FAIL;
    return reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(found))();
}

bool SetPropertiesPrompters(PropertyFrameStandIn frame, MenuTrackerStandIn menu)
{
    FARPROC found = PropertiesLibrary() ? GetProcAddress(PropertiesLibrary(), "PropertiesSetPrompters") : nullptr;
    if (!found)
        return false;
    using Function = void(STDAPICALLTYPE*)(PropertyFrameStandIn, MenuTrackerStandIn);
    reinterpret_cast<Function>(reinterpret_cast<void*>(found))(frame, menu);
    return true;
}

bool SetPropertiesDialogPrompters(FontDialogStandIn font, OpenFileStandIn open)
{
    FARPROC found = PropertiesLibrary() ? GetProcAddress(PropertiesLibrary(), "PropertiesSetDialogPrompters") : nullptr;
    if (!found)
        return false;
    using Function = void(STDAPICALLTYPE*)(FontDialogStandIn, OpenFileStandIn);
    reinterpret_cast<Function>(reinterpret_cast<void*>(found))(font, open);
    return true;
}

HRESULT CallPropertiesGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    FARPROC found = PropertiesLibrary() ? GetProcAddress(PropertiesLibrary(), "DllGetClassObject") : nullptr;
    // In this case `out` isn't written, so callers should start with a null pointer.
    if (!found)
        return E_FAIL;
    using Function = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found))(clsid, iid, out);
}

ComPtr<IStream> NewStream()
{
    ComPtr<IStream> stream;
    // The null handle lets the stream allocate its own memory, and TRUE frees that memory with the
    // last release.
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
    return stream;
}

ComPtr<IStream> StreamOf(std::span<const std::uint8_t> bytes)
{
    ComPtr<IStream> stream = NewStream();
    ULONG written = 0;
    if (!bytes.empty())
        stream->Write(bytes.data(), ULONG(bytes.size()), &written);
    // Writing leaves the position at the end, where a reader would get nothing.
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return stream;
}

// Returns the whole stream wherever its position was, and leaves the position at the end.
// STATFLAG_NONAME avoids a name string that would have to be freed.
std::vector<std::uint8_t> BytesOf(IStream* stream)
{
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    std::vector<std::uint8_t> bytes(std::size_t(stat.cbSize.QuadPart));
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    if (!bytes.empty())
        stream->Read(bytes.data(), ULONG(bytes.size()), &read);
    return bytes;
}

std::vector<std::uint8_t> SavedBytes(IUnknown* object)
{
    ComPtr<IPersistStreamInit> persist;
    EXPECT_EQ(object->QueryInterface(__uuidof(IPersistStreamInit), persist.put_void()), S_OK);
    if (!persist)
        return {};
    ComPtr<IStream> stream = NewStream();
    // TRUE asks the object to clear its dirty flag, so a test of that flag must look before
    // calling this.
    EXPECT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    return BytesOf(stream.Get());
}

HRESULT LoadFrom(IUnknown* object, std::span<const std::uint8_t> bytes)
{
    ComPtr<IPersistStreamInit> persist;
    if (HRESULT hr = object->QueryInterface(__uuidof(IPersistStreamInit), persist.put_void()); FAILED(hr))
        return hr;
    return persist->Load(StreamOf(bytes).Get());
}

// Sets the locale of the calling thread alone, so it must run on the thread that does the
// conversions.
void PinEnglishLocale()
{
    SetThreadLocale(MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT));
}

ComPtr<IPictureDisp> SolidPicture(int width, int height, COLORREF color)
{
    const HDC screen = GetDC(nullptr);
    // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and one
    // compatible with it would lose the colour.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HDC memory = CreateCompatibleDC(screen);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    const RECT all{0, 0, width, height};
    const HBRUSH brush = CreateSolidBrush(color);
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    // The bitmap must be out of the DC before the picture takes it over.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    PICTDESC description{sizeof(PICTDESC), PICTYPE_BITMAP, {}};
    description.bmp.hbitmap = bitmap;
    ComPtr<IPictureDisp> picture;
    // TRUE makes the picture the owner of the bitmap, which is why it isn't deleted here.
    EXPECT_EQ(OleCreatePictureIndirect(&description, __uuidof(IPictureDisp), TRUE, picture.put_void()), S_OK);
    return picture;
}

} // namespace kinovane::testing

// The records restore the library's own classes through its class table;
// tests that link the records reach that table through the library's export.
namespace kinovane::properties {

// Asks for the class factory alone, so no object of the class is created. If the library can't be
// loaded, the answer is false for any class.
bool IsOwnClass(REFCLSID clsid) noexcept
{
    ComPtr<IClassFactory> factory;
    return SUCCEEDED(testing::CallPropertiesGetClassObject(clsid, __uuidof(IClassFactory), factory.put_void()));
}

bool IsOwnClassString(const wchar_t* text) noexcept
{
    CLSID clsid{};
    // Null text and text that gives no class ID are answered with false before the library is
    // asked.
    return text && SUCCEEDED(CLSIDFromString(text, &clsid)) && IsOwnClass(clsid);
}

HRESULT CreateOwnObject(REFCLSID clsid, REFIID iid, void** out) noexcept
{
    return CreateFromDll(testing::kPropertiesLibrary, clsid, iid, out);
}

} // namespace kinovane::properties
