// Owns one listener registration: Listen when made, StopListening when
// destroyed, so a registration cannot outlive the code that made it.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"

namespace kinovane {

class CEventConnection {
public:
    CEventConnection(IUserObject* object, IKinovaneEvents* listener, DWORD events, DWORD phaseMask,
                     IUserObject* filterObject, eListenerType type) noexcept;
    virtual ~CEventConnection();
    CEventConnection(const CEventConnection&) = delete;
    CEventConnection& operator=(const CEventConnection&) = delete;

    // 0 when Listen refused; Result() tells why.
    DWORD Cookie() const noexcept { return cookie_; }
    HRESULT Result() const noexcept { return result_; }

private:
    ComPtr<IUserObject> object_;
    DWORD cookie_ = 0;
    HRESULT result_ = E_FAIL;
};

} // namespace kinovane
