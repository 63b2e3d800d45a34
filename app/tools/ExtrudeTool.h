// Extrude: at the press the selected faces of the selected mesh get their
// own copies of their vertices, and side faces close the gap between the old
// and the new border; the drag then moves the copies, one undo step a
// gesture. Setting `Extrude`, the Enter key in a pane and the global folder's
// "extrude" method run the same extrusion by the amounts given.
#pragma once

#include "BuiltinTools.h"
#include "ToolListener.h"

#include <array>
#include <vector>

namespace kinovane {

class CExtrudeTool final
    : public CComInterfaces<CBuiltinTool<CIdentifiedTool, IQdExtrude, QdExtrude, false>, IToolApply> {
public:
    CExtrudeTool() noexcept;

    KINOVANE_TOOL_SETTING(float, x, amount_[0])
    KINOVANE_TOOL_SETTING(float, y, amount_[1])
    KINOVANE_TOOL_SETTING(float, z, amount_[2])
    KINOVANE_TOOL_LOCKS(locks_)
    KINOVANE_TOOL_ACTION(Extrude, [this] { return Apply(LONG(GetMeshFlags())); })

    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    // ---- IToolApply: the Enter key extrudes by the settings' amounts ----
    STDMETHODIMP Apply(LONG flags) noexcept override;

    ULONG GetMeshFlags() noexcept override { return MESH_NOTIFY | MESH_NORMALS | MESH_UPDATE; }
    float GetPerspectiveDragScale(const tagMatrix* viewMatrix) noexcept override;
    void BeginDrag() noexcept override;
    HRESULT Drag(SHORT pane, SHORT view, ULONG flags) noexcept override;
    void EndDrag() noexcept override;
    void OnStartup() noexcept override;
    void OnShutdown() noexcept override;

    // One call of the global folder's "extrude" (mesh, x, y, z): E_FAIL
    // unless four arguments came; S_OK and nothing done when the first is no
    // object; otherwise the selected mesh is extruded by (x, y, z).
    HRESULT OnExtrudeCall(const tagVornMethodCall& call) noexcept;

private:
    // The extrusion by a fixed amount, as the Enter key runs it.
    HRESULT ExtrudeBy(const tagVertex3d& amount, LONG flags) noexcept;
    // Copies the vertices of the selected faces and adds the side faces;
    // false (nothing changed) when the mesh cannot take them.
    bool AddExtrusion() noexcept;

    std::array<float, 3> amount_{};
    std::array<VARIANT_BOOL, 3> locks_{VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE};
    tagVertex3d center_{0, 0, 0};
    // What the copies have moved so far in this gesture.
    tagVertex3d applied_{0, 0, 0};
    // The vertices the drag moves: the selected faces' own copies.
    std::vector<USHORT> moveList_;
    bool groupOpen_ = false;
    bool moved_ = false; // the drag has moved the copies
    CToolListening listening_;
};

} // namespace kinovane
