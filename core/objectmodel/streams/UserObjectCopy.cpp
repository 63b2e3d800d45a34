// Copies of objects and of their attributes, made by writing the source into
// a memory stream and reading it back here.
#include "tree/UserObject.h"

#include "streams/GrowingStream.h"
#include "tree/Locks.h"
#include "streams/ObjectStreamReader.h"
#include "StreamHelpers.h"
#include "classes/UserClassRoot.h"

namespace kinovane {

// Appends nothing itself: it finds the place for the copy and leaves the work to
// CopyChildViaStream.
STDMETHODIMP CUserObject::CopyChild(LPCWSTR Name, IUserObject* pcopy, IUserObject* pInsertBefore, DWORD flags,
                                    IUserObject** ppRet) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    ComPtr<IStream> stream;
    if (HRESULT hr = CreateMemoryStream(stream.put()); FAILED(hr))
        return hr;
    // Held from resolving the sibling until the copy is in place, since before is a plain pointer
    // into the tree. CopyChildViaStream locks again on the same thread, so the guard has to allow
    // nesting.
    CTreeLockGuard lock;
    CUserObject* before = nullptr;
    if (HRESULT hr = ResolveInsertBefore(pInsertBefore, &before); FAILED(hr))
        return hr;
    return CopyChildViaStream(Name, pcopy, before, flags, stream.Get(), ppRet);
}

HRESULT CUserObject::CopyChildViaStream(const wchar_t* name, IUserObject* source, CUserObject* before, DWORD copyFlags,
                                        IStream* stream, IUserObject** out) noexcept
{
    if (out)
        *out = nullptr;
    if (!source || !stream)
        return E_INVALIDARG;
    // A merge passes one stream to many copies, so each starts over at the beginning.
    RewindStream(stream);
    if (HRESULT hr = source->CopyToStream(stream, copyFlags); FAILED(hr))
        return hr;
    // Writing left the stream at the end of the copy, and the reader starts from the current
    // position.
    RewindStream(stream);
    CTreeLockGuard lock;
    CObjectStreamReader reader(stream);
    if (HRESULT hr = OpenStreamReader(reader); FAILED(hr))
        return hr;
    return ResultOutsideReader(CreateChildFromStreamInternal(name, reader, 0, before, kCreateDefault, copyFlags, out));
}

STDMETHODIMP CUserObject::CopyAttributes(IUserObject* pcopy, DWORD copyFlags) noexcept
{
    if (!pcopy)
        return E_INVALIDARG;
    // With no flags there is nothing to copy, and no stream is made.
    if (copyFlags == 0)
        return S_OK;
    ComPtr<IStream> stream;
    if (HRESULT hr = CreateMemoryStream(stream.put()); FAILED(hr))
        return hr;
    return CopyAttributesViaStream(pcopy, stream.Get(), copyFlags);
}

HRESULT CUserObject::CopyAttributesViaStream(IUserObject* source, IStream* stream, DWORD copyFlags) noexcept
{
    if (!source || !stream)
        return E_INVALIDARG;
    // Repeated here because the merge calls this method directly.
    if (copyFlags == 0)
        return S_OK;
    RewindStream(stream);
    if (HRESULT hr = source->CopyToStream(stream, copyFlags); FAILED(hr))
        return hr;
    RewindStream(stream);
    // Reading uses the same flags as writing did, so both sides agree on which parts are copied.
    return CopyAttributesFromStream(stream, copyFlags);
}

} // namespace kinovane
