// Triangle strips of a mesh: the result object that IMesh::GetTriangleStrips
// hands out and the build that fills it. The build may run on the host's
// worker thread (the object is also the host's progress task) while the
// user-interface thread polls the progress and may cancel.
#pragma once

#include "Kinovane_h.h"
#include "ProgressTask.h"
#include "com/ComObject.h"

#include <atomic>
#include <memory>

namespace kinovane {

// A mesh with this many faces or more builds its strips as a host task when
// the caller gives a window.
inline constexpr LONG kStripTaskFaces = 2000;

// The block that a strips task's Run receives: the result comes first, so a
// pointer to it is the pointer to the whole block.
// How a build finds each next strip: Lazy tries again only the starts that
// may still be the longest; Exhaustive tries every start each time and gives
// the same strips far more slowly (kept to check the lazy search against).
enum class StripSearch { Lazy, Exhaustive };

struct StripTaskArguments {
    int result;
    IMesh* mesh;
    LONG maxStripLen;
};

class CTriangleStrips final : public CComObject<ITriangleStrips>, public IProgressTask {
public:
    // A new object with one reference.
    static HRESULT Create(CTriangleStrips** out) noexcept;

    // Each non-null out pointer gets the strips, their number, the
    // strip-vertex table and its size; the arrays live as long as the object.
    STDMETHODIMP GetStrips(tagTriStrip** ppStrips, LONG* pnumStrips, tagVertexTriStrip** ppVerts,
                           LONG* pnumVerts) noexcept override;

    // IProgressTask: the host calls Run on its worker thread with the
    // address of a StripTaskArguments block.
    float STDMETHODCALLTYPE GetProgress(int* result) noexcept override;
    void STDMETHODCALLTYPE Run(int* result) noexcept override;
    void STDMETHODCALLTYPE Cancel(int* result) noexcept override;

    // Builds the strips of the mesh, at most maxStripLen faces each (1 or
    // less gives one-face strips). The mesh stays locked for the whole build
    // and is not changed. A strip keeps to one material and smoothing group,
    // to corners that share a strip vertex and to edges whose texture
    // coordinates agree on both sides. E_FAIL when cancelled or when the mesh
    // names a vertex or normal it does not have; E_OUTOFMEMORY. A failed
    // build leaves no strips.
    HRESULT Build(IMesh* mesh, LONG maxStripLen, StripSearch search = StripSearch::Lazy) noexcept;

    LONG StripCount() const noexcept { return stripCount_; }
    LONG IndexCount() const noexcept { return indexCount_; }

private:
    CTriangleStrips() = default;
    ~CTriangleStrips() override = default;

    std::atomic<LONG> cancel_{0};
    std::atomic<float> progress_{0};
    LONG stripCount_ = 0;
    LONG stripVertexCount_ = 0;
    LONG indexCount_ = 0;
    std::unique_ptr<tagTriStrip[]> strips_;
    std::unique_ptr<tagVertexTriStrip[]> stripVertices_;
    std::unique_ptr<tagIndexTriStrip[]> indices_;
};

// The build as a free function, for callers that hold the object.
inline HRESULT BuildTriangleStrips(CTriangleStrips* strips, IMesh* mesh, LONG maxStripLen) noexcept
{
    return strips ? strips->Build(mesh, maxStripLen) : E_INVALIDARG;
}

} // namespace kinovane
