// Objects whose stream holds some of their values only approximately (a
// rotation key is written as three angles) give the undo units that rebuild
// them from streams their exact state to keep beside the stream, and take it
// back after the rebuild, so that undo and redo give back every value.
#pragma once

#include <windows.h>

#include <vector>

namespace kinovane {

class CExactState {
public:
    // False when there is nothing the stream does not hold exactly.
    virtual bool SaveExactState(std::vector<BYTE>& out) noexcept = 0;
    virtual void RestoreExactState(const std::vector<BYTE>& state) noexcept = 0;

protected:
    ~CExactState() = default;
};

} // namespace kinovane
