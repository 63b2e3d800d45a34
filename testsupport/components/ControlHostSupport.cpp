/*
 * Turns what a COM control does in a test into text, window handles and bytes that can be
 * compared. AdviseOn has to connect a ControlEvents sink first, as only later callbacks reach it;
 * each callback appends a line to the log, and Take hands the lines over in call order and empties
 * the log for the next step. Activate brings a control up in place inside a parent window, and the
 * stream helpers carry state to and from byte lists.
 */
#include "ControlHostSupport.h"

namespace kinovane::testing {

ComPtr<ControlEvents> ControlEvents::Make()
{
    ComPtr<ControlEvents> made;
    made.Attach(new ControlEvents());
    return made;
}

std::wstring NameOf(IDispatch* object)
{
    if (!object)
        return L"null";
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    // A failed call and a result that is not a string both give "?", which keeps them apart from a
    // missing object; a null string gives an empty name.
    if (FAILED(object->Invoke(-800, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr)) ||
        V_VT(&value) != VT_BSTR)
        return L"?";
    std::wstring name = V_BSTR(&value) ? V_BSTR(&value) : L"";
    VariantClear(&value);
    return name;
}

STDMETHODIMP ControlEvents::ItemSelected(IUnknown* source, IDispatch* item, long value) noexcept
{
    lastSource = ComPtr<IUnknown>(source);
    // A value of 2 is left out of the line: an item named A gives "selected A" for 2 and "selected
    // A value 3" for 3.
    log.push_back(L"selected " + NameOf(item) + (value == 2 ? L"" : L" value " + std::to_wstring(value)));
    return S_OK;
}

STDMETHODIMP ControlEvents::ContextMenu(IQdToolBox* toolBox, long x, long y, IQdToolInfo* tool) noexcept
{
    lastSource = ComPtr<IUnknown>(toolBox);
    log.push_back(L"menu " + std::to_wstring(x) + L" " + std::to_wstring(y) + L" " + NameOf(tool));
    return S_OK;
}

STDMETHODIMP ControlEvents::OnChanged(DISPID id) noexcept
{
    log.push_back(L"changed " + std::to_wstring(id));
    return S_OK;
}

STDMETHODIMP ControlEvents::OnRequestEdit(DISPID id) noexcept
{
    // The request is logged even when it is refused; S_FALSE is the answer that forbids the
    // change.
    log.push_back(L"request " + std::to_wstring(id));
    return refuse ? S_FALSE : S_OK;
}

std::wstring ControlEvents::Take()
{
    std::wstring joined;
    for (const std::wstring& line : log)
        joined += (joined.empty() ? L"" : L" | ") + line;
    log.clear();
    return joined;
}

void AdviseOn(IUnknown* control, REFIID iid, IUnknown* sink)
{
    ComPtr<IConnectionPointContainer> container;
    // A failed ASSERT leaves only this function, so the calling test runs on without a connected
    // sink.
    ASSERT_EQ(control->QueryInterface(IID_IConnectionPointContainer, container.put_void()), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(iid, point.put()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
}

HWND Activate(IUnknown* control, HWND parent, const RECT& rect)
{
    ComPtr<IOleObject> ole;
    EXPECT_EQ(control->QueryInterface(IID_IOleObject, ole.put_void()), S_OK);
    if (!ole)
        return nullptr;
    RECT position = rect;
    EXPECT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, parent, &position), S_OK);
    ComPtr<IOleWindow> window;
    HWND handle = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IOleWindow, window.put_void())))
        window->GetWindow(&handle);
    return handle;
}

ComPtr<IStream> StreamOf(const std::vector<BYTE>& bytes)
{
    ComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, stream.put());
    ULONG written = 0;
    if (!bytes.empty())
        stream->Write(bytes.data(), ULONG(bytes.size()), &written);
    LARGE_INTEGER zero{};
    // Writing leaves the position at the end, where a reader would get no bytes.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

std::vector<BYTE> BytesOf(IStream* stream)
{
    STATSTG stat{};
    // Without the name there is no string in the result that would have to be freed.
    stream->Stat(&stat, STATFLAG_NONAME);
    std::vector<BYTE> bytes(size_t(stat.cbSize.QuadPart));
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    if (!bytes.empty())
        stream->Read(bytes.data(), ULONG(bytes.size()), &read);
    return bytes;
}

void Put32(std::vector<BYTE>& bytes, DWORD value)
{
    // Lowest byte first: 0x12345678 is appended as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(BYTE(value >> (8 * i)));
}

} // namespace kinovane::testing
