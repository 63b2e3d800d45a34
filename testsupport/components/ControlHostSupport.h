// What the tests of the tool box and the collection editor share: the
// controls made through the library and activated in a window of the test,
// a sink that writes down every notification as a line of text, and streams.
#pragma once

#include "CollectionEventsSink.h"
#include "com/ComIdentity.h"
#include "LibraryTestSupport.h"
#include "WindowCapture.h"

#include <ocidl.h>
#include <string>
#include <vector>

namespace kinovane::testing {

// Writes down what the controls tell their hosts, one line a call:
// "selected <name or null>", "menu x y <name or null>", "request <id>",
// "changed <id>". `refuse` makes OnRequestEdit answer S_FALSE.
class ControlEvents final : public CComObject<CCollectionEventsSink, IQdToolBoxEvents, IPropertyNotifySink> {
public:
    static ComPtr<ControlEvents> Make();
    std::vector<std::wstring> log;
    bool refuse = false;
    ComPtr<IUnknown> lastSource;

    STDMETHODIMP ItemSelected(IUnknown* source, IDispatch* item, long value) noexcept override;
    STDMETHODIMP ContextMenu(IQdToolBox* toolBox, long x, long y, IQdToolInfo* tool) noexcept override;
    STDMETHODIMP OnChanged(DISPID id) noexcept override;
    STDMETHODIMP OnRequestEdit(DISPID id) noexcept override;

    // Joined with " | ", then cleared.
    std::wstring Take();

private:
    ControlEvents() = default;
    ~ControlEvents() override = default;
};

// The "Name" property (-800) of an automation object, "null" without one.
std::wstring NameOf(IDispatch* object);

// Advises `sink` on the control's connection point for `iid`.
void AdviseOn(IUnknown* control, REFIID iid, IUnknown* sink);

// Activates a control in `parent` at `rect` and answers its window.
HWND Activate(IUnknown* control, HWND parent, const RECT& rect);

// A stream holding `bytes`, rewound; and the bytes a stream holds.
ComPtr<IStream> StreamOf(const std::vector<BYTE>& bytes);
std::vector<BYTE> BytesOf(IStream* stream);

// A little-endian 32-bit value appended to a byte list.
void Put32(std::vector<BYTE>& bytes, DWORD value);

} // namespace kinovane::testing
