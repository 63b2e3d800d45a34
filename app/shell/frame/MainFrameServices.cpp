// Global-folder services that scripts call as methods of the GlobalFolder
// object and that need the frame's windows: the object picker, a text drawn
// into the frame, and selecting a property in the property browser.
#include "MainFrame.h"

#include "DialogStandIns.h"
#include "GdiObjects.h"
#include "Properties_h.h"

#include <algorithm>

namespace kinovane::shell {

namespace {

// Compares the leading parameters in order and reads as many as there are types, so the caller
// must have checked the count first. The match is exact: a VT_I2 does not pass for a VT_I4.
bool HasTypes(const tagVornMethodCall& call, std::initializer_list<VARTYPE> types) noexcept
{
    LONG i = 0;
    for (VARTYPE type : types) {
        if (call.paramValues[i].vt != type)
            return false;
        ++i;
    }
    return true;
}

} // namespace

void CMainFrame::ChooseObjects(tagVornEvent* event, bool multiple) noexcept
{
    const tagVornMethodCall& call = event->method;
    // The count comes first because the later conditions index the parameters. A refused call
    // returns before the result is touched.
    if (call.numParams < 5 || call.numRetVals != 1 ||
        !HasTypes(call, {VT_DISPATCH, VT_DISPATCH, VT_DISPATCH, VT_I4, VT_BOOL}) ||
        (call.numParams >= 6 && call.paramValues[5].vt != VT_BSTR))
        return;
    // The result gets its type and a null pointer before the picker runs, so a cancelled choice or
    // an exception leaves a typed empty answer.
    VARIANT& result = call.returnValues[0];
    VariantClear(&result);
    result.vt = multiple ? VT_UNKNOWN : VT_DISPATCH;
    result.punkVal = nullptr;
    // An exception must not leave a noexcept function, as that would end the program.
    try {
        ObjectPickRequest request;
        request.owner = window_;
        request.root = call.paramValues[0].pdispVal;
        request.current = call.paramValues[1].pdispVal;
        request.filter = call.paramValues[2].pdispVal;
        request.selectionType = call.paramValues[3].lVal;
        request.showEmbedded = call.paramValues[4].boolVal != VARIANT_FALSE;
        request.multiple = multiple;
        if (call.numParams >= 6 && call.paramValues[5].bstrVal)
            request.title = call.paramValues[5].bstrVal;
        if (!PickObjects(request))
            return;
        // Detach hands the request's reference over to the result, and whoever clears the result
        // releases it.
        if (multiple)
            result.punkVal = request.collection.Detach();
        else
            result.pdispVal = request.chosen.Detach();
    } catch (...) {
    }
}

void CMainFrame::CreateText3D(tagVornEvent* event) noexcept
{
    const tagVornMethodCall& call = event->method;
    if (call.numParams != 5 || call.paramValues[0].vt != VT_DISPATCH || call.paramValues[3].vt != VT_BSTR || !window_)
        return;
    const wchar_t* text = call.paramValues[3].bstrVal ? call.paramValues[3].bstrVal : L"";
    // A null BSTR has length 0, which agrees with the empty text put in its place above.
    const int length = static_cast<int>(SysStringLen(call.paramValues[3].bstrVal));
    constexpr int kSide = 100;
    // Drawn with the default font into a bitmap of its own, then copied over
    // the top left of the frame's client area (over the windows there).
    HDC frameDc = GetDCEx(window_, nullptr, DCX_CACHE);
    if (!frameDc)
        return;
    {
        // The inner block lets the selection, the bitmap and the memory DC go, in that order,
        // before the frame's DC they were made from is released.
        const CMemoryDc memory(frameDc);
        const CGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(frameDc, kSide, kSide));
        if (memory && bitmap) {
            const CSelectObject selected(memory.Dc(), bitmap.Get());
            RECT area{0, 0, kSide, kSide};
            FillRect(memory.Dc(), &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            RECT measured{0, 0, 0, 0};
            DrawTextW(memory.Dc(), text, length, &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
            // DT_CALCRECT only measured the text and may have widened the rectangle beyond the
            // bitmap; a text 130 pixels wide is cut at 100.
            measured.right = std::min<LONG>(measured.right, kSide);
            measured.bottom = std::min<LONG>(measured.bottom, kSide);
            SetTextColor(memory.Dc(), RGB(0, 0, 0));
            SetBkMode(memory.Dc(), TRANSPARENT);
            DrawTextW(memory.Dc(), text, length, &measured, DT_SINGLELINE | DT_NOPREFIX);
            BitBlt(frameDc, 0, 0, kSide, kSide, memory.Dc(), 0, 0, SRCCOPY);
        }
    }
    ReleaseDC(window_, frameDc);
}

void CMainFrame::SelectProperty(tagVornEvent* event) noexcept
{
    const tagVornMethodCall& call = event->method;
    if (call.numParams != 1 || call.paramValues[0].vt != VT_BSTR)
        return;
    // Without a property browser the call does nothing.
    if (const ComPtr<IQdPropertyBrowser> browser = PropertyBrowser())
        browser->SelectProperty(call.paramValues[0].bstrVal);
}

} // namespace kinovane::shell
