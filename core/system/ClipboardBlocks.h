// A block of bytes on the clipboard under a registered format: put there
// whole, or copied out whole, each within one clipboard session.
#pragma once

#include "ClipboardSession.h"
#include "GlobalMemory.h"

#include <vector>

namespace kinovane {

// Empties the clipboard and puts a copy of the bytes there; false when the
// clipboard cannot be opened or the block cannot be made.
inline bool PutClipboardBlock(HWND window, UINT format, const void* bytes, size_t size) noexcept
{
    CClipboardSession clipboard(window);
    if (!clipboard.IsOpen())
        return false;
    EmptyClipboard();
    HGLOBAL block = NewGlobalBlock(bytes, size);
    if (block && !SetClipboardData(format, block)) {
        GlobalFree(block);
        return false;
    }
    return block != nullptr;
}

// A copy of the clipboard's block of `format` (its whole size, which may
// exceed what was put there); false when the clipboard cannot be opened or
// holds no such block.
inline bool GetClipboardBlock(HWND window, UINT format, std::vector<BYTE>& out) noexcept
{
    try {
        CClipboardSession clipboard(window);
        if (!clipboard.IsOpen())
            return false;
        HANDLE block = GetClipboardData(format);
        if (!block)
            return false;
        const CGlobalLock bytes(block);
        if (!bytes.Data())
            return false;
        out.assign(bytes.Data(), bytes.Data() + bytes.Size());
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace kinovane
