#include "UserObjectClipboard.h"

#include "UndoUnits.h"

#include <cstring>

namespace kinovane {

namespace {

// Object stream layout read here: a 16-byte header ("stm0", version, entry
// table position, entry count), 28-byte entries that begin with the record
// position, and records that begin with the class ID. Positions count from
// the start of the block.
constexpr size_t kHeaderSize = 16;
constexpr size_t kEntrySize = 28;
constexpr size_t kTablePositionAt = 8;
constexpr size_t kEntryCountAt = 12;

DWORD ReadUI4(const BYTE* at) noexcept
{
    DWORD value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The clipboard, open for one window for the lifetime of this object.
class CClipboardSession {
public:
    explicit CClipboardSession(HWND window) noexcept : open_(OpenClipboard(window) != FALSE) {}
    ~CClipboardSession()
    {
        if (open_)
            CloseClipboard();
    }
    CClipboardSession(const CClipboardSession&) = delete;
    CClipboardSession& operator=(const CClipboardSession&) = delete;
    bool IsOpen() const noexcept { return open_; }

private:
    bool open_;
};

// The bytes of a global memory block, locked for the lifetime of this object.
class CLockedBlock {
public:
    explicit CLockedBlock(HANDLE block) noexcept
        : block_(block), data_(block ? static_cast<const BYTE*>(GlobalLock(block)) : nullptr),
          size_(data_ ? GlobalSize(block) : 0)
    {
    }
    ~CLockedBlock()
    {
        if (data_)
            GlobalUnlock(block_);
    }
    CLockedBlock(const CLockedBlock&) = delete;
    CLockedBlock& operator=(const CLockedBlock&) = delete;
    const BYTE* Data() const noexcept { return data_; }
    size_t Size() const noexcept { return size_; }

private:
    HANDLE block_;
    const BYTE* data_;
    size_t size_;
};

} // namespace

UINT UserObjectClipboardFormat() noexcept
{
    static const UINT format = RegisterClipboardFormatW(L"UserObject");
    return format;
}

bool ReadStreamClassID(const BYTE* data, size_t size, DWORD* classID) noexcept
{
    if (!data || size < kHeaderSize || std::memcmp(data, "stm0", 4) != 0)
        return false;
    const size_t table = ReadUI4(data + kTablePositionAt);
    if (ReadUI4(data + kEntryCountAt) == 0 || table > size || size - table < kEntrySize)
        return false;
    const size_t record = ReadUI4(data + table);
    if (record > size || size - record < sizeof(DWORD))
        return false;
    *classID = ReadUI4(data + record);
    return true;
}

UINT CanPasteUserObject(HWND window, IUserObject* target) noexcept
{
    const UINT format = UserObjectClipboardFormat();
    if (!target || !format || !IsClipboardFormatAvailable(format))
        return 0;
    DWORD classID = 0;
    {
        CClipboardSession clipboard(window);
        if (!clipboard.IsOpen())
            return 0;
        CLockedBlock block(GetClipboardData(format));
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
    out = nullptr;
    ComPtr<IStream> stream;
    if (HRESULT hr = NewMemoryStream(stream); FAILED(hr))
        return hr;
    {
        // The data is copied while the clipboard is open: once it is closed,
        // another program may replace the block.
        CClipboardSession clipboard(window);
        if (!clipboard.IsOpen())
            return E_FAIL;
        CLockedBlock block(GetClipboardData(format));
        if (!block.Data() || block.Size() > ULONG(-1))
            return E_FAIL;
        ULONG written = 0;
        if (FAILED(stream->Write(block.Data(), ULONG(block.Size()), &written)) || written != block.Size())
            return E_OUTOFMEMORY;
    }
    const LARGE_INTEGER start{};
    if (HRESULT hr = stream->Seek(start, STREAM_SEEK_SET, nullptr); FAILED(hr))
        return hr;
    out = std::move(stream);
    return S_OK;
}

} // namespace kinovane
