// The root of a character's tree as far as the model goes: after the start-up
// of every root it appends the character model's classes (fixed IDs, names,
// flags and icons) to "./Schema/Classes" and becomes an instance of
// "Character". Classes whose objects have no native implementation yet make
// plain objects. It hands out the edit transactions over its tree.
#pragma once

#include "EditScope.h"
#include "classes/UserClassRoot.h"

namespace kinovane {

class CModelRoot : public CComInterfaces<CUserClassRoot, IEditScopeSource> {
public:
    STDMETHODIMP Startup() noexcept override;

    // ---- IEditScopeSource ----
    STDMETHODIMP NewEditScope(IEditCharacter* host, IEditScope** scope) noexcept override;

protected:
    // Each class in its order, constructed through "Class"; the folder
    // classes derive from "Folder" and the four texture maps from
    // "TextureLayer". A class that cannot be made is skipped.
    HRESULT InsertModelClasses() noexcept;
};

} // namespace kinovane
