// A listener that writes down the names of the custom events it hears.
#pragma once

#include "Kinovane_h.h"
#include "com/ComObject.h"

#include <string>
#include <vector>

namespace kinovane::testing {

class CCustomEventNames final : public CComObject<IKinovaneEvents> {
public:
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        if (event->type == eventCustom && event->custom.Name)
            names.emplace_back(event->custom.Name);
        return S_OK;
    }
    std::vector<std::wstring> names;
};

} // namespace kinovane::testing
