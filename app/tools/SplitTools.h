// Split and Split Edges. Split cuts the selected triangles of the selected
// mesh with the plane through a line dragged in a pane and the viewing
// direction (shown as a translucent quad); setting `Split` or the Enter key
// makes the cut. Split Edges puts a vertex into the edge under the cursor
// with one click, dividing the face (and, with `Adjacent`, the faces across
// the edge) there.
#pragma once

#include "BuiltinTools.h"

namespace kinovane {

class CSplitTool final : public CComInterfaces<CBuiltinTool<CIdentifiedTool, IQdSplit, QdSplit>, IToolApply> {
public:
    CSplitTool() noexcept;
    KINOVANE_TOOL_ACTION(Split, [this] { return Apply(LONG(GetMeshFlags())); })

    STDMETHODIMP SetActive(LONG active) noexcept override;
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetLastPoint(LONG, SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP OnSetCursor(SHORT, SHORT, float, float, LONG*) noexcept override { return E_FAIL; }
    // ---- IToolApply: the Enter key cuts ----
    STDMETHODIMP Apply(LONG flags) noexcept override;

    ULONG GetMeshFlags() noexcept override { return MESH_NOTIFY | MESH_NORMALS | MESH_UPDATE; }
    bool ShowToolBackFaces() noexcept override { return true; }
    bool ShowToolVertices() noexcept override { return true; }
    // The cut: S_OK, S_FALSE when the plane crosses no selected edge (nothing
    // changes), E_FAIL without a quad, a mesh or a selected face.
    HRESULT Drag(SHORT pane, SHORT view, ULONG flags) noexcept override;

    IMesh* PlaneQuad() const noexcept { return toolMesh_.Get(); }

private:
    void BuildQuad(SHORT pane, SHORT view) noexcept;

    tagVertex3d a_{0, 0, 0};
    tagVertex3d b_{0, 0, 0};
    bool snapAtPress_ = false;
};

class CSplitEdgeTool final : public CBuiltinTool<CIdentifiedTool, IQdSplitEdge, QdSplitEdge, false> {
public:
    CSplitEdgeTool() noexcept;
    KINOVANE_TOOL_SETTING(float, Tolerance, tolerance_)
    KINOVANE_TOOL_SETTING(VARIANT_BOOL, Adjacent, adjacent_)

    STDMETHODIMP SetActive(LONG active) noexcept override;
    STDMETHODIMP OnSetCursor(SHORT pane, SHORT view, float x, float y, LONG* handled) noexcept override;
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG, SHORT, SHORT, float, float) noexcept override { return S_OK; }
    STDMETHODIMP SetLastPoint(LONG, SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP Render(SHORT pane, SHORT view) noexcept override;

    ULONG GetMeshFlags() noexcept override { return MESH_NOTIFY | MESH_NORMALS | MESH_UPDATE; }
    // The split of the hovered edge.
    HRESULT Drag(SHORT pane, SHORT view, ULONG flags) noexcept override;

    LONG HoveredFace() const noexcept { return face_; }
    float HoveredT() const noexcept { return t_; }
    IMesh* Highlight() const noexcept { return toolMesh_.Get(); }

private:
    // The edge of a face of the selected mesh within Tolerance pixels of
    // the cursor: true and the hover state set, else false and none hovered.
    bool FindEdge(SHORT pane, float x, float y) noexcept;
    void BuildHighlight() noexcept;

    float tolerance_ = 20.0f;
    VARIANT_BOOL adjacent_ = VARIANT_TRUE;
    LONG face_ = -1;
    int corner0_ = 0, corner1_ = 1; // of the edge, in the face's winding
    float t_ = 0;
    float distance_ = 0;
};

} // namespace kinovane
