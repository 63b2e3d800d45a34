// Vertex Info, Face Info and Bone Info: the item under the cursor hit-tested
// on every move, highlighted in the view and read out in the popup; a click
// opens the item's edit dialog.
#include "VornInfo.h"

#include "EventSinkBase.h"
#include "MeshAnimation.h"
#include "ToolPlugin.h"
#include "ViewDrawing.h"
#include "VornHitTest.h"
#include "VornInfo_h.h"
#include "ToolHelpers.h"
#include "com/BestEffort.h"
#include "math/Math3d.h"
#include "mesh/MeshLock.h"

#include <new>

namespace kinovane::vorninfo {

namespace {

// One class template serves the three tools, and the kind given at construction picks the hit
// test, the read-out and the drawing. Startup stores host and view; a mouse move then hit-tests,
// fills the popup, remembers the item and asks for a redraw, and the render calls draw whatever is
// remembered. A click repeats the hit test and runs a modal dialog, during which moves and further
// clicks are ignored. Mesh or bone events forget the remembered item, so the next move reads it
// afresh. The popup window lives from SetActive(1) to SetActive(0), while the highlight works
// without it.
constexpr DWORD kBoneClassId = 43;
constexpr ULONG kUseTransformCache = 0x70000000;
constexpr ULONG kShowBackFaces = 0x00000004;
// Indexed by InfoKind like the tables below, and null until LoadToolIcons has run.
HICON g_icons[3] = {};
// The ids do not ascend with the kinds: the vertex tool takes 202 and the face tool 201.
constexpr UINT kIconIds[3] = {202, 201, 203};
constexpr const wchar_t* kNames[3] = {L"Vertex Info", L"Face Info", L"Bone Info"};
constexpr const wchar_t* kDescs[3] = {L"Hover over a vertex to displays its values.",
                                      L"Hover over a face to displays its values.",
                                      L"Hover over a bone to displays its values."};
// Handed to the popup by kind; the numbers equal the line counts the tests expect, seven for a
// vertex, eight for a face, nine for a bone.
constexpr int kSlots[3] = {7, 8, 9};

// Dual is the property interface of one tool, while the kind is a run-time value; CreateInfoTool
// has to pair the two correctly.
template <class Dual>
class CInfoTool final : public tools::CTool<Dual, Implementation<CEventSinkBase>, Inherited<IKinovaneEvents>> {
public:
    explicit CInfoTool(InfoKind kind) noexcept : kind_(kind), popup_(kSlots[int(kind)]) {}
    // Covers a tool released without Shutdown; after Shutdown there is no host or cookie left to
    // act on.
    ~CInfoTool() override { Disconnect(); }

    // ---- properties ----
    STDMETHODIMP get_Tolerance(float* value) noexcept { return ValueOut(tolerance_, value); }
    STDMETHODIMP put_Tolerance(float value) noexcept
    {
        // Takes effect at the next hit test, and matters to the vertex tool alone: the face and
        // bone tests take no tolerance.
        tolerance_ = value;
        return S_OK;
    }
    STDMETHODIMP get_BackFaces(VARIANT_BOOL* value) noexcept { return ValueOut(backFaces_, value); }
    STDMETHODIMP put_BackFaces(VARIANT_BOOL value) noexcept
    {
        backFaces_ = value;
        return S_OK;
    }

    // ---- IVisualPlugin ----
    STDMETHODIMP get_Key(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP put_Key(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Category(BSTR*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_flags(ULONG*) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Startup(IEditCharacter* host, ICharacterView* view) noexcept override
    {
        // A second Startup must first end the old registrations, since their cookies are
        // overwritten below.
        Disconnect();
        host_ = ComPtr<IEditCharacter>(host);
        view_ = ComPtr<ICharacterView>(view);
        if (!host_)
            return S_OK;
        // The bone tool also listens to meshes, because its read-out holds a vertex count that a
        // mesh change can alter.
        const int listeners = kind_ == InfoKind::Bone ? 2 : 1;
        const wchar_t* paths[2] = {kind_ == InfoKind::Bone ? L"class:Bone" : L"class:Mesh", L"class:Mesh"};
        for (int i = 0; i < listeners; ++i)
            BestEffort(host_->Listen(esActiveChar, static_cast<IKinovaneEvents*>(this), eventRefresh, 1, ltClass,
                                     paths[i], nullptr, &cookies_[i]));
        // The face tool owns a one-triangle mesh that RenderFace rewrites for each drawing. If it
        // cannot be made, hovering and the dialog still work and just the highlight is missing.
        if (kind_ == InfoKind::Face && SUCCEEDED(host_->CreateMesh(highlight_.put())) && highlight_) {
            tagVornVertex corners[3] = {};
            tagVornTriangle face{};
            face.index[1] = 1, face.index[2] = 2;
            // Fixes the size at three vertices and one face, which RenderFace checks before it
            // writes into them.
            highlight_->SetData(corners, 3, &face, 1, 0);
        }
        return S_OK;
    }
    STDMETHODIMP Shutdown() noexcept override
    {
        Disconnect();
        return S_OK;
    }
    STDMETHODIMP SetActive(LONG active) noexcept override
    {
        // Without a popup window the hover code skips the read-out but still tracks and highlights
        // the item.
        if (!active) {
            popup_.Destroy();
            return S_OK;
        }
        HWND owner = nullptr;
        if (host_)
            BestEffort(host_->GetWindow(&owner));
        popup_.Create(owner);
        return S_OK;
    }
    STDMETHODIMP SetStartPoint(LONG, SHORT pane, SHORT, float x, float y) noexcept override
    {
        // The pane keeps calling while the modal dialog runs (it lost the
        // capture to it): those calls belong to no gesture of the tool.
        if (dialogOpen_ || !host_)
            return S_OK;
        // Set before the capture is released, because ReleaseCapture notifies the window
        // synchronously and that may already call back into the tool.
        dialogOpen_ = true;
        ReleaseCapture();
        popup_.Hide();
        HWND owner = nullptr;
        BestEffort(host_->GetWindow(&owner));
        if (kind_ == InfoKind::Bone) {
            if (ComPtr<IBone> bone = BoneAt(pane, x, y))
                ShowBoneDialog(owner, host_.Get(), bone.Get());
        } else {
            ComPtr<IMesh> mesh;
            // The click does its own hit test instead of using the hovered item, so it needs no
            // earlier move. A failed mesh lookup becomes -1, which opens no dialog.
            const LONG index =
                SUCCEEDED(host_->GetDefaultMesh(mesh.put())) && mesh ? ItemAt(mesh.Get(), pane, x, y) : -1;
            if (index >= 0 && kind_ == InfoKind::Vertex)
                ShowVertexDialog(owner, host_.Get(), mesh.Get(), index);
            else if (index >= 0)
                ShowFaceDialog(owner, host_.Get(), mesh.Get(), index);
        }
        // An early return added above this line would leave the tool ignoring moves and clicks
        // from then on.
        dialogOpen_ = false;
        return S_OK;
    }
    STDMETHODIMP SetCurPoint(LONG, SHORT, SHORT, float, float) noexcept override { return S_OK; }
    STDMETHODIMP SetLastPoint(LONG, SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP OnSetCursor(SHORT, SHORT, float, float, LONG* handled) noexcept override
    {
        if (handled)
            *handled = 0;
        return S_OK;
    }
    STDMETHODIMP OnMouseMove(SHORT pane, SHORT, float x, float y) noexcept override
    {
        if (!host_ || dialogOpen_)
            return S_OK;
        // Building the read-out allocates strings and vectors, and an exception leaving this
        // noexcept method would end the process.
        return ComBoundary([&] {
            if (kind_ == InfoKind::Bone)
                HoverBone(pane, x, y);
            else
                HoverItem(pane, x, y);
            return S_OK;
        });
    }
    STDMETHODIMP Render(SHORT pane, SHORT) noexcept override
    {
        if (kind_ == InfoKind::Vertex)
            RenderVertex(pane);
        else if (kind_ == InfoKind::Face)
            RenderFace(pane);
        return S_OK;
    }
    STDMETHODIMP Render2d(SHORT pane, SHORT) noexcept override
    {
        if (kind_ == InfoKind::Bone)
            RenderBone(pane);
        return S_OK;
    }

    // ---- IKinovaneEvents: a refreshed mesh or bone makes the read-out stale ----
    STDMETHODIMP onEvent(tagVornEvent*) noexcept override
    {
        // Forgetting the item makes the next move over it count as new, so its changed values are
        // read again. hovered_ is left alone, so a bone's ring stays until that move.
        popup_.Hide();
        shown_ = -1;
        shownBone_ = 0;
        return S_OK;
    }

    // ---- ICategorizeProperties: every property under the tool's name ----
    STDMETHODIMP MapPropertyToCategory(DISPID, PROPCAT* category) noexcept override
    {
        if (category)
            *category = 1;
        return S_OK;
    }
    STDMETHODIMP GetCategoryName(PROPCAT, LCID, BSTR* name) noexcept override { return CopyTextOut(Name(), name); }

protected:
    const wchar_t* Name() const noexcept override { return kNames[int(kind_)]; }
    const wchar_t* Desc() const noexcept override { return kDescs[int(kind_)]; }
    HICON Icon() const noexcept override { return g_icons[int(kind_)]; }
    std::span<const ToolCategory> Categories() const noexcept override { return {}; }
    // The vertex tool thereby refuses IVisualPlugin2. The face tool answers it although its
    // Render2d draws nothing.
    bool AnswersRender2d() noexcept override { return kind_ != InfoKind::Vertex; }

private:
    // Safe to repeat: cookies are zeroed as they are used. Listening has to end before host_ is
    // dropped, since StopListening goes through it.
    void Disconnect() noexcept
    {
        if (host_)
            for (ULONG& cookie : cookies_)
                if (cookie) {
                    host_->StopListening(cookie);
                    cookie = 0;
                }
        highlight_ = nullptr;
        host_ = nullptr;
        view_ = nullptr;
    }
    ULONG HitFlags() const noexcept { return backFaces_ ? htBackfaces : 0; }
    ComPtr<IVornHitTest> HitTester() noexcept { return HitTestOf(view_.Get()); }
    void Redraw() noexcept
    {
        if (view_)
            view_->Redraw(0);
    }

    // The vertex or face under the point, or -1 (also when the index is one
    // the mesh does not have).
    LONG ItemAt(IMesh* mesh, SHORT pane, float x, float y) noexcept
    {
        ComPtr<IVornHitTest> hit = HitTester();
        if (!hit)
            return -1;
        // The lock supplies the counts that the reported index is checked against.
        CMeshLock lock(mesh);
        LONG index = -1;
        const HRESULT hr = kind_ == InfoKind::Vertex
                               ? hit->HitTestSingleVertex(pane, x, y, tolerance_, HitFlags(), &index)
                               : hit->HitTestSingleFace(pane, x, y, HitFlags(), &index, nullptr, nullptr);
        const LONG count = kind_ == InfoKind::Vertex ? lock.vertexCount : lock.faceCount;
        // S_FALSE is a success code that can mean a miss, so S_OK is required exactly. Compared as
        // unsigned, -1 becomes 4294967295 and fails the same test as an index past the end: with 3
        // vertices, 2 passes and 3 does not.
        return hr == S_OK && ULONG(index) < ULONG(count) ? index : -1;
    }
    ComPtr<IBone> BoneAt(SHORT pane, float x, float y) noexcept
    {
        ComPtr<IVornHitTest> hit = HitTester();
        ComPtr<ICharacter> character;
        ComPtr<IUserObject> tree;
        ComPtr<IUserClass> boneClass;
        ComPtr<IUserObject> object;
        ComPtr<IBone> bone;
        // Each step runs after the previous one has filled its pointer, and a failure anywhere
        // returns null, which callers treat as a miss. host_ is not tested here: both callers have
        // done so.
        if (hit && SUCCEEDED(host_->GetCharacter(character.put())) && character &&
            SUCCEEDED(character->QueryInterface(IID_PPV_ARGS(tree.put()))) &&
            SUCCEEDED(tree->GetClassByID(kBoneClassId, boneClass.put())) &&
            SUCCEEDED(hit->HitTestSingleObject(pane, x, y, boneClass.Get(), 0, object.put())) && object)
            BestEffort(object->QueryInterface(IID_PPV_ARGS(bone.put())));
        return bone;
    }
    void Miss() noexcept
    {
        popup_.Hide();
        // Redraws when a highlight has to go away, not for every move over empty space.
        if (shown_ != -1 || shownBone_ != 0) {
            shown_ = -1;
            shownBone_ = 0;
            Redraw();
        }
    }

    void HoverItem(SHORT pane, float x, float y)
    {
        // A view that cannot hit-test says nothing about the cursor, so the shown item is kept
        // rather than treated as missed.
        if (!HitTester())
            return;
        ComPtr<IMesh> mesh;
        if (FAILED(host_->GetDefaultMesh(mesh.put())) || !mesh)
            return;
        const LONG index = ItemAt(mesh.Get(), pane, x, y);
        if (index < 0) {
            Miss();
            return;
        }
        // Staying on the same item neither refills the popup nor restarts its delay.
        if (index == shown_)
            return;
        if (popup_.Exists()) {
            std::vector<std::string> lines;
            {
                // The lines are copied out of the locked records, and the lock ends before the
                // popup is touched. ItemAt has released its own lock by now, so the index is
                // checked against the counts again.
                CMeshLock lock(mesh.Get());
                if (kind_ == InfoKind::Vertex) {
                    ComPtr<ISkeleton> skeleton;
                    BestEffort(host_->GetSkeleton(skeleton.put()));
                    if (index < lock.vertexCount)
                        lines = VertexLines(index, lock.vertices[index], skeleton.Get());
                } else {
                    ComPtr<ICharacter> character;
                    ComPtr<IUserObject> tree;
                    if (SUCCEEDED(host_->GetCharacter(character.put())) && character)
                        BestEffort(character->QueryInterface(IID_PPV_ARGS(tree.put())));
                    if (index < lock.faceCount)
                        lines = FaceLines(index, lock.faces[index], tree.Get());
                }
            }
            popup_.Fill(std::move(lines));
            popup_.ShowLater();
        }
        // Remembered after the read-out is built: if building it threw, the next move over the
        // item tries again.
        shown_ = index;
        Redraw();
    }
    void HoverBone(SHORT pane, float x, float y)
    {
        // Cleared first, so that every early return below leaves no bone to ring.
        hovered_ = 0;
        if (!HitTester())
            return;
        ComPtr<IBone> bone = BoneAt(pane, x, y);
        if (!bone) {
            Miss();
            return;
        }
        // 0 stands for no bone: if the id cannot be read, RenderBone draws nothing, and with
        // nothing shown before, the comparison below ends the call.
        BYTE id = 0;
        BestEffort(bone->get_ID(&id));
        hovered_ = id;
        if (id == shownBone_)
            return;
        if (popup_.Exists()) {
            popup_.Fill(BoneLines(host_.Get(), bone.Get()));
            popup_.ShowLater();
        }
        shownBone_ = id;
        Redraw();
    }

    void RenderVertex(SHORT pane) noexcept
    {
        ComPtr<IMesh> mesh;
        if (!view_ || !host_ || FAILED(host_->GetDefaultMesh(mesh.put())) || !mesh)
            return;
        CMeshLock lock(mesh.Get());
        // Catches both "nothing shown" (-1 turns into a huge unsigned value) and a mesh that has
        // shrunk since the last move.
        if (ULONG(shown_) >= ULONG(lock.vertexCount))
            return;
        ULONG color = 0;
        float size = 0;
        BestEffort(view_->get_ToolColor(&color));
        BestEffort(view_->get_VertexSize(&size));
        USHORT index = USHORT(shown_);
        tagMatrix identity = CMat4();
        // Drawn at one and a half times the view's vertex size to stand out from the ordinary
        // vertices: a size of 4 becomes 6.
        view_->RenderVertices(pane, mesh.Get(), &index, 1, &identity, color, 0, size * 1.5f,
                              kUseTransformCache | kShowBackFaces);
    }
    // The view preference of vertex animation: 0 when none is shown.
    ComPtr<IMeshKeyList> AnimatedKeys(IMesh* mesh, IAnimation* animation) noexcept
    {
        ComPtr<IUserObject> ui;
        ComPtr<IUserObject> preferences;
        // Stays 0 when the preference cannot be reached, so vertex animation then counts as off.
        LONG type = 0;
        if (SUCCEEDED(host_->GetUserInterface(ui.put())) && ui &&
            SUCCEEDED(ui->GetObjectByPath(L"./schema/preferences/view", preferences.put())) && preferences)
            BestEffort(preferences->GetValueLongByName(L"AnimationType", &type));
        ComPtr<IMeshAnimation> keyed;
        ComPtr<IMeshKeyList> keys;
        if (type && animation && SUCCEEDED(mesh->QueryInterface(IID_PPV_ARGS(keyed.put()))))
            BestEffort(keyed->GetMeshKeyList(animation, keys.put()));
        return keys;
    }
    void RenderFace(SHORT pane) noexcept
    {
        ComPtr<IMesh> mesh;
        // host_ needs no test here: highlight_ is set with a host and cleared together with it.
        if (!view_ || !highlight_ || FAILED(host_->GetDefaultMesh(mesh.put())) || !mesh)
            return;
        CMeshLock lock(mesh.Get());
        CMeshLock marker(highlight_.Get());
        // The marker's counts guard the writes to its vertices 0 to 2 and face 0 below.
        if (ULONG(shown_) >= ULONG(lock.faceCount) || marker.vertexCount < 3 || marker.faceCount < 1)
            return;
        const tagVornTriangle& face = lock.faces[shown_];
        ComPtr<IAnimation> animation;
        if (FAILED(host_->GetSelAnimation(animation.put())))
            animation = nullptr;
        ComPtr<IMeshKeyList> keys = AnimatedKeys(mesh.Get(), animation.Get());
        tagVertexDelta moved[3] = {};
        USHORT corners[3] = {face.index[0], face.index[1], face.index[2]};
        float fps = 0;
        ULONG time = 0;
        // Non-null keys imply a non-null animation, because AnimatedKeys asks for both. If any
        // query fails, the corners come from the mesh itself.
        const bool animated = keys && SUCCEEDED(animation->get_FPS(&fps)) &&
                              SUCCEEDED(animation->get_CurrentTime(&time)) &&
                              SUCCEEDED(keys->GetInterpolatedValuesByTime(time, fps, moved, corners, 3));
        for (int c = 0; c < 3; ++c) {
            if (animated) {
                // The keys yield positions alone, so the rest of the record is reset.
                marker.vertices[c] = tagVornVertex{};
                marker.vertices[c].x = moved[c].x, marker.vertices[c].y = moved[c].y, marker.vertices[c].z = moved[c].z;
            } else if (face.index[c] < lock.vertexCount) {
                // A corner index the mesh lacks is not read; that marker vertex keeps its former
                // values.
                marker.vertices[c] = lock.vertices[face.index[c]];
            }
        }
        tagVornTriangle& drawn = marker.faces[0];
        drawn = tagVornTriangle{};
        drawn.index[0] = 0, drawn.index[1] = 1, drawn.index[2] = 2;
        // All bits set means no material, which the read-out prints as {none}.
        drawn.matID = drawn.groupID = drawn.smoothID = 0xFFFFFFFF;
        // Both locks end before the view is asked to draw the marker; face and the record pointers
        // must not be used past this point.
        marker.Unlock();
        lock.Unlock();
        ULONG color = 0;
        BestEffort(view_->get_ToolColor(&color));
        tagMatrix identity = CMat4();
        view_->RenderMesh(pane, highlight_.Get(), &identity, color, 0, 1, kUseTransformCache);
    }
    void RenderBone(SHORT pane) noexcept
    {
        ComPtr<IVornRender2D> drawing;
        if (!hovered_ || !view_ || FAILED(view_->QueryInterface(IID_PPV_ARGS(drawing.put()))))
            return;
        ULONG color = 0;
        BestEffort(view_->get_ToolColor(&color));
        tagMatrix transform = CMat4();
        BestEffort(view_->GetBoneTransform(hovered_, &transform));
        // The matrices are row-vector ones, so the fourth row, elements 12 to 14, is the bone's
        // position.
        tagVertex3d at{transform.m[12], transform.m[13], transform.m[14]};
        tagVertexScreen screen{};
        BestEffort(view_->WorldToScreen(pane, &at, 1, &screen));
        float boneSize = 0;
        BestEffort(view_->get_BoneSize(&boneSize));
        drawing->SetColor(color);
        // Twice the bone size plus 4, rounded to the nearest pixel by the extra 0.5: a size of 3.3
        // gives 11.1, so 11.
        const LONG d = LONG(2 * boneSize + 4.5f);
        drawing->DrawEllipse(LONG(screen.x) - d / 2, LONG(screen.y) - d / 2, d, d, 32);
    }

    const InfoKind kind_;
    CInfoPopup popup_;
    ComPtr<IEditCharacter> host_;
    ComPtr<ICharacterView> view_;
    ComPtr<IMesh> highlight_;
    // 0 marks an unused entry; just the bone tool fills the second.
    ULONG cookies_[2] = {};
    float tolerance_ = 10.0f;
    VARIANT_BOOL backFaces_ = VARIANT_FALSE;
    // The vertex or face last read out, -1 for none.
    LONG shown_ = -1;
    // The bone last read out, 0 for none; events clear it, unlike hovered_, which the ring
    // follows.
    BYTE shownBone_ = 0;
    BYTE hovered_ = 0;
    bool dialogOpen_ = false;
};

template <class Dual>
HRESULT Make(InfoKind kind, IVisualPlugin** tool) noexcept
{
    ComPtr<CInfoTool<Dual>> made;
    // Attach takes over the first reference. QueryInterface adds the caller's, and made drops its
    // own on return, so a failed query also destroys the tool.
    made.Attach(new (std::nothrow) CInfoTool<Dual>(kind));
    if (!made)
        return E_OUTOFMEMORY;
    return made->QueryInterface(__uuidof(IVisualPlugin), reinterpret_cast<void**>(tool));
}

} // namespace

HRESULT CreateInfoTool(InfoKind kind, IVisualPlugin** tool) noexcept
{
    if (!tool)
        return E_POINTER;
    *tool = nullptr;
    switch (kind) {
    case InfoKind::Vertex:
        return Make<IVertexInfo>(kind, tool);
    case InfoKind::Face:
        return Make<IFaceInfo>(kind, tool);
    case InfoKind::Bone:
        return Make<IBoneInfo>(kind, tool);
    }
    // Reached by a value outside the enumeration; the caller's pointer is already null by then.
    return E_INVALIDARG;
}

void LoadToolIcons(HINSTANCE instance) noexcept
{
    // LoadIconW returns shared icons, so nothing has to destroy them.
    for (int i = 0; i < 3; ++i)
        g_icons[i] = LoadIconW(instance, MAKEINTRESOURCEW(kIconIds[i]));
}

} // namespace kinovane::vorninfo
