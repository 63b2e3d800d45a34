// A named moment of an animation: a frame (never negative) and a free text
// parameter that exporters and scripts read.
#pragma once

#include "model/ModelObject.h"

#include <string>

namespace kinovane {

class CEvent final : public CModelObject<IEvent> {
public:
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return NameOf(pVal); }
    STDMETHODIMP put_Name(BSTR newVal) noexcept override { return RenameTo(newVal); }
    STDMETHODIMP get_Frame(LONG* pVal) noexcept override;
    // Negative frames become 0; an unchanged frame raises nothing.
    STDMETHODIMP put_Frame(LONG newVal) noexcept override;
    STDMETHODIMP get_Parameter(BSTR* pVal) noexcept override;
    // Raises its change with an undo unit even when the text stays.
    STDMETHODIMP put_Parameter(BSTR newVal) noexcept override;
    STDMETHODIMP get_Icon(OLE_HANDLE* pVal) noexcept override { return IconOf(pVal); }

    // The parameter of an event not linked yet: no event, no undo unit.
    void InitParameter(const wchar_t* text);

private:
    LONG frame_ = 0;
    std::wstring parameter_;
    bool hasParameter_ = false;
};

} // namespace kinovane
