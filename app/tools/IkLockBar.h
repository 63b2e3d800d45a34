// The lock bar of the Inverse Kinematics tool: a small window with toggles
// for the bone's flags, over the view while the tool is active. The window
// belongs to a higher layer; the program hands in how to make one at
// start-up, and without it the tool works without a bar.
#pragma once

#include "Kinovane_h.h"

#include <functional>
#include <memory>

namespace kinovane {

class CIkLockBar {
public:
    virtual ~CIkLockBar() = default;
    // Makes the window, hidden, owned by `owner` with its top-left corner at
    // `place`; it shows itself without taking the focus once its timer fires.
    virtual HRESULT Open(IEditCharacter* host, HWND owner, POINT place) noexcept = 0;
    // The bone under the mouse, or none.
    virtual void SetBone(IUserObject* bone) noexcept = 0;
    // The window, or null before Open and after a failed one.
    virtual HWND Window() const noexcept = 0;
};

using IkLockBarMaker = std::function<std::unique_ptr<CIkLockBar>()>;
// Installs how a bar is made; answers the maker it replaced. An empty maker
// leaves the tool without a bar.
IkLockBarMaker SetIkLockBarMaker(IkLockBarMaker maker);
// A new bar from the installed maker; null without one or when it fails.
std::unique_ptr<CIkLockBar> MakeIkLockBar() noexcept;

} // namespace kinovane
