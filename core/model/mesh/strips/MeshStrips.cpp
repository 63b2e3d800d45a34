// IMesh::GetTriangleStrips: builds here, or hands the build to the host's
// worker thread under its progress display for large meshes.
#include "mesh/MeshCore.h"

#include "com/ComPtr.h"
#include "mesh/strips/TriangleStrips.h"

namespace kinovane {

STDMETHODIMP CMeshCore::GetTriangleStrips(LONG maxStripLen, HWND hwnd, ULONG flags, ITriangleStrips** ppStrips) noexcept
{
    if (!ppStrips)
        return E_POINTER;
    *ppStrips = nullptr;
    CTriangleStrips* created = nullptr;
    if (HRESULT hr = CTriangleStrips::Create(&created); FAILED(hr))
        return hr;
    ComPtr<ITriangleStrips> holder;
    holder.Attach(created);
    section_.Enter();
    const LONG faceCount = buffer_.faceCount;
    // The section is held from LockMesh to UnlockMesh, so a lock counted
    // while this thread holds it is this thread's own.
    const bool lockedByCaller = lockCount_ > 0;
    section_.Leave();
    HRESULT hr;
    // A caller inside LockMesh builds here: the worker would wait for the
    // lock while the caller waits for the worker.
    if (hwnd && faceCount >= kStripTaskFaces && !lockedByCaller) {
        StripTaskArguments arguments{E_FAIL, static_cast<IMesh*>(this), maxStripLen};
        ProgressTaskRequest request{int(flags), &arguments.result, "Creating Triangle Strips...", created};
        // The host answers once its worker has ended; a window that runs no
        // tasks leaves the result at E_FAIL.
        SendMessageA(hwnd, WM_RUNTASK, 0, reinterpret_cast<LPARAM>(&request));
        hr = HRESULT(arguments.result);
    } else {
        hr = BuildTriangleStrips(created, this, maxStripLen);
    }
    if (SUCCEEDED(hr))
        *ppStrips = holder.Detach();
    return hr;
}

} // namespace kinovane
