/*
 * Moves objects between the object model and the clipboard as streams in global memory. Saving
 * writes an object into a new block, which a separate call hands to the clipboard; reading copies
 * the clipboard's block into a private stream. The check before a paste reads just the class ID of
 * the first entry's record and asks the target whether it can contain that class. Blocks can come
 * from other programs, so positions found in them are checked by the reads that follow.
 */
#include "clipboard/UserObjectClipboard.h"

#include "streams/ObjectStreamFormat.h"
#include "StreamHelpers.h"
#include "undo/UndoUnits.h"
#include "ClipboardSession.h"
#include "GlobalMemory.h"
#include "ByteCursor.h"

#include <cstring>

namespace kinovane {

UINT UserObjectClipboardFormat() noexcept
{
    // Registered on the first call and kept. Windows gives the same number for this name to every
    // program in the session.
    static const UINT format = RegisterClipboardFormatW(L"UserObject");
    return format;
}

bool ReadStreamClassID(const BYTE* data, size_t size, DWORD* classID) noexcept
{
    if (!data)
        return false;
    // The block holds the stream from its first byte: positions count from there.
    CByteCursor in(data, size);
    const auto header = in.Get<ObjectStreamHeader>();
    if (!in.Ok() || std::memcmp(header.magic, kObjectStreamMagic, sizeof header.magic) != 0 || header.entryCount == 0)
        return false;
    // The position comes from the block itself. One past the end shows up in the Ok check after
    // the next read.
    in.Seek(header.tablePosition);
    const auto first = in.Get<ObjectStreamEntry>();
    if (!in.Ok() || first.recordPosition == kNoPosition)
        return false;
    in.Seek(DWORD(first.recordPosition));
    const DWORD id = in.U32();
    if (!in.Ok())
        return false;
    *classID = id;
    return true;
}

UINT CanPasteUserObject(HWND window, IUserObject* target) noexcept
{
    const UINT format = UserObjectClipboardFormat();
    if (!target || !format || !IsClipboardFormatAvailable(format))
        return 0;
    DWORD classID = 0;
    {
        // The inner scope closes the clipboard before the target is asked, so other programs are
        // not kept waiting.
        CClipboardSession clipboard(window);
        if (!clipboard.IsOpen())
            return 0;
        CGlobalLock block(GetClipboardData(format));
        if (!ReadStreamClassID(block.Data(), block.Size(), &classID))
            return 0;
    }
    return target->CanContainID(classID) == S_OK ? format : 0;
}

HRESULT SaveObjectToGlobal(IUserObject* object, HGLOBAL* out) noexcept
{
    *out = nullptr;
    ComPtr<IStream> stream;
    // The block outlives the stream: the clipboard or a drop target owns it.
    if (FAILED(CreateStreamOnHGlobal(nullptr, FALSE, stream.put())) || !stream)
        return E_FAIL;
    const HRESULT written = object->CopyToStream(stream.Get(), kCopyAll);
    HGLOBAL block = nullptr;
    const HRESULT taken = GetHGlobalFromStream(stream.Get(), &block);
    stream = nullptr;
    if (FAILED(written) || FAILED(taken)) {
        // The stream was created not to free its block, so after a failed write it must be freed
        // here.
        if (SUCCEEDED(taken))
            GlobalFree(block);
        return FAILED(written) ? written : taken;
    }
    *out = block;
    return S_OK;
}

HRESULT PutOnClipboard(HWND window, UINT format, HGLOBAL block) noexcept
{
    CClipboardSession clipboard(window);
    if (!clipboard.IsOpen())
        return CLIPBRD_E_CANT_OPEN;
    if (!EmptyClipboard())
        return CLIPBRD_E_CANT_EMPTY;
    return SetClipboardData(format, block) ? S_OK : CLIPBRD_E_CANT_SET;
}

HRESULT CopyFromClipboard(HWND window, UINT format, ComPtr<IStream>& out) noexcept
{
    return FillMemoryStream(
        [&](IStream* stream) -> HRESULT {
            // The data is copied while the clipboard is open: once it is
            // closed, another program may replace the block.
            CClipboardSession clipboard(window);
            if (!clipboard.IsOpen())
                return E_FAIL;
            CGlobalLock block(GetClipboardData(format));
            // The stream takes a 32-bit byte count, so a larger block is refused rather than cut
            // short.
            if (!block.Data() || block.Size() > ULONG(-1))
                return E_FAIL;
            return WriteExact(stream, block.Data(), ULONG(block.Size()));
        },
        out);
}

} // namespace kinovane
