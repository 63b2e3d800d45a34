/*
 * Answers a request for a binding's accelerator by formatting the object's key as text and putting
 * it into the event's VARIANT; other events pass through untouched.
 */
#include "BindingAccelerator.h"

#include "TextConversion.h"
#include "tree/TreeHelpers.h"

HRESULT STDMETHODCALLTYPE Binding_Accelerator_impl::onEvent(tagVornEvent* event) noexcept
{
    if (!event || event->type != eventGetValue || !event->obj || !event->get.value)
        return S_OK;
    try {
        std::string text = kinovane::FormatBinding(event->obj);
        if (text.empty())
            text = "(none)";
        // Frees what the VARIANT held before its type and BSTR are overwritten.
        VariantClear(event->get.value);
        V_VT(event->get.value) = VT_BSTR;
        V_BSTR(event->get.value) = kinovane::AnsiToBstr(text);
        event->handled = 1;
        event->preventDefault = 1;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
