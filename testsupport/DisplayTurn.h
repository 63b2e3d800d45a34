// Under Wine, a process that starts a desktop of its own registers the
// display's devices again, and while it does, starting Direct3D in another
// process fails ("wined3d_adapter_create_output failed"): a renderer test
// then saw its renderer refuse to start. Test processes of one run share a
// Wine server, so starting a desktop and starting a renderer take turns
// through one lock the server holds for all of them.
#pragma once

#include <FileHandle.h>

namespace kinovane::testing {

// The turn, held from construction until destruction. A holder that ended
// without giving it back leaves it free for the next. A turn not had within
// a limit that only a hang reaches is gone without: the caller goes on.
class CDisplayTurn {
public:
    CDisplayTurn();
    ~CDisplayTurn();
    CDisplayTurn(const CDisplayTurn&) = delete;
    CDisplayTurn& operator=(const CDisplayTurn&) = delete;

private:
    CFileHandle lock_;
    bool held_ = false;
};

} // namespace kinovane::testing
