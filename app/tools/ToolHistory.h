// One step of the tool box's history of picked tools: undoing it picks the
// tool before (through the schema method "Select" of that tool object) and
// turns the step around, so that the same unit then picks the later tool
// again when it is redone.
#pragma once

#include "Kinovane_h.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <ocidl.h>

#include <string>

namespace kinovane::tools {

// Descriptions keep at most this many characters of the tool's name.
inline constexpr size_t kHistoryNameLimit = 63;

class CToolHistoryUnit final : public CComObject<IOleUndoUnit> {
public:
    // A unit with one reference: `description` names the tool it goes back
    // to (cut to 63 characters); the IDs are object IDs in `root`.
    static HRESULT Create(const wchar_t* description, DWORD selectId, DWORD otherId, IUserClassRoot* root,
                          IOleUndoUnit** out) noexcept;

    // Picks the tool of the first ID and swaps the IDs; E_FAIL (nothing
    // picked) when that tool no longer exists.
    STDMETHODIMP Do(IOleUndoManager* manager) noexcept override;
    STDMETHODIMP GetDescription(BSTR* description) noexcept override;
    STDMETHODIMP GetUnitType(CLSID* clsid, LONG* id) noexcept override;
    STDMETHODIMP OnNextAdd() noexcept override { return S_OK; }

private:
    CToolHistoryUnit() noexcept = default;

    std::wstring description_;
    DWORD selectId_ = DWORD(-1);
    DWORD otherId_ = DWORD(-1);
    ComPtr<IUserClassRoot> root_;
};

} // namespace kinovane::tools
