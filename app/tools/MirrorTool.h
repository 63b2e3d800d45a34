// Mirror: the selected vertices of the selected mesh, or the whole skeleton
// and mesh, reflected across the plane perpendicular to X, Y or Z through
// the origin, the selection's centre or a point the user clicks. Setting
// `Mirror` runs the step; a press or drag in a pane only places the user
// point; while the tool is selected the view shows the plane as a
// translucent square. The tool owns the global folder's "mirrorMesh" and
// "mirrorSkeleton".
#pragma once

#include "BuiltinTools.h"
#include "MirrorMethods.h"

#include <array>

namespace kinovane {

class CMirrorTool final : public CBuiltinTool<CIdentifiedTool, IQdMirror, QdMirror> {
public:
    CMirrorTool() noexcept;

    STDMETHODIMP get_Origin(SHORT* pVal) noexcept override { return ValueOut(origin_, pVal); }
    STDMETHODIMP put_Origin(SHORT newVal) noexcept override;
    STDMETHODIMP get_direction(SHORT* pVal) noexcept override { return ValueOut(direction_, pVal); }
    STDMETHODIMP put_direction(SHORT newVal) noexcept override;
    STDMETHODIMP get_MirrorAll(VARIANT_BOOL* pVal) noexcept override { return ValueOut(mirrorAll_, pVal); }
    STDMETHODIMP put_MirrorAll(VARIANT_BOOL newVal) noexcept override;
    STDMETHODIMP get_x(float* pVal) noexcept override { return ValueOut(point_[0], pVal); }
    STDMETHODIMP put_x(float newVal) noexcept override { return PutPoint(0, newVal); }
    STDMETHODIMP get_y(float* pVal) noexcept override { return ValueOut(point_[1], pVal); }
    STDMETHODIMP put_y(float newVal) noexcept override { return PutPoint(1, newVal); }
    STDMETHODIMP get_z(float* pVal) noexcept override { return ValueOut(point_[2], pVal); }
    STDMETHODIMP put_z(float newVal) noexcept override { return PutPoint(2, newVal); }
    KINOVANE_TOOL_ACTION(Mirror, [this] { return RunMirror(); })

    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP Render(SHORT pane, SHORT view) noexcept override;

    USHORT GetUndoVertexFlags() noexcept override { return 1; }
    USHORT GetUndoFaceFlags() noexcept override { return 940; }
    ULONG GetMeshFlags() noexcept override { return MESH_NOTIFY | MESH_NORMALS | MESH_UPDATE; }
    // The mirror step.
    HRESULT Drag(SHORT pane, SHORT view, ULONG flags) noexcept override;
    void OnStartup() noexcept override;
    void OnShutdown() noexcept override;

    IMesh* PlaneSquare() const noexcept { return toolMesh_.Get(); }

private:
    HRESULT PutPoint(int axis, float value) noexcept;
    HRESULT RunMirror() noexcept;
    // The user point's coordinate on the mirror axis from a point of the pane.
    void PlaceUserPoint(SHORT pane, const tagVertex2d& point) noexcept;
    void BuildSquare() noexcept;
    tagVertex3d Centre(IMesh* mesh) noexcept;

    SHORT origin_ = 0;
    SHORT direction_ = 0;
    VARIANT_BOOL mirrorAll_ = VARIANT_FALSE;
    std::array<float, 3> point_{};
    tagVertex2d current_{0, 0};
    ComPtr<CMirrorMeshMethod> meshMethod_;
    ComPtr<CMirrorSkeletonMethod> skeletonMethod_;
};

} // namespace kinovane
