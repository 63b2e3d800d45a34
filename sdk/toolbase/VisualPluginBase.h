// The base of every built-in tool: the tool's identity, start-up and
// shut-down, a drag machine that turns the three point calls into begin,
// move and end hooks with the drag measured in world units, an edit of the
// selected mesh inside one undo group, and the drawing of the tool's own
// mesh during a drag. The tool also shows itself in tree views (ITreeItem).
// A derived tool overrides only the operations and hooks it needs.
#pragma once

#include "EditTransaction.h"
#include "TreeItem.h"
#include "VisualPlugin.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "EditCharacter2.h"

#include <optional>
#include <string>

namespace kinovane {

// The icons of the program's icon table; the program installs its source
// (plug-ins that link the base get none and show no icon).
using ToolIconSource = HICON (*)(int index) noexcept;
void SetToolIconSource(ToolIconSource source) noexcept;
HICON ToolIcon(int index) noexcept;

inline constexpr int kDefaultToolIcon = 12;

class CVisualPluginBase : public CComObject<ITreeItem, IVisualPlugin2, Alias<IVisualPlugin, IVisualPlugin2>> {
public:
    // ---- IVisualPlugin ----
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override;
    STDMETHODIMP get_Version(BSTR* pVal) noexcept override;
    STDMETHODIMP get_Key(ULONG* pVal) noexcept override;
    STDMETHODIMP put_Key(ULONG newVal) noexcept override;
    STDMETHODIMP get_Category(BSTR* pVal) noexcept override;
    STDMETHODIMP get_Desc(BSTR* pVal) noexcept override;
    STDMETHODIMP get_flags(ULONG* pVal) noexcept override;
    STDMETHODIMP Startup(IEditCharacter* host, ICharacterView* view) noexcept override;
    STDMETHODIMP Shutdown() noexcept override;
    // Losing the selection ends a drag still running (its edit is kept).
    STDMETHODIMP SetActive(LONG active) noexcept override;
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP OnMouseMove(SHORT, SHORT, float, float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnSetCursor(SHORT, SHORT, float, float, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Render(SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP GetIcon(HICON* icon) noexcept override;
    // Answered only by tools whose AnswersRender2d is true.
    STDMETHODIMP Render2d(SHORT, SHORT) noexcept override { return S_OK; }

    // ---- ITreeItem ----
    STDMETHODIMP CopyName(BSTR* pName) noexcept override;
    STDMETHODIMP SetName(LPCWSTR) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP IsExpanded(LONG* pExpanded) noexcept override;
    STDMETHODIMP SetExpanded(LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP IsVisible(LONG* pVisible) noexcept override;
    STDMETHODIMP CanRename(LONG* pCanRename) noexcept override;
    STDMETHODIMP GetChildren(LONG, ULONG, IUserObject**, ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Reserved() noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetChildCount(LONG kind, LONG* pCount) noexcept override;

    // ---- hooks ----
    virtual USHORT GetUndoVertexFlags() noexcept { return 0; }
    virtual USHORT GetUndoFaceFlags() noexcept { return 0; }
    virtual ULONG GetMeshFlags() noexcept { return MESH_NOTIFY | MESH_NORMALS | MESH_UPDATE; }
    // Names the tool in undo groups, mesh undo units and message boxes.
    virtual const wchar_t* GetCaption() noexcept { return L""; }
    virtual void OpenMeshEdit() noexcept;
    virtual void CloseMeshEdit() noexcept;
    virtual bool IsMeshChanged() noexcept;
    virtual void NotifyMeshChanged(IMesh* mesh, ULONG flags) noexcept;
    virtual void OnStartup() noexcept {}
    virtual void OnShutdown() noexcept {}
    virtual LONG IsDragging() noexcept { return dragging_; }
    virtual bool ShowToolBackFaces() noexcept { return false; }
    virtual bool ShowToolVertices() noexcept { return false; }
    virtual bool GetToolMatrix(tagMatrix* matrix) noexcept;
    virtual void GetToolTransform(tagVertex3d* scale, tagVertex3d* position, tagVertex3d* pivot,
                                  tagVertex3d* rotation) noexcept;
    virtual HRESULT GetClassID(CLSID*) noexcept { return E_NOTIMPL; }
    virtual float GetPerspectiveDragScale(const tagMatrix* viewMatrix) noexcept;
    virtual HRESULT Drag(SHORT, SHORT, ULONG) noexcept { return E_NOTIMPL; }
    virtual void BeginDrag() noexcept { OpenMeshEdit(); }
    virtual void EndDrag() noexcept { CloseMeshEdit(); }
    virtual bool AnswersRender2d() noexcept { return false; }

    // The world vector of a screen movement in the pane: along the view's
    // rows 0 and 1, against the pixels' direction, scaled by the pane's
    // viewport scale (four times that in the perspective view) or by the
    // tool's fixed drag scale.
    tagVertex3d ScreenDeltaToWorld(SHORT pane, SHORT view, const tagVertex2d& from, const tagVertex2d& to) noexcept;
    // The focused pane and its view direction, for tools that act without the mouse.
    void GetFocusPaneAndView(SHORT* pane, SHORT* view) noexcept;
    // The grid preferences' angle snapping: false, or true with the angle
    // (not under 1e-6); the outputs stay as they were when the preferences
    // cannot be reached.
    bool GetAngleSnap(bool* use, float* angle) noexcept;

protected:
    CVisualPluginBase() noexcept = default;
    ~CVisualPluginBase() override;
    void* FindInterface(REFIID iid) noexcept override;

    ULONG key_ = 0;
    ULONG flags_ = 0;
    std::wstring category_;
    ComPtr<ICharacterView> viewer_;
    ComPtr<IEditCharacter2> editChar_;
    LONG numFaces_ = 0;
    tagVornTriangle* faces_ = nullptr;
    LONG numVertices_ = 0;
    tagVornVertex* vertices_ = nullptr;
    ComPtr<IMesh> mesh_;
    ComPtr<IMesh> meshClone_;
    // The drag's edit of the mesh: one transaction, kept when the mesh changed.
    std::optional<CEditTransaction> meshEdit_;
    ComPtr<IMesh> toolMesh_;
    LONG dragging_ = 0;
    SHORT pane_ = 0;
    SHORT view_ = 0;
    tagVertex2d startPt_{0, 0};
    tagVertex2d curPt_{0, 0};
    tagVertex3d startWorld_{0, 0, 0};
    tagVertex3d curWorld_{0, 0, 0};
    tagVertex3d totalDelta_{0, 0, 0};
    tagVertex3d stepDelta_{0, 0, 0};
    bool toolFlag_ = false;
    float dragScale_ = 0;
    VARIANT_BOOL snap_ = VARIANT_FALSE;

    // Ends a drag that is still running, as its release would, without a
    // last Drag: the mesh is unlocked and its transaction ended.
    void EndRunningDrag() noexcept;
    // The world point under a point of the pane (the origin without a view).
    tagVertex3d ScreenToWorld(SHORT pane, const tagVertex2d& point) noexcept;
};

} // namespace kinovane
