// The host's 3D view, standing in for tests: every operation of the view
// answers E_NOTIMPL; tests derive from it and answer what they need. More
// interfaces that a stand-in answers beside the view's are added by name.
#pragma once

#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "Kinovane_h.h"

#include <ocidl.h>

#include <map>

namespace kinovane::testing {

// Lets code that takes an ICharacterView run in a test without a window or renderer. CViewBaseOf
// refuses its operations with E_NOTIMPL and keeps no state; a derived class overrides the calls
// its test exercises, and interfaces named in More get their methods further down. CSinkViewOf
// builds a working connection point on that: the view hands out itself as the point, Advise files
// a sink under a new cookie, the test goes through the sinks to raise events, and Unadvise drops
// the entry.
template <typename... More>
class CViewBaseOf : public CComObject<ICharacterView, More...> {
public:
    // The IDispatch methods come with ICharacterView and need a body too. Late-bound use stops at
    // GetIDsOfNames, which supplies no DISPID, so tests have to call the view through its
    // interface.
    STDMETHODIMP GetTypeInfoCount(UINT*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    // Neither the result nor the exception record is filled in, so a caller must not read them
    // after this failure.
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) noexcept override
    {
        return E_NOTIMPL;
    }

    // A put is not remembered and a get leaves its argument alone: after put_Time(30) a get_Time
    // into a variable holding 7 returns E_NOTIMPL and the variable still holds 7. A test that
    // needs a property to hold its value overrides both halves of the pair.
    STDMETHODIMP get_Time(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_Time(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Layout(SHORT*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_Layout(SHORT) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_SnapToGrid(LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_SnapToGrid(LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_GridColor(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_GridColor(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_MajorGridColor(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_MajorGridColor(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_BackColor(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_BackColor(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_DiffuseColor(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_DiffuseColor(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_AmbientColor(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_AmbientColor(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_SelectedFaceColor(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_SelectedFaceColor(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_VertexSize(float*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_VertexSize(float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_VertexColor(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_VertexColor(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_SelectedVertexColor(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_SelectedVertexColor(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_BoneSize(float*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_BoneSize(float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_BoneColor(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_BoneColor(ULONG) noexcept override { return E_NOTIMPL; }
    // This and SelectedBoneColor are separate properties; overriding one does not answer for the
    // other.
    STDMETHODIMP get_SelectedBoneColorPrimary(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_SelectedBoneColorPrimary(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_SelectedBoneColor(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_SelectedBoneColor(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_ToolColor(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_ToolColor(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_ToolBackFaceColor(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_ToolBackFaceColor(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_WireFrameColor(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_WireFrameColor(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_SelectionFillMode(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_SelectionFillMode(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_SelectionTransparency(float*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_SelectionTransparency(float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_GridRadius(float*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_GridRadius(float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_AxisLength(float*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_AxisLength(float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_GridSpacing(float*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_GridSpacing(float) noexcept override { return E_NOTIMPL; }
    // The major spacing is a LONG while GridSpacing is a float. An override has to match the type
    // exactly, and the override keyword turns a mismatch into a compile error.
    STDMETHODIMP get_MajorGridSpacing(LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_MajorGridSpacing(LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_RedrawAllViewports(LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_RedrawAllViewports(LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_MoveAmount(float*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_MoveAmount(float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_ZoomAmount(float*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_ZoomAmount(float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_ForwardAmount(float*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_ForwardAmount(float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetDisplayFlagsAll(ULONG, ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetDisplayFlags(SHORT, ULONG, ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetDisplayFlags(SHORT, ULONG, ULONG*) noexcept override { return E_NOTIMPL; }
    // No mapping is supplied and the output vertices stay as they were. A test that overrides both
    // directions should keep them inverse: if screen 50 becomes world 5, world 5 has to become
    // screen 50.
    STDMETHODIMP ScreenToWorld(SHORT, tagVertex2d*, LONG, tagVertex3d*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP WorldToScreen(SHORT, tagVertex3d*, LONG, tagVertexScreen*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetViewDir(SHORT, SHORT*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetViewDir(SHORT, SHORT) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetRenderMode(SHORT, SHORT*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetRenderMode(SHORT, SHORT) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetPointMode(SHORT, SHORT*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetPointMode(SHORT, SHORT) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetFocusPane(SHORT*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetFocusPane(SHORT) noexcept override { return E_NOTIMPL; }
    // The matrix is not set to identity here or in the matrix getters below, so an uninitialised
    // one stays uninitialised.
    STDMETHODIMP GetBoneTransform(BYTE, tagMatrix*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetViewMatrix(SHORT, SHORT, tagMatrix*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetViewMatrix(SHORT, SHORT, tagMatrix*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetProjectionMatrix(SHORT, SHORT, tagMatrix*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetViewportMatrix(SHORT, tagMatrix*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetViewportScale(SHORT, SHORT, float*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetViewportScale(SHORT, SHORT, float) noexcept override { return E_NOTIMPL; }
    // Nothing is drawn or counted; a test that checks for redraws overrides this and Redraw, since
    // neither calls the other.
    STDMETHODIMP RedrawPane(SHORT) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Redraw(LONG) noexcept override { return E_NOTIMPL; }
    // Keeps no balance between calls that prevent updates and calls that allow them again, so a
    // missing second call goes unnoticed unless a test overrides this.
    STDMETHODIMP PreventUpdates(ULONG, LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP ResetView(SHORT, SHORT) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP ResetAllViews(SHORT) noexcept override { return E_NOTIMPL; }
    // The count is not set to zero, so code that loops over panes has to check the result or start
    // from a known count.
    STDMETHODIMP GetPaneCount(SHORT*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetPaneRect(SHORT, RECT*) noexcept override { return E_NOTIMPL; }
    // No string is allocated, so the caller has nothing to free from this call.
    STDMETHODIMP GetBackImage(SHORT, BSTR*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetBackImage(SHORT, BSTR) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetBackImageParams(SHORT, float*, float*, float*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetBackImageParams(SHORT, float, float, float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetFrameOfRefScale(SHORT, SHORT, float*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetFrameOfRefScale(SHORT, SHORT, float) noexcept override { return E_NOTIMPL; }
    // Answers for itself and does not go through SetFrameOfRefScale; a test that follows the scale
    // overrides both.
    STDMETHODIMP SetFrameOfRefScaleAll(SHORT, float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetZClipPlanes(SHORT, SHORT, float*, float*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetZClipPlanes(SHORT, SHORT, float, float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP EnsureVisible(SHORT) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP FrameRect(SHORT, float, float, float, float, tagVertex3d*) noexcept override { return E_NOTIMPL; }
    // The coordinates are passed by pointer and left unchanged, so a point at 1.3 stays at 1.3. A
    // caller that ignores the result works on with the unsnapped point.
    STDMETHODIMP SnapVertexToGrid(SHORT, float*, float*, float*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SnapVertexToGridEx(float*, float*, float*, ULONG) noexcept override { return E_NOTIMPL; }
    // Belongs to the view's own interface, apart from the IVornHitTest methods that CHitTestViewOf
    // answers. E_NOTIMPL is a failure code and does not mean that nothing was hit.
    STDMETHODIMP HitTestMesh(SHORT, tagVertex2d*, LONG, IMesh*, tagMatrix*, ISkeleton*, ULONG, IAnimation*, LONG*,
                             tagVertex3d*, tagVertex2d*) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP HitTestAxis(SHORT, tagVertex2d*, tagMatrix*, float, ULONG, ULONG*) noexcept override
    {
        return E_NOTIMPL;
    }
    // Code that saves a state, changes it and puts it back gets no saved value here, so it must
    // check the result before restoring.
    STDMETHODIMP GetRenderState(ULONG, ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetRenderState(ULONG, ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP EnableLayer(ULONG, ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DisableLayer(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetZOffset(ULONG, float, float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP DisableZOffset(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetPointSize(float*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetPointSize(float) noexcept override { return E_NOTIMPL; }
    // The pointer is not set to null. A smart pointer that starts empty stays empty; a raw one
    // must be initialised by the caller.
    STDMETHODIMP GetTexture(ULONG, ITexture**) noexcept override { return E_NOTIMPL; }
    // Takes no reference to the texture, so reference counts that a test compares are not changed
    // by this call.
    STDMETHODIMP SetTexture(ULONG, ITexture*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetMaterial(IMaterial**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetMaterial(IMaterial*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetTextureLayer(ULONG, ITextureLayer**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetTextureLayer(ULONG, ITextureLayer*) noexcept override { return E_NOTIMPL; }
    // No argument is looked at, so null characters, meshes and matrices pass without a crash. A
    // test of what gets rendered overrides this and notes the arguments.
    STDMETHODIMP RenderCharacter(SHORT, ICharacter*, IMesh*, tagMatrix*, ULONG, IAnimation*, SHORT,
                                 ULONG) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP RenderMesh(SHORT, IMesh*, tagMatrix*, ULONG, ULONG, SHORT, ULONG) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP RenderLines(SHORT, IMesh*, tagLine*, LONG, tagMatrix*, ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP RenderVertices(SHORT, IMesh*, USHORT*, LONG, tagMatrix*, ULONG, ULONG, float, ULONG) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP RenderAxis(SHORT, tagMatrix*, float, ULONG, ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP RefreshTextureCache() noexcept override { return E_NOTIMPL; }
    // No cache exists behind these calls: creating, reloading and removing get the same answer in
    // whatever order they come.
    STDMETHODIMP CreateTextureCache(ITexture*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP ReloadTextureCache(ITexture*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP RemoveTextureCache(ITexture*) noexcept override { return E_NOTIMPL; }
    // Nothing is remembered for the transform calls that follow, and EndTransform fails in the
    // same way whether or not this was called first.
    STDMETHODIMP BeginTransform(SHORT, IMesh*, tagMatrix*, ISkeleton*, ULONG, IAnimation*) noexcept override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP EndTransform() noexcept override { return E_NOTIMPL; }
    // Neither the output array nor the final LONG is written; a caller that loops up to that
    // number must have set it.
    STDMETHODIMP TransformVertices(IMesh*, tagVertexScreen*, LONG, LONG, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP TransformFaces(IMesh*, tagClippedFace*, LONG, LONG, LONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetEditorCol(IUnknown**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetEditorCol(IUnknown*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetSelEditor(IUnknown**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetSelEditor(IUnknown*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetEditCharacter(IEditCharacter**) noexcept override { return E_NOTIMPL; }
    // Takes an IUnknown, while the getter above gives an IEditCharacter. An override that stores
    // the host has to query it for that interface.
    STDMETHODIMP SetEditCharacter(IUnknown*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboard(IUnknown**) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SetClipboard(IUnknown*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP GetDataType(BSTR, BSTR*) noexcept override { return E_NOTIMPL; }
};

using CViewBase = CViewBaseOf<>;

// A view stand-in with one connection point, that of `Sink`: the advised
// sinks are kept by cookie, so that a test calls them as the view would.
template <class Sink, typename... More>
class CSinkViewOf : public CViewBaseOf<IConnectionPointContainer, IConnectionPoint, More...> {
public:
    // Each entry holds a reference, so a sink lives until Unadvise or the end of the view; if the
    // sink holds the view too, Unadvise is what breaks the cycle. The map is sorted by cookie, so
    // going through it calls sinks in the order they were advised. A sink that unadvises itself
    // during such a loop erases the entry the loop stands on, so copy the pointers first.
    std::map<DWORD, ComPtr<Sink>> sinks;

    // Sets the out pointer to null before failing, unlike the methods of the base, so a caller
    // that releases what it got finds null. The argument itself must not be null.
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) noexcept override
    {
        *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) noexcept override
    {
        *out = nullptr;
        // The one interface offered is Sink; for another ID the pointer stays null from the line
        // above.
        if (iid != __uuidof(Sink))
            return CONNECT_E_NOCONNECTION;
        *out = this;
        // The caller gets a reference of its own and has to release it. The this-> is needed
        // because the base class depends on the template parameters.
        this->AddRef();
        return S_OK;
    }
    STDMETHODIMP GetConnectionInterface(IID* iid) noexcept override
    {
        *iid = __uuidof(Sink);
        return S_OK;
    }
    // The container and the point are one object, so going from one to the other and back ends at
    // the same view, with one more reference to release for each step.
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) noexcept override
    {
        *out = this;
        this->AddRef();
        return S_OK;
    }
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) noexcept override
    {
        *cookie = 0;
        ComPtr<Sink> typed;
        // Null is tested first, so the query runs on a real pointer. A sink that does not answer
        // Sink is refused: the cookie stays 0, nothing is stored and no number is used up.
        if (!sink || FAILED(sink->QueryInterface(__uuidof(Sink), reinterpret_cast<void**>(typed.put()))))
            return CONNECT_E_CANNOTCONNECT;
        *cookie = nextCookie_++;
        // The first sink gets cookie 1, the next 2. Advising the same sink twice makes two
        // entries, so a test that goes through the map calls it twice.
        sinks[*cookie] = typed;
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD cookie) noexcept override
    {
        // erase gives the number of entries removed, 0 or 1, and dropping the entry releases the
        // sink. A second Unadvise with the same cookie finds nothing and gives
        // CONNECT_E_NOCONNECTION.
        return sinks.erase(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
    }
    // Tests look at the sinks map directly, so no enumerator is offered.
    STDMETHODIMP EnumConnections(IEnumConnections** out) noexcept override
    {
        *out = nullptr;
        return E_NOTIMPL;
    }

private:
    // Starts at 1 because Advise reports 0 when it fails. The number rises with each accepted sink
    // and is not lowered by Unadvise: after cookies 1 and 2, removing 1 still makes the next one
    // 3, so an old cookie does not come to name a newer sink.
    DWORD nextCookie_ = 1;
};

} // namespace kinovane::testing
