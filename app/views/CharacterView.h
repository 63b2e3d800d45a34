// The 3D character view: one COM object and one child window holding four
// viewport panes. It picks a renderer from the "Renderers" folder and
// "screen.txt", draws every pane (background, back image, grid, axis, the
// character through its render sinks, the selected tool, caption, rubber
// band) on a 10 ms redraw timer, follows the preferences, and offers its
// camera, transform, render-state, 2D drawing and capture services to the
// host, the tools and the plug-ins.
#pragma once

#include "CharacterViewPrivate.h"
#include "FramePresenter.h"
#include "GdiDevice.h"
#include "GdiScreen.h"
#include "GridLines.h"
#include "CornerNormals.h"
#include "FaceClipping.h"
#include "HitTestEnumerators.h"
#include "MeshAnimation.h"
#include "MaterialFaceLists.h"
#include "PointTransform.h"
#include "RenderBatch.h"
#include "RenderWindow.h"
#include "RendererList.h"
#include "ShaderCache.h"
#include "TextureCache.h"
#include "RootNotifySink.h"
#include "SelectionContainer.h"
#include "ViewCapture.h"
#include "ViewDrawing.h"
#include "ViewEnums.h"
#include "ViewRoot.h"
#include "ViewSettings.h"
#include "ViewportPane.h"
#include "VisualPlugin.h"
#include "VornHitTest.h"
#include "Window.h"
#include "com/ComPart.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "ConnectionPoint.h"
#include "com/TypeInfo.h"
#include "mesh/MeshLock.h"

#include <docobj.h>
#include <oleidl.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

class CSinkAdvise;

namespace kinovane {

// The view's material state: colours as red, green, blue, alpha in 0..1.
struct MaterialRecord {
    float diffuse[4];
    float ambient[4];
    float specular[4];
    float emissive[4];
    float power;
};

// A picture behind an orthographic direction: the file it was set from,
// and the texture loaded from it (none until a host has loaded it).
struct BackImage {
    float scale = 1.0f;
    float offsetX = 0;
    float offsetY = 0;
    std::wstring file;
    ComPtr<ITexture> texture;
};

// The bones of the character posed at the view's time, by bone ID.
struct BoneSet {
    std::array<ULONG, 256> present{};
    tagMatrix posed[256];
    tagMatrix bind[256];
    tagMatrix skinning[256];
    tagMatrix normal[256];
    BoneSet() noexcept;
};

// The bones of `skeleton` at `time` of `animation` (null: the rest pose), with
// `world` applied after the skinning; ID 0 is always present, as identity.
void BuildBones(BoneSet& set, ISkeleton* skeleton, ULONG time, IAnimation* animation, const CMat4& world) noexcept;
// The rotation that turns normals with a matrix: its three rows normalised, no translation.
CMat4 NormalMatrixOf(const tagMatrix& matrix) noexcept;

class CCharacterView;

// IViewCapture lives beside the view's IScreenDevice, whose Begin3D, End3D
// and Clear answer differently; it shares the view's identity.
class CViewCapturePart final : public CComPart<IViewCapture, CCharacterView> {
public:
    using CComPart::CComPart;
    STDMETHODIMP BeginCapture() noexcept override;
    STDMETHODIMP EndCapture() noexcept override;
    STDMETHODIMP Begin3D() noexcept override;
    STDMETHODIMP End3D() noexcept override;
    STDMETHODIMP Clear(ULONG color) noexcept override;
    STDMETHODIMP GetMeshBounds(SHORT pane, ICharacter* character, IMesh* mesh, tagMatrix* world, ISkeleton* skeleton,
                               ULONG time, IAnimation* animation, RECT* bounds) noexcept override;
    STDMETHODIMP CaptureToTexture(SHORT pane, RECT* rect, eTextureFormat format, LONG pitch,
                                  BYTE* pixels) noexcept override;
};

// Picking lives beside the view's other interfaces and shares its identity:
// IVornHitTest and IVornHitTest2 answer with this one table.
class CViewHitTestPart final : public CComPart<IVornHitTest2, CCharacterView> {
public:
    using CComPart::CComPart;
    STDMETHODIMP HitTestSingleVertex(SHORT pane, float x, float y, float tolerance, ULONG flags,
                                     LONG* index) noexcept override;
    STDMETHODIMP HitTestVertex(SHORT pane, float x, float y, float tolerance, ULONG flags,
                               IEnumIndex** out) noexcept override;
    STDMETHODIMP HitTestVertexBox(SHORT pane, float x, float y, float width, float height, ULONG flags,
                                  IEnumIndex** out) noexcept override;
    STDMETHODIMP HitTestVertexPath(SHORT pane, tagVertex2d* points, LONG numPoints, ULONG flags,
                                   IEnumIndex** out) noexcept override;
    STDMETHODIMP HitTestSingleFace(SHORT pane, float x, float y, ULONG flags, LONG* index, tagVertex3d* hitCoords,
                                   tagVertex2d* texCoords) noexcept override;
    STDMETHODIMP HitTestFace(SHORT pane, float x, float y, ULONG flags, IEnumIndex** out) noexcept override;
    STDMETHODIMP HitTestFaceBox(SHORT pane, float x, float y, float width, float height, ULONG flags,
                                IEnumIndex** out) noexcept override;
    STDMETHODIMP HitTestFacePath(SHORT pane, tagVertex2d* points, LONG numPoints, ULONG flags,
                                 IEnumIndex** out) noexcept override;
    STDMETHODIMP HitTestSingleEdge(SHORT pane, float x, float y, float tolerance, ULONG flags,
                                   LONG* index) noexcept override;
    STDMETHODIMP HitTestEdge(SHORT pane, float x, float y, float tolerance, ULONG flags,
                             IEnumIndex** out) noexcept override;
    STDMETHODIMP HitTestEdgeBox(SHORT pane, float x, float y, float width, float height, ULONG flags,
                                IEnumIndex** out) noexcept override;
    STDMETHODIMP HitTestEdgePath(SHORT pane, tagVertex2d* points, LONG numPoints, ULONG flags,
                                 IEnumIndex** out) noexcept override;
    STDMETHODIMP HitTestSingleObject(SHORT pane, float x, float y, IUserClass* filter, ULONG flags,
                                     IUserObject** out) noexcept override;
    STDMETHODIMP HitTestObject(SHORT pane, float x, float y, IUserClass* filter, ULONG flags,
                               IEnumUserObjects** out) noexcept override;
    STDMETHODIMP HitTestObjectBox(SHORT pane, float x, float y, float width, float height, IUserClass* filter,
                                  ULONG flags, IEnumUserObjects** out) noexcept override;
    STDMETHODIMP HitTestObjectPath(SHORT pane, tagVertex2d* points, LONG numPoints, IUserClass* filter, ULONG flags,
                                   IEnumUserObjects** out) noexcept override;
    STDMETHODIMP HitTestFaceEx(SHORT pane, float x, float y, ULONG flags, IEnumHitTest** out) noexcept override;
    // IVornHitVisit's entry, answered through CViewHitVisitPart.
    HRESULT VisitVertexBox(SHORT pane, float x, float y, float width, float height, ULONG flags,
                           IVornHitVisitor* visitor) noexcept;

    struct PickScene {
        ComPtr<ICharacter> character;
        ComPtr<ISkeleton> skeleton;
        ComPtr<IMesh> mesh;
        ComPtr<IAnimation> animation;
    };
    struct PickBox {
        float x0, y0, x1, y1;
        bool Contains(float x, float y) const noexcept { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    };
    // A closed outline traced on the screen (the last point joins the first):
    // a point is inside when a ray from it crosses the outline an odd number
    // of times, so concave and self-crossing outlines enclose what a person
    // sees them enclose. Fewer than three points enclose nothing.
    class PickOutline {
    public:
        PickOutline(const tagVertex2d* points, LONG count) noexcept;
        bool Contains(float x, float y) const noexcept;

    private:
        const tagVertex2d* points_;
        LONG count_;
        PickBox bounds_{0, 0, 0, 0};
    };
    // Within a distance of a point (key: squared distance), inside a box or
    // inside an outline (key: screen z).
    struct VertexTest {
        bool inBox;
        float x, y, toleranceSquared;
        PickBox box;
        bool marksWhenTested;
        const PickOutline* outline = nullptr;
        bool Passes(const tagVertexScreen& s, float& key) const noexcept;
    };
    // The faces of the open transform under (x, y): every fan triangle that
    // holds the point strictly, with its value there (`bones`: model-space
    // skinning of the point, null for none).
    void CollectFacesAt(SHORT pane, const CMeshLock& lock, float x, float y, bool includeHidden, bool backFaces,
                        const tagMatrix* bones, std::vector<faceHitInfo>& hits);

private:
    // E_FAIL when the host has no character.
    HRESULT Scene(PickScene& scene) noexcept;
    int FrontWinding() const noexcept;
    ScreenSpace PaneSpace(SHORT pane) noexcept;
    // Hands each vertex that passes to `found` (Reserve(count) once, then
    // Take(index, key) a vertex, then Done()).
    template <typename Found>
    HRESULT CollectVertices(SHORT pane, const VertexTest& test, ULONG flags, Found& found) noexcept;
    HRESULT CollectFaceHits(SHORT pane, float x, float y, ULONG flags, std::vector<faceHitInfo>& hits) noexcept;
    // The faces shown in the pane (by the hidden and back-face rules of the
    // flags) whose clipped screen corners pass the test, nearest first.
    HRESULT CollectShownFaces(SHORT pane, ULONG flags, bool (*passes)(const tagClippedFace&, const void*),
                              const void* context, IEnumIndex** out) noexcept;
};

// The picking that hands its hits over while it runs; the pick itself is
// CViewHitTestPart's.
class CViewHitVisitPart final : public CComPart<IVornHitVisit, CCharacterView> {
public:
    using CComPart::CComPart;
    STDMETHODIMP VisitVertexBox(SHORT pane, float x, float y, float width, float height, ULONG flags,
                                IVornHitVisitor* visitor) noexcept override;
};

class CCharacterView final : public CComObject<ICharacterViewPrivate, IOleWindow, ISelectionContainer, IKinovaneEvents,
                                               IRootNotifySink, IDropTarget, IDropSource, IOleCommandTarget,
                                               IConnectionPointContainer, IScreenDevice, IVornRender2D>,
                             public uikit::CWindowBase,
                             private IRendererSite {
public:
    // A new view with one reference, before its window exists.
    static HRESULT Create(CCharacterView** out) noexcept;

    // The view's child window; the renderer is chosen while it is created,
    // unless its start is held.
    HWND CreateViewWindow(HWND parent, const RECT& rect) noexcept;
    // Called before CreateViewWindow by a host with more windows to build:
    // the renderer's start, which waits for its preparation on another
    // thread, is left for StartRenderer, and until then the view draws
    // nothing. A second StartRenderer does nothing.
    void HoldRendererStart() noexcept { rendererHeld_ = true; }
    void StartRenderer() noexcept;
    // The folder of "Renderers" and "screen.txt"; the program's own by default.
    void SetProgramFolder(const std::wstring& folder) { programFolder_ = folder; }

    // State for the host and the tests.
    const CRendererList& Renderers() const noexcept { return renderers_; }
    CFramePresenter& Presenter() noexcept { return presenter_; }
    CViewportPane& Pane(int pane) noexcept { return *panes_[std::size_t(pane)]; }
    const ViewSettings& Settings() const noexcept { return settings_; }
    bool RedrawPending() const noexcept { return timerPending_; }
    int FramesDrawn() const noexcept { return framesDrawn_; }
    bool IsDrawing() const noexcept { return drawing_; }
    // The render interface frames are drawn through: the renderer's, the GDI
    // device while "default" is current, or none.
    IScreenDevice* DrawingDevice() const noexcept;
    // The screen frames are drawn on: the renderer's, or, while it draws on
    // the hidden render window, the same with the view's window for windowing.
    IScreenObject* CurrentScreen() const noexcept;
    const BoneSet& Bones() const noexcept { return *bones_; }
    const CTextureCache& ModelTextures() const noexcept { return modelTextures_; }
    const CTextureCache& ViewTextures() const noexcept { return viewTextures_; }
    const CShaderCache& Shaders() const noexcept { return shaders_; }
    ITexture* BackFaceTexture() const noexcept { return backfaceTexture_.Get(); }
    // A changed rectangle of a texture (right and bottom inclusive; with
    // `recreate` its image is made anew): uploaded now, or held while
    // PF_TEXTURE_CACHE is prevented and uploaded when that ends.
    HRESULT RefreshTextureRect(ITexture* texture, const RECT& rect, bool recreate) noexcept;
    // A render interface that takes the renderer's place for drawing (null:
    // the renderer's again); tests record with it what the drawing hands over.
    void SetDrawingDevice(IScreenDevice* device) noexcept { deviceOverride_ = ComPtr<IScreenDevice>(device); }

    // What the panes' mouse handling reaches: the selected editor, the View
    // preference object (null when unbound) and the mouse sinks.
    IVisualPlugin* SelectedEditor() const noexcept { return editor_.Get(); }
    IUserObject* ViewPreference() const noexcept;
    void FireMouseMove(float x, float y, float z) noexcept;
    void FireButtonDown(LONG button, LONG x, LONG y) noexcept;
    void FireButtonUp(LONG button, LONG x, LONG y) noexcept;

    // The bones of the skeleton drawn into a pane: joints as discs, links as
    // lines, coloured by selection; `bones` gives the posed joints.
    HRESULT RenderSkeleton(SHORT pane, ISkeleton* skeleton, const tagMatrix& world, const BoneSet& bones) noexcept;

    // ---- ICharacterView ----
    KINOVANE_IMPLEMENT_DISPATCH(ICharacterView)
    STDMETHODIMP get_Time(ULONG* pVal) noexcept override;
    STDMETHODIMP put_Time(ULONG newVal) noexcept override;
    STDMETHODIMP get_Layout(SHORT* pVal) noexcept override;
    STDMETHODIMP put_Layout(SHORT newVal) noexcept override;
    STDMETHODIMP get_SnapToGrid(LONG* pVal) noexcept override;
    STDMETHODIMP put_SnapToGrid(LONG newVal) noexcept override;
    STDMETHODIMP get_GridColor(ULONG* pVal) noexcept override;
    STDMETHODIMP put_GridColor(ULONG newVal) noexcept override;
    STDMETHODIMP get_MajorGridColor(ULONG* pVal) noexcept override;
    STDMETHODIMP put_MajorGridColor(ULONG newVal) noexcept override;
    STDMETHODIMP get_BackColor(ULONG* pVal) noexcept override;
    STDMETHODIMP put_BackColor(ULONG newVal) noexcept override;
    STDMETHODIMP get_DiffuseColor(ULONG* pVal) noexcept override;
    STDMETHODIMP put_DiffuseColor(ULONG newVal) noexcept override;
    STDMETHODIMP get_AmbientColor(ULONG* pVal) noexcept override;
    STDMETHODIMP put_AmbientColor(ULONG newVal) noexcept override;
    STDMETHODIMP get_SelectedFaceColor(ULONG* pVal) noexcept override;
    STDMETHODIMP put_SelectedFaceColor(ULONG newVal) noexcept override;
    STDMETHODIMP get_VertexSize(float* pVal) noexcept override;
    STDMETHODIMP put_VertexSize(float newVal) noexcept override;
    STDMETHODIMP get_VertexColor(ULONG* pVal) noexcept override;
    STDMETHODIMP put_VertexColor(ULONG newVal) noexcept override;
    STDMETHODIMP get_SelectedVertexColor(ULONG* pVal) noexcept override;
    STDMETHODIMP put_SelectedVertexColor(ULONG newVal) noexcept override;
    STDMETHODIMP get_BoneSize(float* pVal) noexcept override;
    STDMETHODIMP put_BoneSize(float newVal) noexcept override;
    STDMETHODIMP get_BoneColor(ULONG* pVal) noexcept override;
    STDMETHODIMP put_BoneColor(ULONG newVal) noexcept override;
    STDMETHODIMP get_SelectedBoneColorPrimary(ULONG* pVal) noexcept override;
    STDMETHODIMP put_SelectedBoneColorPrimary(ULONG newVal) noexcept override;
    STDMETHODIMP get_SelectedBoneColor(ULONG* pVal) noexcept override;
    STDMETHODIMP put_SelectedBoneColor(ULONG newVal) noexcept override;
    STDMETHODIMP get_ToolColor(ULONG* pVal) noexcept override;
    STDMETHODIMP put_ToolColor(ULONG newVal) noexcept override;
    STDMETHODIMP get_ToolBackFaceColor(ULONG* pVal) noexcept override;
    STDMETHODIMP put_ToolBackFaceColor(ULONG newVal) noexcept override;
    STDMETHODIMP get_WireFrameColor(ULONG* pVal) noexcept override;
    STDMETHODIMP put_WireFrameColor(ULONG newVal) noexcept override;
    STDMETHODIMP get_SelectionFillMode(ULONG* pVal) noexcept override;
    STDMETHODIMP put_SelectionFillMode(ULONG newVal) noexcept override;
    STDMETHODIMP get_SelectionTransparency(float* pVal) noexcept override;
    STDMETHODIMP put_SelectionTransparency(float newVal) noexcept override;
    STDMETHODIMP get_GridRadius(float* pVal) noexcept override;
    STDMETHODIMP put_GridRadius(float newVal) noexcept override;
    STDMETHODIMP get_AxisLength(float* pVal) noexcept override;
    STDMETHODIMP put_AxisLength(float newVal) noexcept override;
    STDMETHODIMP get_GridSpacing(float* pVal) noexcept override;
    STDMETHODIMP put_GridSpacing(float newVal) noexcept override;
    STDMETHODIMP get_MajorGridSpacing(LONG* pVal) noexcept override;
    STDMETHODIMP put_MajorGridSpacing(LONG newVal) noexcept override;
    STDMETHODIMP get_RedrawAllViewports(LONG* pVal) noexcept override;
    STDMETHODIMP put_RedrawAllViewports(LONG newVal) noexcept override;
    STDMETHODIMP get_MoveAmount(float* pVal) noexcept override;
    STDMETHODIMP put_MoveAmount(float newVal) noexcept override;
    STDMETHODIMP get_ZoomAmount(float* pVal) noexcept override;
    STDMETHODIMP put_ZoomAmount(float newVal) noexcept override;
    STDMETHODIMP get_ForwardAmount(float* pVal) noexcept override;
    STDMETHODIMP put_ForwardAmount(float newVal) noexcept override;
    STDMETHODIMP SetDisplayFlagsAll(ULONG mask, ULONG flags) noexcept override;
    STDMETHODIMP SetDisplayFlags(SHORT pane, ULONG mask, ULONG flags) noexcept override;
    STDMETHODIMP GetDisplayFlags(SHORT pane, ULONG mask, ULONG* pflags) noexcept override;
    STDMETHODIMP ScreenToWorld(SHORT pane, tagVertex2d* pscreenVerts, LONG numVerts,
                               tagVertex3d* pworldVerts) noexcept override;
    STDMETHODIMP WorldToScreen(SHORT pane, tagVertex3d* pworldVerts, LONG numVerts,
                               tagVertexScreen* pscreenVerts) noexcept override;
    STDMETHODIMP GetViewDir(SHORT pane, SHORT* pview) noexcept override;
    STDMETHODIMP SetViewDir(SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP GetRenderMode(SHORT pane, SHORT* pmode) noexcept override;
    STDMETHODIMP SetRenderMode(SHORT pane, SHORT mode) noexcept override;
    STDMETHODIMP GetPointMode(SHORT pane, SHORT* pmode) noexcept override;
    STDMETHODIMP SetPointMode(SHORT pane, SHORT mode) noexcept override;
    STDMETHODIMP GetFocusPane(SHORT* ppane) noexcept override;
    STDMETHODIMP SetFocusPane(SHORT pane) noexcept override;
    STDMETHODIMP GetBoneTransform(BYTE boneID, tagMatrix* pmtx) noexcept override;
    STDMETHODIMP GetViewMatrix(SHORT pane, SHORT view, tagMatrix* pmtx) noexcept override;
    STDMETHODIMP SetViewMatrix(SHORT pane, SHORT view, tagMatrix* pmtx) noexcept override;
    STDMETHODIMP GetProjectionMatrix(SHORT pane, SHORT view, tagMatrix* pmtx) noexcept override;
    STDMETHODIMP GetViewportMatrix(SHORT pane, tagMatrix* pmtx) noexcept override;
    STDMETHODIMP GetViewportScale(SHORT pane, SHORT view, float* pscale) noexcept override;
    STDMETHODIMP SetViewportScale(SHORT pane, SHORT view, float scale) noexcept override;
    STDMETHODIMP RedrawPane(SHORT pane) noexcept override;
    STDMETHODIMP Redraw(LONG bUpdateAll) noexcept override;
    STDMETHODIMP PreventUpdates(ULONG updateFlags, LONG bPrevent) noexcept override;
    STDMETHODIMP ResetView(SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP ResetAllViews(SHORT pane) noexcept override;
    STDMETHODIMP GetPaneCount(SHORT* pcount) noexcept override;
    STDMETHODIMP GetPaneRect(SHORT pane, RECT* prect) noexcept override;
    STDMETHODIMP GetBackImage(SHORT view, BSTR* pbstrFile) noexcept override;
    STDMETHODIMP SetBackImage(SHORT view, BSTR bstrFile) noexcept override;
    STDMETHODIMP GetBackImageParams(SHORT view, float* pscale, float* poffsetX, float* poffsetY) noexcept override;
    STDMETHODIMP SetBackImageParams(SHORT view, float scale, float offsetX, float offsetY) noexcept override;
    STDMETHODIMP GetFrameOfRefScale(SHORT pane, SHORT view, float* pscale) noexcept override;
    STDMETHODIMP SetFrameOfRefScale(SHORT pane, SHORT view, float scale) noexcept override;
    STDMETHODIMP SetFrameOfRefScaleAll(SHORT pane, float scale) noexcept override;
    STDMETHODIMP GetZClipPlanes(SHORT pane, SHORT view, float* pnearClip, float* pfarClip) noexcept override;
    STDMETHODIMP SetZClipPlanes(SHORT pane, SHORT view, float nearClip, float farClip) noexcept override;
    STDMETHODIMP EnsureVisible(SHORT pane) noexcept override;
    STDMETHODIMP FrameRect(SHORT pane, float x0, float y0, float x1, float y1, tagVertex3d* pplane) noexcept override;
    STDMETHODIMP SnapVertexToGrid(SHORT pane, float* px, float* py, float* pz) noexcept override;
    STDMETHODIMP SnapVertexToGridEx(float* px, float* py, float* pz, ULONG snapToGridFlags) noexcept override;
    STDMETHODIMP HitTestMesh(SHORT pane, tagVertex2d* pscreenCoords, LONG includeHidden, IMesh* pmesh,
                             tagMatrix* pmtxWorld, ISkeleton* pskel, ULONG Time, IAnimation* pAnim, LONG* pfaceIndex,
                             tagVertex3d* phitCoords, tagVertex2d* ptexCoords) noexcept override;
    STDMETHODIMP HitTestAxis(SHORT pane, tagVertex2d* pscreenCoords, tagMatrix* pmtxWorld, float scale, ULONG axisFlags,
                             ULONG* pHitFlags) noexcept override;
    STDMETHODIMP GetRenderState(ULONG state, ULONG* pvalue) noexcept override;
    STDMETHODIMP SetRenderState(ULONG state, ULONG value) noexcept override;
    STDMETHODIMP EnableLayer(ULONG stage, ULONG mode) noexcept override;
    STDMETHODIMP DisableLayer(ULONG stage) noexcept override;
    STDMETHODIMP SetZOffset(ULONG fillMode, float depth, float slope) noexcept override;
    STDMETHODIMP DisableZOffset(ULONG fillMode) noexcept override;
    STDMETHODIMP GetPointSize(float* psize) noexcept override;
    STDMETHODIMP SetPointSize(float size) noexcept override;
    STDMETHODIMP GetTexture(ULONG stage, ITexture** pptex) noexcept override;
    STDMETHODIMP SetTexture(ULONG stage, ITexture* ptex) noexcept override;
    STDMETHODIMP GetMaterial(IMaterial** ppmat) noexcept override;
    STDMETHODIMP SetMaterial(IMaterial* pmat) noexcept override;
    STDMETHODIMP GetTextureLayer(ULONG stage, ITextureLayer** pplayer) noexcept override;
    STDMETHODIMP SetTextureLayer(ULONG stage, ITextureLayer* player) noexcept override;
    STDMETHODIMP RenderCharacter(SHORT pane, ICharacter* pchar, IMesh* pmesh, tagMatrix* pmtxWorld, ULONG Time,
                                 IAnimation* pAnim, SHORT renderMode, ULONG displayFlags) noexcept override;
    STDMETHODIMP RenderMesh(SHORT pane, IMesh* pmesh, tagMatrix* pmtxWorld, ULONG clrFace, ULONG clrBackface,
                            SHORT renderMode, ULONG displayFlags) noexcept override;
    STDMETHODIMP RenderLines(SHORT pane, IMesh* pmesh, tagLine* plines, LONG numLines, tagMatrix* pmtxWorld,
                             ULONG clr) noexcept override;
    STDMETHODIMP RenderVertices(SHORT pane, IMesh* pmesh, USHORT* pIndex, LONG numIndex, tagMatrix* pmtxWorld,
                                ULONG clr, ULONG clrSel, float vertSize, ULONG displayFlags) noexcept override;
    STDMETHODIMP RenderAxis(SHORT pane, tagMatrix* pmtx, float scale, ULONG axisFlags,
                            ULONG selFlags) noexcept override;
    STDMETHODIMP RefreshTextureCache() noexcept override;
    STDMETHODIMP CreateTextureCache(ITexture* ptex) noexcept override;
    STDMETHODIMP ReloadTextureCache(ITexture* ptex) noexcept override;
    STDMETHODIMP RemoveTextureCache(ITexture* ptex) noexcept override;
    STDMETHODIMP BeginTransform(SHORT pane, IMesh* pmesh, tagMatrix* pmtxWorld, ISkeleton* pskel, ULONG Time,
                                IAnimation* pAnim) noexcept override;
    STDMETHODIMP EndTransform() noexcept override;
    STDMETHODIMP TransformVertices(IMesh* pmesh, tagVertexScreen* pscreenVerts, LONG startVertex, LONG numVerts,
                                   LONG* pnumDone) noexcept override;
    STDMETHODIMP TransformFaces(IMesh* pmesh, tagClippedFace* pfaces, LONG startFace, LONG numFaces,
                                LONG* pnumDone) noexcept override;
    STDMETHODIMP GetEditorCol(IUnknown** pVal) noexcept override;
    STDMETHODIMP SetEditorCol(IUnknown* newVal) noexcept override;
    STDMETHODIMP GetSelEditor(IUnknown** pVal) noexcept override;
    STDMETHODIMP SetSelEditor(IUnknown* newVal) noexcept override;
    STDMETHODIMP GetEditCharacter(IEditCharacter** pVal) noexcept override;
    STDMETHODIMP SetEditCharacter(IUnknown* newVal) noexcept override;
    STDMETHODIMP GetClipboard(IUnknown** pVal) noexcept override;
    STDMETHODIMP SetClipboard(IUnknown* newVal) noexcept override;
    STDMETHODIMP GetDataType(BSTR bstrProp, BSTR* pbstrType) noexcept override;

    // ---- private operations ----
    STDMETHODIMP Reserved1() noexcept override { return S_OK; }
    STDMETHODIMP Reserved2() noexcept override { return S_OK; }
    STDMETHODIMP Reserved3() noexcept override { return S_OK; }
    STDMETHODIMP Reserved4() noexcept override { return S_OK; }
    STDMETHODIMP RefreshMaterialCache() noexcept override;
    STDMETHODIMP FireOnRender(SHORT pane, SHORT viewDir) noexcept override;
    STDMETHODIMP FireOnViewChanged(SHORT pane, SHORT viewDir) noexcept override;
    STDMETHODIMP FireOnPostRender(SHORT pane, SHORT viewDir) noexcept override;
    STDMETHODIMP ScheduleRedraw(CUiElement* node) noexcept override;
    STDMETHODIMP FirePropertyChanged(DISPID dispid, LPCWSTR name) noexcept override;

    // ---- IOleWindow ----
    STDMETHODIMP GetWindow(HWND* window) noexcept override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) noexcept override { return E_NOTIMPL; }
    // ---- ISelectionContainer ----
    STDMETHODIMP CountObjects(DWORD flags, ULONG* count) noexcept override;
    STDMETHODIMP GetObjects(DWORD flags, ULONG count, IUnknown** objects) noexcept override;
    STDMETHODIMP SelectObjects(ULONG, IUnknown**, DWORD) noexcept override { return E_NOTIMPL; }
    // ---- IKinovaneEvents ----
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;
    // ---- IRootNotifySink ----
    STDMETHODIMP OnRootNotify(const RootNotification* notification) noexcept override;
    // ---- IDropTarget: nothing can be dropped on the view ----
    STDMETHODIMP DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) noexcept override;
    STDMETHODIMP DragOver(DWORD keys, POINTL point, DWORD* effect) noexcept override;
    STDMETHODIMP DragLeave() noexcept override;
    STDMETHODIMP Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) noexcept override;
    // ---- IDropSource ----
    STDMETHODIMP QueryContinueDrag(BOOL escape, DWORD keys) noexcept override;
    STDMETHODIMP GiveFeedback(DWORD effect) noexcept override;
    // ---- IOleCommandTarget ----
    STDMETHODIMP QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in, VARIANT* out) noexcept override;
    // ---- IConnectionPointContainer ----
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override;

    // ---- IScreenDevice: the renderer's, without its shaders ----
    STDMETHODIMP Begin3D() noexcept override;
    STDMETHODIMP End3D() noexcept override;
    STDMETHODIMP GetRenderState(UINT state, UINT* value) noexcept override;
    STDMETHODIMP SetRenderState(UINT state, UINT value) noexcept override;
    STDMETHODIMP EnableLayer(UINT stage, UINT mode) noexcept override;
    STDMETHODIMP DisableLayer(UINT stage) noexcept override;
    STDMETHODIMP SetZOffset(UINT fillMode, float depth, float slope) noexcept override;
    STDMETHODIMP DisableZOffset(UINT fillMode) noexcept override;
    STDMETHODIMP CheckLayer(UINT stage, DeviceHandle* image) noexcept override;
    STDMETHODIMP SetTexture(UINT stage, DeviceHandle image) noexcept override;
    STDMETHODIMP CheckLayerOp(UINT stage, UINT state, UINT* value) noexcept override;
    STDMETHODIMP ActivateLayer(UINT stage, UINT state, UINT value) noexcept override;
    STDMETHODIMP GetBatchSize(int* count) noexcept override;
    STDMETHODIMP SetBatchSize(int count) noexcept override;
    STDMETHODIMP DrawTriangles(const tagDeviceVertex* vertices, int count) noexcept override;
    STDMETHODIMP DrawLines(const tagDeviceVertex* vertices, int count) noexcept override;
    STDMETHODIMP DrawPoints(const tagDeviceVertex* vertices, int count) noexcept override;
    STDMETHODIMP BeginPrimitive(UINT type) noexcept override;
    STDMETHODIMP EndPrimitive() noexcept override;
    STDMETHODIMP Vertex2(float x, float y) noexcept override;
    STDMETHODIMP Vertex3(float x, float y, float z) noexcept override;
    STDMETHODIMP TexCoord(float u, float v) noexcept override;
    STDMETHODIMP Color(UINT color) noexcept override;
    STDMETHODIMP ReadPixels(const RECT* rect, UINT pitch, BYTE* pixels, UINT* format,
                            UINT* bytesPerPixel) noexcept override;
    STDMETHODIMP Clear(UINT color) noexcept override;
    STDMETHODIMP Reserved30(UINT argument) noexcept override;
    STDMETHODIMP CreateShader(UINT, const char*, UINT, UINT, DeviceHandle* shader) noexcept override;
    STDMETHODIMP DeleteShader(UINT, DeviceHandle) noexcept override { return E_FAIL; }
    STDMETHODIMP GetShader(UINT, DeviceHandle* shader) noexcept override;
    STDMETHODIMP SetShader(UINT, DeviceHandle) noexcept override { return E_FAIL; }

    // ---- IVornRender2D ----
    STDMETHODIMP_(LONG) CreateFont(const char* faceName, LONG size, LONG style) noexcept override;
    STDMETHODIMP_(LONG) SelectFont(LONG font) noexcept override;
    STDMETHODIMP_(LONG) GetCurrentFont() noexcept override;
    STDMETHODIMP DestroyFont(LONG font) noexcept override;
    STDMETHODIMP_(LONG)
    CreateImage(LONG desiredWidth, LONG desiredHeight, LONG desiredFormat, LONG* width, LONG* height,
                LONG* format) noexcept override;
    STDMETHODIMP_(LONG) SelectImage(LONG image) noexcept override;
    STDMETHODIMP_(LONG) GetCurrentImage() noexcept override;
    STDMETHODIMP DestroyImage(LONG image) noexcept override;
    STDMETHODIMP LockImage(LONG image, tagRECT* rc, LONG* pitch, LONG* format, BYTE** bits) noexcept override;
    STDMETHODIMP UnlockImage(LONG image) noexcept override;
    STDMETHODIMP GetState2D(ULONG state, ULONG* value) noexcept override;
    STDMETHODIMP SetState2D(ULONG state, ULONG value) noexcept override;
    STDMETHODIMP GetOrigin(LONG* x, LONG* y) noexcept override;
    STDMETHODIMP SetOrigin(LONG x, LONG y) noexcept override;
    STDMETHODIMP DrawPoint(LONG x, LONG y) noexcept override;
    STDMETHODIMP DrawLine(LONG x1, LONG y1, LONG x2, LONG y2) noexcept override;
    STDMETHODIMP DrawEllipse(LONG x, LONG y, LONG width, LONG height, LONG numsides) noexcept override;
    STDMETHODIMP DrawRect(LONG x, LONG y, LONG width, LONG height) noexcept override;
    STDMETHODIMP DrawPoly(tagVertex2d* points, LONG numPoints, LONG closed) noexcept override;
    STDMETHODIMP DrawText(const char* text, LONG len, tagRECT* rc, LONG x, LONG y, ULONG flags) noexcept override;
    STDMETHODIMP DrawTris(tagVertex2d* verts, LONG numVerts) noexcept override;
    STDMETHODIMP DrawLines(tagVertex2d* verts, LONG numVerts) noexcept override;
    STDMETHODIMP DrawVerts(tagVertex2d* verts, LONG numVerts) noexcept override;
    STDMETHODIMP DrawTrisIndex(tagVertex2d* verts, LONG numVerts, USHORT* index, LONG numIndex) noexcept override;
    STDMETHODIMP DrawLinesIndex(tagVertex2d* verts, LONG numVerts, USHORT* index, LONG numIndex) noexcept override;
    STDMETHODIMP DrawVertsIndex(tagVertex2d* verts, LONG numVerts, USHORT* index, LONG numIndex) noexcept override;
    STDMETHODIMP BeginPrimitive2d(ULONG type) noexcept override;
    STDMETHODIMP EndPrimitive2d() noexcept override;
    STDMETHODIMP AddVertex2d(float x, float y) noexcept override;
    STDMETHODIMP SetColor(ULONG clr) noexcept override;
    STDMETHODIMP SetUV(float u, float v) noexcept override;

    // Pane drawing, called by the panes and the root while a frame is drawn.
    void PaintPane(CViewportPane& pane, IScreenObject* screen, const RECT& client);
    // The picture of the pane's direction behind everything else, when it has one.
    void DrawBackImage(CViewportPane& pane, IScreenObject* screen);
    void DrawScene(IScreenObject* screen, const RECT& rect);
    void LayOut();
    SHORT LayoutValue() const noexcept { return layout_; }
    CViewportPane* FocusedPane() noexcept;
    CViewRoot& Root() noexcept { return root_; }
    // A colour for the current screen: GDI reads a set top bit as a system
    // colour, so the alpha byte is dropped there.
    UiColor SurfaceColor(ULONG oleColor) const noexcept;

    // Grid drawing of an orthographic pane (also timed by the benchmark).
    void DrawScreenGrid(CViewportPane& pane);
    // The perspective grid goes through the clipped line drawing.
    void DrawWorldGrid(CViewportPane& pane);
    // World lines clipped at the pane's near plane and drawn: `colors` holds
    // one device colour per line, or one for all when `colorCount` is not `lines`.
    HRESULT DrawClippedLines(CViewportPane& pane, const tagVertex3d* points, const ULONG* colors, int lines,
                             int colorCount = -1);

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class CViewCapturePart;
    friend class CViewHitTestPart;
    friend class CViewHitVisitPart;
    CCharacterView();
    ~CCharacterView() override;
    void* FindInterface(REFIID iid) noexcept override;

    // IRendererSite
    void OnRendererStarted() override;
    void OnRendererStopping() noexcept override;
    bool HasHost() noexcept override { return bool(host_); }

    // Window
    void OnCreate();
    void OnDestroy() noexcept;
    void OnSize();
    void OnPaint();
    void OnTimer();
    void DrawFrame();

    // Settings
    template <typename T>
    HRESULT PutSetting(const wchar_t* name, T value) noexcept;
    template <typename T>
    HRESULT GetSetting(const wchar_t* name, T* out) noexcept;
    void BindPreferences() noexcept;
    void ReleasePreferences() noexcept;
    void OnPreferenceChanged(const wchar_t* name, const VARIANT* value) noexcept;
    void ResetAllPanes() noexcept;
    bool PreferenceObjectBound(PreferenceObject object) const noexcept;

    // Host binding
    void Unbind() noexcept;
    void ReleaseRenderStates() noexcept;

    // Frame
    void BuildBoneSet(ISkeleton* skeleton, IAnimation* animation) noexcept;
    void RedrawAll() noexcept { ScheduleRedraw(&root_); }
    HRESULT PaneArgument(SHORT pane, CViewportPane** out) noexcept;

    // Transforms
    // The current transform's screen vertices of the mesh, projected as the
    // panes draw it (bone screen matrices set).
    HRESULT TransformMeshToScreen(IMesh* mesh, ULONG time, IAnimation* animation) noexcept;
    HRESULT FrameRectOf(CViewportPane& pane, SHORT direction, float x0, float y0, float x1, float y1,
                        const tagVertex3d* plane) noexcept;

    // ICharacterView::SetRenderState, whatever the argument types.
    HRESULT SetViewState(ULONG state, ULONG value) noexcept { return SetRenderState(state, value); }

    // Texture cache
    ITextureBlitter* Blitter() noexcept;
    // The renderer image of a texture of the character or of the view; 0 when none.
    ULONG CachedImage(ITexture* texture) noexcept;
    // "backface.bmp" of the program folder through the host into the view's
    // own cache; none when the host cannot load it.
    void LoadBackFaceTexture() noexcept;
    void DropBackFaceTexture() noexcept;
    // The picture a back image names, through the host into the view's own
    // cache; it stays without one when there is no host or the load fails.
    void LoadBackImage(BackImage& image) noexcept;
    // A material's shader entry made, made again or dropped.
    void CreateMaterialShader(IUnknown* material) noexcept;
    void RemoveMaterialShader(IUnknown* material) noexcept;

    // Character rendering
    HRESULT DrawCharacter(CViewportPane& pane, ICharacter* character, IMesh* mesh, const CMat4& world, ULONG time,
                          IAnimation* animation, SHORT renderMode, ULONG displayFlags);
    HRESULT DrawMesh(CViewportPane& pane, IMesh* mesh, const CMat4& world, ULONG clrFace, ULONG clrBackface,
                     SHORT renderMode, ULONG displayFlags);
    HRESULT DrawVertexPoints(CViewportPane& pane, IMesh* mesh, const USHORT* index, LONG indexCount, const CMat4& world,
                             ULONG clr, ULONG clrSel, float size, ULONG displayFlags);
    // The world matrix of every bone (its skinning matrix from `bones`, or
    // the world matrix alone), the pane's world-to-screen matrix, and their
    // products, the screen matrix of every bone.
    void SetBoneScreenMatrices(CViewportPane& pane, const BoneSet* bones, const CMat4& world);
    // The vertices skinned through the bones' world matrices into
    // skinnedPoints_: once for all the panes of a scene.
    void SkinVerticesOnce(const tagVornVertex* vertices, LONG count);
    // The mesh's vertices into the screen-vertex cache: from the mesh keys of
    // `animation` at `time` under vertex animation, else skinned.
    // With `keyNormals` the normals of the mesh keys are read too, for smooth shading.
    bool ProjectMesh(const tagVornVertex* vertices, LONG count, IMesh* mesh, IAnimation* animation, ULONG time,
                     bool vertexAnimation, bool keyNormals = false);
    // The key normals of the locked mesh at `time` into keyNormals_; left
    // without corners when the mesh has no normal table.
    void ReadKeyNormals(IMesh* mesh, IMeshKeyList* keys, float fps, ULONG time);
    // Normals of the bones (their skinning rows normalised), or of the world alone.
    void SetBoneNormalMatrices(const BoneSet* bones, const CMat4& world);
    // The view's posed bones with `world` applied after them, in the scratch set.
    const BoneSet* CachedBonesWith(const CMat4& world);
    // The faces packed for the emitters into emittedFaces_; once a scene
    // for the same faces. Throws std::bad_alloc.
    void PackFaces(const tagVornTriangle* faces, LONG faceCount);
    // The faces into faceLists_ by material; the panes of a scene share
    // the sorting of one mesh. Start answers whether the faces are to be
    // added (PrepareFaces adds them as it reads them); Finish after that.
    HRESULT StartSortingFaces(IModel* model, const tagVornTriangle* faces, LONG faceCount, bool* pending);
    HRESULT FinishSortingFaces(IModel* model, const tagVornTriangle* faces, LONG faceCount);
    // The faces packed for the emitters, added to `sorting` when given,
    // and, when `shaded`, their corner normals skinned for the pose at
    // `time` into skinned_, whose Shade then gives each pane's corner
    // colours: where the normals are made, all of it in one read of the face
    // records, which hold 124 bytes a face. Throws std::bad_alloc.
    void PrepareFaces(const tagVornVertex* vertices, LONG vertexCount, const tagVornTriangle* faces, LONG faceCount,
                      bool shaded, bool flat, ULONG time, IAnimation* animation, CMaterialFaceLists* sorting = nullptr);
    // The corner normals of every face, skinned (or taken from the mesh
    // keys) and turned into world space: once a frame for the same mesh and
    // pose, as every pane of the frame shades the same normals, each under
    // its own light. True when it read the faces, which it then packed into
    // emittedFaces_ and added to `sorting` as well. Throws std::bad_alloc.
    bool SkinCornerNormals(const tagVornVertex* vertices, LONG vertexCount, const tagVornTriangle* faces,
                           LONG faceCount, bool flat, ULONG time, IAnimation* animation, CMaterialFaceLists* sorting);
    ULONG ViewState(ULONG state) noexcept;
    LONG AnimationType() noexcept;
    // The frame's selected bone; outside a frame, the host's.
    ComPtr<IBone> SelectedBone() noexcept;
    // The weights of the view's current mesh as lines from the bones and
    // points at the vertices, for the bone `selected` (0: every bone).
    HRESULT DrawAssignments(CViewportPane& pane, BYTE selected, const CMat4& world, ULONG displayFlags);

    // 2D
    HRESULT Primitive2D(UINT type, const tagVertex2d* verts, LONG count, const USHORT* index, LONG indexCount) noexcept;

    // Host
    ComPtr<IEditCharacter> host_;
    ULONG preferenceCookie_ = 0;
    ULONG characterCookie_ = 0;
    std::unique_ptr<CSinkAdvise> rootNotify_;
    ComPtr<IUnknown> selection_;
    ComPtr<IUnknown> secondHeld_; // released with the selection; nothing sets it
    ComPtr<IUnknown> clipboard_;
    ComPtr<ITextureBlitter> blitter_;
    ComPtr<ITexture> backfaceTexture_;
    ComPtr<IVisualPlugin> editor_;
    ComPtr<IVisualPlugin2> editor2_;
    ComPtr<IDataObject> dragData_;
    DWORD lastDropEffect_ = DROPEFFECT_NONE;

    SHORT layout_ = layoutSingle;
    ViewSettings settings_;
    ULONG time_ = 0;
    std::unique_ptr<BoneSet> bones_;
    MaterialRecord defaultMaterial_;
    MaterialRecord currentMaterial_;

    CGdiScreen gdiScreen_;
    ComPtr<CGdiDevice> gdiDevice_;
    CRendererList renderers_;
    CFramePresenter presenter_;
    CRenderWindow renderWindow_;
    mutable CRedirectedScreen redirected_;
    std::wstring programFolder_;
    DeviceHandle defaultShader_ = 0;

    int layoutCounter_ = 1;
    bool rendererHeld_ = false;
    bool rendererStarted_ = false;
    int redrawCounter_ = 1;
    int textureCounter_ = 0;
    bool timerPending_ = false;
    bool drawing_ = false;
    bool capturing_ = false;
    int framesDrawn_ = 0;

    std::array<ComPtr<IUserObject>, kPreferenceObjectCount + 1> preferences_; // [0] the folder

    CViewRoot root_;
    std::array<std::unique_ptr<CViewportPane>, kPaneCount> panes_;
    std::array<BackImage, 6> backImages_;

    ComPtr<ITexture> texture_;
    ComPtr<IMaterial> material_;
    std::array<ComPtr<ITextureLayer>, 8> layers_;

    // The one open transform.
    struct OpenTransform {
        SHORT pane = -1;
        ULONG time = 0;
        ComPtr<IMesh> mesh;
        std::vector<tagVertexScreen> vertices;
        std::vector<tagMatrix> boneScreen;     // by bone ID
        std::vector<tagVertex3d> keyPositions; // scratch of vertex animation
    } transform_;

    // Grow-only scratch of the character rendering.
    CRenderBatch batch_;
    std::vector<tagVertexScreen> screenCache_;
    // The emitters' part of the faces of the last mesh drawn in this
    // frame; like the skinned normals, shared by the panes of a scene.
    struct EmittedFaces {
        bool valid = false;
        const tagVornTriangle* source = nullptr;
        LONG count = 0;
        std::vector<EmittedFace> faces;
    } emittedFaces_;
    std::vector<BYTE> vertexMarks_;
    std::vector<tagMatrix> boneScreen_{256};
    std::vector<tagMatrix> boneWorld_{256};
    CMat4 paneScreen_;
    // The vertices skinned into homogeneous world coordinates and what they
    // were skinned from; like the skinned normals, shared by the panes of a scene.
    struct SkinnedPoints {
        bool valid = false;
        const tagVornVertex* vertices = nullptr;
        LONG count = 0;
        std::vector<tagMatrix> palette;
        std::vector<HomogeneousPoint> points;
    } skinnedPoints_;
    std::vector<tagMatrix> boneNormals_{256};
    std::vector<tagVertex3d> keyPositions_;
    // Under vertex animation: one normal per entry of the mesh's normal
    // table, interpolated from the keys, and the entry of each face corner
    // (valid while the mesh is locked).
    struct KeyNormals {
        const tagFace* corners = nullptr;
        LONG faceCount = 0;
        std::vector<tagVertex3d> normals;
    } keyNormals_;
    std::vector<tagVertex3d> worldPoints_;
    // The skinned corner normals of the last mesh and pose shaded in this
    // frame, and what they were made from. Shared between panes only while
    // a scene is drawn: outside it a caller may change the mesh between two
    // calls.
    struct SkinnedNormals {
        bool valid = false;
        const tagVornVertex* vertices = nullptr;
        LONG vertexCount = 0;
        const tagVornTriangle* faces = nullptr;
        LONG faceCount = 0;
        bool flat = false;
        bool keyed = false;
        const tagFace* keyCorners = nullptr;
        ULONG time = 0;
        IAnimation* animation = nullptr; // compared only, not held
        std::vector<tagMatrix> boneNormals;
        CCornerNormals normals;
    } skinned_;
    bool sceneDrawing_ = false;
    std::unique_ptr<BoneSet> scratchBones_;
    // What DrawCharacter last posed scratchBones_ from; like the skinned
    // normals, the panes of one scene that draw the same character at the
    // same time share the pose.
    struct PosedBonesKey {
        bool valid = false;
        ISkeleton* skeleton = nullptr;   // compared only, not held
        IAnimation* animation = nullptr; // compared only, not held
        ULONG time = 0;
        tagMatrix world{};
    } posedBones_;
    CMaterialFaceLists faceLists_;
    // What faceLists_ was last sorted from; like the skinned normals, the
    // panes of one scene share it.
    struct SortedFacesKey {
        bool valid = false;
        IModel* model = nullptr; // compared only, not held
        const tagVornTriangle* faces = nullptr;
        LONG faceCount = 0;
    } sortedFaces_;
    std::vector<tagVertex3d> skeletonPoints_;
    std::vector<ULONG> skeletonColors_;
    std::vector<tagVertex3d> assignmentPoints_;
    std::vector<ULONG> assignmentColors_;
    ComPtr<IScreenDevice> deviceOverride_;
    // Renderer images of the character's textures and of the view's own.
    class CScreenImages final : public ITextureImages {
    public:
        explicit CScreenImages(CCharacterView& view) noexcept : view_(view) {}
        ULONG CreateImage(int width, int height, int* madeWidth, int* madeHeight) override;
        bool LockImage(ULONG image, const RECT& rect, int* pitch, int* format, BYTE** pixels) override;
        void UnlockImage(ULONG image) override;
        void DestroyImage(ULONG image) override;

    private:
        CCharacterView& view_;
    } images_{*this};
    CTextureCache modelTextures_;
    CTextureCache viewTextures_;
    CTextureRefreshQueue heldRefreshes_;
    CShaderCache shaders_;
    // What the frame drawing chose: the mesh, animation and bone of the view's time.
    ComPtr<IMesh> frameMesh_;
    ComPtr<IAnimation> frameAnimation_;
    ComPtr<IBone> frameBone_;

    // Grow-only buffers of the grid drawing.
    std::vector<tagDeviceVertex> gridVertices_;
    std::vector<WorldLine> worldLines_;
    std::vector<tagVertex3d> linePoints_;
    std::vector<ULONG> lineColors_;

    CConnectionPoints points_;
    CConnectionPoint* propertyPoint_ = nullptr;
    CConnectionPoint* renderPoint_ = nullptr;
    CConnectionPoint* postRenderPoint_ = nullptr;
    CConnectionPoint* mousePoint_ = nullptr;

    CViewCapturePart capture_{*this};
    CViewHitTestPart hitTest_{*this};
    CViewHitVisitPart hitVisit_{*this};
};

// A new view, asked for `iid`.
HRESULT CreateCharacterView(REFIID iid, void** out) noexcept;

} // namespace kinovane
