/*
 * Carries out fifteen selection tools, three families by five shapes, in one class template. A
 * press fixes the mode from the modifier keys; the gesture then opens an undo group on the host's
 * selected mesh, asks the view's hit test for items, and changes flag bits in the locked records
 * through ApplyMode. Point tools finish on the press, box and lasso tools select on release, and
 * free hand tools paint as the pointer moves. A generic tool forwards its gesture to an inner
 * tool, and a box tool keeps a point tool for plain clicks. Startup must come before any gesture,
 * since it supplies the host and view.
 */
#include "SelectTools.h"

#include "ToolHelpers.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "com/TypeInfo.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kinovane::selecttools {

namespace {

// The flags bits of a vertex or face record that the tools read and change.
constexpr USHORT kSelectedBit = 1;
// ApplyMode never selects a record with this bit set, though it can still clear its selection.
constexpr USHORT kHiddenBit = 2;

// Family and Shape values index the tables below directly, so the rows and columns must stay in
// the order of those enums.
constexpr int kFamilies = 3;
constexpr int kShapes = 5;

// Icons and category names by family.
constexpr UINT kIconIds[kFamilies] = {203, 202, 204};
constexpr UINT kCategoryNames[kFamilies] = {101, 102, 103};
// Null until LoadToolIcons has run; all tools of a family share one icon.
HICON g_icons[kFamilies] = {};

// The columns run point, box, free hand, lasso, generic; SelectionType uses the same numbers, so 1
// is a box and 2 a free hand.
constexpr const wchar_t* kNames[kFamilies][kShapes] = {
    {L"Point Vertex Selection", L"Box Vertex Selection", L"Free Hand Vertex Selection", L"Lasso Vertex Selection",
     L"Select Vertex"},
    {L"Point Face Selection", L"Box Face Selection", L"Free Hand Face Selection", L"Lasso Face Selection",
     L"Select Face"},
    {L"Point Group Selection", L"Box Group Selection", L"Free Hand Group Selection", L"Lasso Group Selection",
     L"Select Group"},
};
// The undo groups' names; a generic tool's steps carry its inner tool's.
constexpr const wchar_t* kUndoNames[kFamilies][kShapes] = {
    {L"Point Select Vertices", L"Box Select Vertices", L"Free Hand Select Vertices", L"Lasso Select Vertices", L""},
    {L"Point Select Faces", L"Box Select Faces", L"Free Hand Select Faces", L"Lasso Select Faces", L""},
    {L"Point Select Groups", L"Box Select Groups", L"Free Hand Select Groups", L"Lasso Select Groups", L""},
};
// One text for each family, whatever the shape of the tool.
constexpr const wchar_t* kDescs[kFamilies] = {
    L"Click vertices in the character view to select them.",
    L"Click faces in the character view to select them.",
    L"Click faces in the character view to select the groups to which they belong.",
};

// What a gesture records: the selected bits of every vertex and face.
constexpr USHORT kUndoVertexFlags = 4;
constexpr USHORT kUndoFaceFlags = 16;
constexpr ULONG kUndoMeshFlags = 5;
// A box click: no movement in either axis beyond this.
constexpr float kClickSlack = 0.00001f;
// The reach handed to the point tool behind a vertex box tool, in place of that tool's own
// setting.
constexpr float kBoxClickTolerance = 10;
constexpr ULONG kShowVertices = 2;
constexpr SHORT kPointModeNone = 0;
constexpr SHORT kPointModeRectangle = 2;

// A generic tool has this one drop-down; EnumList supplies its choices.
constexpr ToolDataType kGenericTypes[] = {{L"SelectionType", kDropDownType}};

struct ModifierKeys {
    bool ctrl = false, shift = false, alt = false;
};

// The modifier keys at the press: each down in the state the press message
// came with, or down now. The first is right however late the program gets
// to the press; the second also holds for a caller outside any message. All
// three message states are read before the first reading of now: under Wine
// that reading first handles the display's pending events, which may put
// the modifiers back to the display's own state (up, for keys another
// process sent).
ModifierKeys ReadModifierKeys() noexcept
{
    // The order is that of the fields in ModifierKeys, which the return statement fills by
    // position.
    constexpr int kKeys[3] = {VK_CONTROL, VK_SHIFT, VK_MENU};
    // The message states of all keys in one reading (one call to the
    // system, where Wine asks its server once a key).
    BYTE message[256] = {};
    // If the call fails, the message states are left out and the present state of the keys decides
    // alone.
    const bool read = GetKeyboardState(message) != FALSE;
    bool down[3] = {};
    for (int i = 0; i < 3; ++i)
        down[i] = read && (message[kKeys[i]] & 0x80) != 0;
    // The two calls mark a key that is down differently: the high bit of a byte, 0x80, above, and
    // the high bit of a 16-bit value, 0x8000, here.
    for (int i = 0; i < 3; ++i)
        down[i] = down[i] || (GetAsyncKeyState(kKeys[i]) & 0x8000) != 0;
    return {down[0], down[1], down[2]};
}

// Also carries the VARIANT_BOOL settings: these are 16-bit values too, so VARIANT_TRUE travels as
// -1 in a VT_I2.
VARIANT ShortValue(SHORT value) noexcept
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I2;
    V_I2(&v) = value;
    return v;
}

// A setting handed on to an inner tool by name; a name the tool lacks is skipped.
void HandOn(IVisualPlugin* inner, const wchar_t* name, const VARIANT& value) noexcept
{
    // A null inner tool is passed over, so the setters can call this whether or not an inner tool
    // exists.
    ComPtr<IDispatch> dispatch;
    if (inner && SUCCEEDED(inner->QueryInterface(IID_PPV_ARGS(dispatch.put()))))
        BestEffort(PutPropertyByDispatch(dispatch.Get(), name, value));
}

// One gesture's undo group, mesh undo unit and clearing of a replaced selection.
struct Gesture {
    // Two interfaces of the same selected mesh: this one changes and reports the selection, the
    // other opens and closes the undo group.
    ComPtr<IMesh> mesh;
    ComPtr<IUserObject> object;
    // Handed to EndUndoGroup at the end, and decides whether Close answers S_OK or E_FAIL.
    bool changed = false;
};

// Every tool is an instance of this class. Dual only supplies the automation interface; family_
// decides which records change and shape_ how the gesture runs.
template <class Dual>
class CSelectTool final : public tools::CTool<Dual> {
public:
    CSelectTool(Family family, Shape shape) noexcept
        : family_(family), shape_(shape), categories_{{1, kCategoryNames[int(family)], true, {}}}
    {
    }
    // Closes a stroke that was never released, so its undo group does not stay open after the tool
    // is gone.
    ~CSelectTool() override { EndFreeHand(); }

    // ---- properties (each class's interface has the ones of its family and shape) ----
    STDMETHODIMP get_BackFaces(VARIANT_BOOL* value) noexcept { return ValueOut(backFaces_, value); }
    // Each setter stores the value for the next inner tool to be built and passes it on to the one
    // in use, so a change takes effect at once.
    STDMETHODIMP put_BackFaces(VARIANT_BOOL value) noexcept
    {
        backFaces_ = value;
        HandOn(inner_.Get(), L"BackFaces", ShortValue(value));
        return S_OK;
    }
    STDMETHODIMP get_Tolerance(float* value) noexcept { return ValueOut(tolerance_, value); }
    STDMETHODIMP put_Tolerance(float value) noexcept
    {
        tolerance_ = value;
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_R4;
        V_R4(&v) = value;
        HandOn(inner_.Get(), L"Tolerance", v);
        return S_OK;
    }
    STDMETHODIMP get_SelectVertices(VARIANT_BOOL* value) noexcept { return ValueOut(selectVertices_, value); }
    STDMETHODIMP put_SelectVertices(VARIANT_BOOL value) noexcept
    {
        selectVertices_ = value;
        HandOn(inner_.Get(), L"SelectVertices", ShortValue(value));
        return S_OK;
    }
    STDMETHODIMP get_SelectObject(VARIANT_BOOL* value) noexcept { return ValueOut(selectObject_, value); }
    STDMETHODIMP put_SelectObject(VARIANT_BOOL value) noexcept
    {
        selectObject_ = value;
        HandOn(inner_.Get(), L"SelectObject", ShortValue(value));
        return S_OK;
    }
    STDMETHODIMP get_SelectionType(short* value) noexcept { return ValueOut(selectionType_, value); }
    STDMETHODIMP put_SelectionType(short value) noexcept
    {
        // The tool's wrapper hands its settings on again while a gesture runs:
        // a new inner tool for the same type would drop the gesture's start.
        if (value == selectionType_ && inner_)
            return S_OK;
        // Any number is stored, but only 0 to 3 gives an inner tool. After any other value the
        // generic tool's gestures answer E_FAIL.
        selectionType_ = value;
        BuildInner();
        return S_OK;
    }

    // ---- IVisualPlugin ----
    STDMETHODIMP get_Version(BSTR* value) noexcept override { return NullText(value); }
    STDMETHODIMP get_Category(BSTR* value) noexcept override { return NullText(value); }
    STDMETHODIMP get_Key(ULONG* value) noexcept override { return tools::ZeroNotImplemented(value); }
    STDMETHODIMP put_Key(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_flags(ULONG* value) noexcept override { return tools::ZeroNotImplemented(value); }
    STDMETHODIMP SetActive(LONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnMouseMove(SHORT, SHORT, float, float) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP OnSetCursor(SHORT, SHORT, float, float, LONG*) noexcept override { return E_NOTIMPL; }

    STDMETHODIMP Startup(IEditCharacter* host, ICharacterView* view) noexcept override
    {
        host_ = ComPtr<IEditCharacter>(host);
        view_ = ComPtr<ICharacterView>(view);
        // The host and view must be stored by now, because both builders pass them on to the inner
        // tool's Startup.
        if (shape_ == Shape::Generic)
            BuildInner();
        else if (shape_ == Shape::Box)
            BuildPointTool();
        return S_OK;
    }
    STDMETHODIMP Shutdown() noexcept override
    {
        // A stroke still open is closed first, so its undo group ends and its change is reported
        // before the tool lets go of the host.
        EndFreeHand();
        // Startup builds a new point tool, so the present one is shut down and dropped here.
        if (shape_ == Shape::Box && inner_) {
            inner_->Shutdown();
            inner_ = nullptr;
        }
        host_ = nullptr;
        view_ = nullptr;
        return S_OK;
    }

    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override
    {
        switch (shape_) {
        case Shape::Generic:
            return inner_ ? inner_->SetStartPoint(button, pane, view, x, y) : E_FAIL;
        // A point tool does its whole work on the press; its move and release calls answer E_FAIL.
        case Shape::Point:
            return PointSelect(pane, x, y);
        case Shape::Box:
            // The mode is read once and kept until release, so letting go of Ctrl in the middle of
            // a drag does not change what the box does.
            mode_ = GetModifierMode();
            ShowVertices(pane);
            start_ = current_ = {x, y};
            dragging_ = true;
            // The view draws the rectangle while this mode is set; EndBox sets it back both for a
            // click and for a drag.
            if (view_)
                view_->SetPointMode(pane, kPointModeRectangle);
            return S_OK;
        case Shape::FreeHand:
            return StartFreeHand(pane, x, y);
        case Shape::Lasso:
            mode_ = GetModifierMode();
            ShowVertices(pane);
            start_ = current_ = {x, y};
            // Points from a lasso that was never released would otherwise become part of this
            // outline.
            outline_.clear();
            AppendToOutline(x, y);
            dragging_ = true;
            return S_OK;
        }
        return E_FAIL;
    }
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override
    {
        switch (shape_) {
        case Shape::Generic:
            return inner_ ? inner_->SetCurPoint(button, pane, view, x, y) : E_FAIL;
        case Shape::Point:
            return E_FAIL;
        case Shape::Box:
            // Only the moving corner is noted; the hit test waits for the release.
            current_ = {x, y};
            return S_OK;
        case Shape::FreeHand:
            return PaintFreeHand(pane, x, y);
        case Shape::Lasso:
            current_ = {x, y};
            // Every move adds a point, even one equal to the last, so the outline grows with the
            // number of move calls.
            AppendToOutline(x, y);
            return S_OK;
        }
        return E_FAIL;
    }
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override
    {
        switch (shape_) {
        case Shape::Generic:
            return inner_ ? inner_->SetLastPoint(button, pane, view) : E_FAIL;
        case Shape::Point:
            return E_FAIL;
        case Shape::Box:
            // Both the box and the lasso change the selection only now, in one undo group.
            return EndBox(button, pane, view);
        case Shape::FreeHand:
            EndFreeHand();
            return S_OK;
        case Shape::Lasso:
            return EndLasso(pane);
        }
        return E_FAIL;
    }
    STDMETHODIMP Render(SHORT, SHORT) noexcept override
    {
        // The view draws the box's rectangle itself; the lasso's outline is
        // known to the tool alone and is not drawn.
        return shape_ == Shape::Box || shape_ == Shape::Lasso ? S_OK : E_NOTIMPL;
    }

protected:
    const wchar_t* Name() const noexcept override { return kNames[int(family_)][int(shape_)]; }
    const wchar_t* Desc() const noexcept override { return kDescs[int(family_)]; }
    HICON Icon() const noexcept override { return g_icons[int(family_)]; }
    std::span<const ToolCategory> Categories() const noexcept override { return categories_; }
    std::span<const ToolDataType> DataTypes() const noexcept override
    {
        if (shape_ == Shape::Generic)
            return kGenericTypes;
        return {};
    }
    bool EnumList(DISPID id, std::vector<ToolChoice>& list) override
    {
        // The list belongs to one dispatch id, which is 4 in the Groups family and 3 in the other
        // two.
        if (shape_ != Shape::Generic || id != (family_ == Family::Groups ? 4 : 3))
            return false;
        // The values are Shape numbers. The list offers box and free hand, while put_SelectionType
        // also accepts 0 for point and 3 for lasso.
        list = {{L"Box", 1, VT_I2}, {L"Free Hand", 2, VT_I2}};
        return true;
    }

private:
    // Clears the caller's pointer before refusing, so a caller that ignores the result does not go
    // on to use or free a stray string.
    static HRESULT NullText(BSTR* value) noexcept
    {
        if (value)
            *value = nullptr;
        return E_NOTIMPL;
    }
    const wchar_t* UndoName() const noexcept { return kUndoNames[int(family_)][int(shape_)]; }
    ULONG HitFlags() const noexcept { return backFaces_ ? htBackfaces : 0; }
    ComPtr<IVornHitTest> HitTester() noexcept { return HitTestOf(view_.Get()); }
    // Vertex tools turn on the display of vertices in the pane, so the user can see what there is
    // to pick; the other families leave the pane as it is.
    void ShowVertices(SHORT pane) noexcept
    {
        if (family_ == Family::Vertices && view_)
            view_->SetDisplayFlags(pane, kShowVertices, kShowVertices);
    }
    // Copies the present mode and settings into the selector before handing it out. Code that uses
    // groups_ directly works with the values of the last call to this, so each gesture must come
    // through here first.
    CGroupSelector& Groups() noexcept
    {
        groups_.mode = mode_;
        groups_.selectVertices = selectVertices_ != 0;
        groups_.selectObject = selectObject_ != 0;
        return groups_;
    }

    // ---- inner tools ----

    void BuildInner() noexcept
    {
        // The old tool is shut down before its replacement is made; if that then fails, inner_
        // stays null and no outdated tool remains in use.
        if (inner_) {
            inner_->Shutdown();
            inner_ = nullptr;
        }
        // The range ends at 3 because 4 is the generic shape, and a generic tool must not hold
        // another generic tool.
        if (selectionType_ < 0 || selectionType_ > 3)
            return;
        if (FAILED(CreateSelectTool(family_, Shape(selectionType_), inner_.put())) || !inner_)
            return;
        // A new tool starts with its own defaults, so every setting its family has is handed over
        // again after Startup: Tolerance for vertices, SelectVertices for faces and groups, and
        // SelectObject for groups alone.
        inner_->Startup(host_.Get(), view_.Get());
        HandOn(inner_.Get(), L"BackFaces", ShortValue(backFaces_));
        if (family_ == Family::Vertices) {
            VARIANT tolerance;
            VariantInit(&tolerance);
            V_VT(&tolerance) = VT_R4;
            V_R4(&tolerance) = tolerance_;
            HandOn(inner_.Get(), L"Tolerance", tolerance);
        } else {
            HandOn(inner_.Get(), L"SelectVertices", ShortValue(selectVertices_));
        }
        if (family_ == Family::Groups)
            HandOn(inner_.Get(), L"SelectObject", ShortValue(selectObject_));
    }
    // A box tool's click is its family's point tool, with a fixed vertex reach.
    void BuildPointTool() noexcept
    {
        if (inner_) {
            inner_->Shutdown();
            inner_ = nullptr;
        }
        if (FAILED(CreateSelectTool(family_, Shape::Point, inner_.put())) || !inner_)
            return;
        // The settings are copied here for the same reason as in BuildInner, except that a vertex
        // tool gets the fixed reach.
        inner_->Startup(host_.Get(), view_.Get());
        HandOn(inner_.Get(), L"BackFaces", ShortValue(backFaces_));
        if (family_ == Family::Vertices) {
            VARIANT reach;
            VariantInit(&reach);
            V_VT(&reach) = VT_I4;
            // Sent as a whole number although put_Tolerance takes a float, so this relies on the
            // dispatch call to convert it.
            V_I4(&reach) = LONG(kBoxClickTolerance);
            HandOn(inner_.Get(), L"Tolerance", reach);
        } else {
            HandOn(inner_.Get(), L"SelectVertices", ShortValue(selectVertices_));
        }
        if (family_ == Family::Groups)
            HandOn(inner_.Get(), L"SelectObject", ShortValue(selectObject_));
    }

    // ---- the frame of a gesture ----

    bool Open(Gesture& gesture) noexcept
    {
        // On failure no undo group has been opened, so the caller must return without calling
        // Close.
        if (!host_ || FAILED(host_->GetSelMesh(gesture.mesh.put())) || !gesture.mesh ||
            FAILED(gesture.mesh->QueryInterface(IID_PPV_ARGS(gesture.object.put()))))
            return false;
        // The group and the undo unit come before any change, so that the unit records the flags
        // as they were, including those that SelectAll is about to clear.
        gesture.object->BeginUndoGroup(UndoName());
        gesture.mesh->CreateMeshUndoUnitEx(kUndoVertexFlags, kUndoFaceFlags, kUndoMeshFlags, UndoName());
        // Clearing an old selection counts as a change by itself: with three vertices selected, a
        // plain click on empty space clears them and still ends as a changed gesture.
        if (mode_ == selReplace) {
            LONG vertices = 0, faces = 0;
            gesture.mesh->GetSelVertexCount(&vertices);
            gesture.mesh->GetSelFaceCount(&faces);
            if (vertices > 0 || faces > 0) {
                gesture.mesh->SelectAll(0, 0);
                gesture.changed = true;
            }
        }
        return true;
    }
    HRESULT Close(Gesture& gesture) noexcept
    {
        // E_FAIL here means only that the gesture changed nothing; the undo group is closed in
        // either case.
        gesture.object->EndUndoGroup(gesture.changed ? TRUE : FALSE);
        return gesture.changed ? S_OK : E_FAIL;
    }

    void ApplyToFace(const CMeshLock& lock, LONG face) const noexcept
    {
        tagVornTriangle& record = lock.faces[face];
        ApplyMode(record.flags, mode_);
        if (!selectVertices_)
            return;
        // A corner index is checked against the vertex count before it is used to write into the
        // records.
        for (USHORT v : record.index)
            if (v < lock.vertexCount)
                ApplyMode(lock.vertices[v].flags, mode_);
    }
    // One item reported by a hit test; false for an index the mesh does not
    // have (a view reporting stale indices must not write past the records).
    bool ApplyToItem(const CMeshLock& lock, LONG index) noexcept
    {
        // The unsigned comparison covers both ends in one test: -1, the value left by a miss,
        // becomes 4294967295 and is refused like any index past the end.
        if (family_ == Family::Vertices) {
            if (ULONG(index) >= ULONG(lock.vertexCount))
                return false;
            ApplyMode(lock.vertices[index].flags, mode_);
            return true;
        }
        if (ULONG(index) >= ULONG(lock.faceCount))
            return false;
        // A face is changed at once, but a group is only noted. SelectEnclosed applies the noted
        // groups at the end, so a group hit through ten of its faces is toggled once and not ten
        // times.
        if (family_ == Family::Faces)
            ApplyToFace(lock, index);
        else
            Groups().Remember(lock.faces[index].groupID);
        return true;
    }

    HRESULT PointSelect(SHORT pane, float x, float y) noexcept
    {
        // Must come before Open, which reads mode_ to decide whether to clear the old selection.
        mode_ = GetModifierMode();
        ShowVertices(pane);
        Gesture gesture;
        if (!Open(gesture))
            return E_FAIL;
        if (ComPtr<IVornHitTest> hit = HitTester()) {
            // The lock is held across the hit test, so the index can be checked against the same
            // counts and used on the same records.
            CMeshLock lock(gesture.mesh.Get());
            LONG index = -1;
            if (family_ == Family::Vertices) {
                const HRESULT hr = hit->HitTestSingleVertex(pane, x, y, tolerance_, HitFlags(), &index);
                if (SUCCEEDED(hr) && ApplyToItem(lock, index))
                    gesture.changed = true;
                // Unlocked before the event is fired, so that a listener which reads the mesh does
                // not meet it still locked.
                lock.Unlock();
                if (SUCCEEDED(hr))
                    gesture.mesh->FireChangeEvent();
            } else if (family_ == Family::Faces) {
                // The result is not looked at: a miss that leaves index at -1 is refused by
                // ApplyToItem. The change event follows even then, which also reports a selection
                // cleared by Open.
                hit->HitTestSingleFace(pane, x, y, HitFlags(), &index, nullptr, nullptr);
                if (ApplyToItem(lock, index))
                    gesture.changed = true;
                lock.Unlock();
                gesture.mesh->FireChangeEvent();
            } else if (hit->HitTestSingleFace(pane, x, y, HitFlags(), &index, nullptr, nullptr) == S_OK &&
                       ULONG(index) < ULONG(lock.faceCount)) {
                // The group number is copied out now, because it is needed after Unlock, when the
                // records may no longer be read.
                const ULONG group = lock.faces[index].groupID;
                Groups().ApplyGroup(lock, group);
                lock.Unlock();
                groups_.SelectGroupObject(group, host_.Get());
                gesture.mesh->FireChangeEvent();
                gesture.changed = true;
            }
        }
        return Close(gesture);
    }

    // The items of a box or an outline, applied in one gesture.
    template <class HitTest>
    HRESULT SelectEnclosed(HitTest&& test) noexcept
    {
        // The caller supplies the hit test, so box and lasso share the undo group, the reading of
        // items and the notification.
        Gesture gesture;
        if (!Open(gesture))
            return E_FAIL;
        if (ComPtr<IVornHitTest> hit = HitTester()) {
            CMeshLock lock(gesture.mesh.Get());
            ComPtr<IEnumIndex> items;
            if (test(hit.Get(), items.put()) == S_OK && items) {
                // Taken a chunk at a time, in the order the view reports them.
                bool taken = false;
                LONG chunk[256];
                for (;;) {
                    // Reset for each round, so a call that fails without writing it counts as no
                    // items.
                    ULONG fetched = 0;
                    const HRESULT more = items->Next(ULONG(std::size(chunk)), chunk, &fetched);
                    // The limit guards the buffer should the view report more items than were
                    // asked for. ApplyToItem stands before the || on purpose: the other way round,
                    // it would not be called again once one item had been taken.
                    for (ULONG i = 0; i < std::min<ULONG>(fetched, ULONG(std::size(chunk))); ++i)
                        taken = ApplyToItem(lock, chunk[i]) || taken;
                    // The check comes after the items are applied, because the last chunk arrives
                    // with a result other than S_OK: 300 items come as 256 and then 44. The test
                    // for zero ends the loop if a view keeps answering S_OK with nothing.
                    if (more != S_OK || fetched == 0)
                        break;
                }
                // Done while the lock is still held, once every item has been read and the list of
                // groups is complete.
                if (family_ == Family::Groups)
                    groups_.ApplyGroupList(lock);
                lock.Unlock();
                // Several groups may be enclosed, but just one object can be shown as selected; it
                // is that of the first group reported.
                if (family_ == Family::Groups && !groups_.groups.empty())
                    groups_.SelectGroupObject(groups_.groups.front(), host_.Get());
                // One event for the whole gesture, however many items it changed.
                if (taken) {
                    gesture.mesh->FireChangeEvent();
                    gesture.changed = true;
                }
            }
        }
        // Emptied even when nothing was hit, so no group is carried over into the next gesture.
        groups_.groups.clear();
        return Close(gesture);
    }

    HRESULT EndBox(LONG button, SHORT pane, SHORT view) noexcept
    {
        dragging_ = false;
        // With so small a slack, a click means the pointer was released where it was pressed; a
        // drag along one axis alone still counts as a box.
        if (std::fabs(current_.x - start_.x) < kClickSlack && std::fabs(current_.y - start_.y) < kClickSlack) {
            if (view_)
                view_->SetPointMode(pane, kPointModeNone);
            // The point tool's press does the whole selection in its own undo group. It also reads
            // the modifier keys itself, so a click goes by the keys as they are at release.
            return inner_ ? inner_->SetStartPoint(button, pane, view, current_.x, current_.y) : E_FAIL;
        }
        // Width and height keep their sign: a drag from (50, 80) to (20, 100) gives x 50, y 80,
        // width -30 and height 20, and the hit test receives them like that.
        const float x = start_.x, y = start_.y, width = current_.x - start_.x, height = current_.y - start_.y;
        const ULONG flags = HitFlags();
        const bool vertices = family_ == Family::Vertices;
        const HRESULT result = SelectEnclosed([&](IVornHitTest* hit, IEnumIndex** items) {
            return vertices ? hit->HitTestVertexBox(pane, x, y, width, height, flags, items)
                            : hit->HitTestFaceBox(pane, x, y, width, height, flags, items);
        });
        // The result is held back until the rectangle has been switched off, so the pane returns
        // to normal even when the selection failed.
        if (view_)
            view_->SetPointMode(pane, kPointModeNone);
        return result;
    }

    void AppendToOutline(float x, float y) noexcept
    {
        // The function is noexcept, so an exception that got out of it would end the program.
        try {
            outline_.push_back({x, y});
        } catch (const std::bad_alloc&) {
            // The outline collected so far stays; the point is lost.
        }
    }
    HRESULT EndLasso(SHORT pane) noexcept
    {
        dragging_ = false;
        const ULONG flags = HitFlags();
        const bool vertices = family_ == Family::Vertices;
        const HRESULT result = SelectEnclosed([&](IVornHitTest* hit, IEnumIndex** items) {
            // The points are passed as collected, from the press to the last move; no closing
            // point is added here.
            const LONG count = LONG(outline_.size());
            return vertices ? hit->HitTestVertexPath(pane, outline_.data(), count, flags, items)
                            : hit->HitTestFacePath(pane, outline_.data(), count, flags, items);
        });
        // Clearing alone keeps the memory, so the buffer of a long outline is given back as well.
        outline_.clear();
        outline_.shrink_to_fit();
        return result;
    }

    // ---- free hand ----

    // The item under the point, or -1.
    LONG ItemAt(IVornHitTest* hit, const CMeshLock& lock, SHORT pane, float x, float y) noexcept
    {
        LONG index = -1;
        HRESULT hr = E_FAIL;
        if (family_ == Family::Vertices)
            hr = hit->HitTestSingleVertex(pane, x, y, tolerance_, HitFlags(), &index);
        else
            hr = hit->HitTestSingleFace(pane, x, y, HitFlags(), &index, nullptr, nullptr);
        // Only S_OK counts as a hit, so another success code with a leftover index is treated as a
        // miss. The range check lets callers use the index on the records without one of their
        // own.
        const LONG count = family_ == Family::Vertices ? lock.vertexCount : lock.faceCount;
        return hr == S_OK && ULONG(index) < ULONG(count) ? index : -1;
    }

    HRESULT StartFreeHand(SHORT pane, float x, float y) noexcept
    {
        // A press may arrive while the last stroke was never released; its undo group has to be
        // closed before a new one opens.
        EndFreeHand();
        // The first item decides the stroke: Shift removes from a selected
        // one and adds to an unselected one, Ctrl toggles, else replace.
        mode_ = 0;
        ComPtr<IVornHitTest> hit = HitTester();
        if (hit && host_) {
            ComPtr<IMesh> mesh;
            if (SUCCEEDED(host_->GetSelMesh(mesh.put())) && mesh) {
                // The lock ends with this block, before the selection is cleared and the undo unit
                // is made below.
                CMeshLock lock(mesh.Get());
                const LONG index = ItemAt(hit.Get(), lock, pane, x, y);
                if (index >= 0) {
                    // Read before SelectAll clears the bits. If Shift is pressed on a face whose
                    // flags are 1, the whole stroke removes, even where it later meets unselected
                    // faces.
                    const USHORT flags =
                        family_ == Family::Vertices ? lock.vertices[index].flags : lock.faces[index].flags;
                    const ModifierKeys keys = ReadModifierKeys();
                    mode_ = keys.ctrl    ? selToggle
                            : keys.shift ? ((flags & kSelectedBit) ? selRemove : selAdd)
                                         : selReplace;
                }
            }
        }
        // 0 stands for no item under the press. The keys alone then decide, and Shift means add.
        if (mode_ == 0)
            mode_ = GetModifierMode();
        ShowVertices(pane);
        start_ = current_ = {x, y};
        // Without a selected mesh the press is still accepted. The stroke is left empty, and the
        // moves that follow do nothing.
        if (!host_ || FAILED(host_->GetSelMesh(stroke_.mesh.put())) || !stroke_.mesh ||
            FAILED(stroke_.mesh->QueryInterface(IID_PPV_ARGS(stroke_.object.put())))) {
            stroke_ = Gesture();
            return S_OK;
        }
        stroke_.object->BeginUndoGroup(UndoName());
        stroke_.mesh->CreateMeshUndoUnitEx(kUndoVertexFlags, kUndoFaceFlags, kUndoMeshFlags, UndoName());
        strokeCount_ = 0;
        if (mode_ == selReplace) {
            LONG vertices = 0, faces = 0;
            stroke_.mesh->GetSelVertexCount(&vertices);
            stroke_.mesh->GetSelFaceCount(&faces);
            // The items cleared count towards the stroke: with 3 vertices and 1 face selected it
            // starts at 4, so a stroke that touches nothing else still ends as a change that can
            // be undone. Negative counts are taken as 0.
            strokeCount_ = ULONG(std::max<LONG>(vertices, 0) + std::max<LONG>(faces, 0));
            stroke_.mesh->SelectAll(0, 0);
        }
        LONG items = 0;
        if (family_ == Family::Vertices)
            stroke_.mesh->GetVertexCount(&items);
        else
            stroke_.mesh->GetFaceCount(&items);
        try {
            // One mark for each vertex or face the mesh has at the press, all unset.
            marks_.assign(std::size_t(std::max<LONG>(items, 0)), 0);
            marking_ = true;
        } catch (const std::bad_alloc&) {
            // Without marks the stroke paints nothing at all, since in toggle mode a vertex would
            // flip again with every move over it.
            marking_ = false;
        }
        // The item under the press is painted at once, so a click without movement also selects.
        return PaintFreeHand(pane, x, y);
    }
    HRESULT PaintFreeHand(SHORT pane, float x, float y) noexcept
    {
        current_ = {x, y};
        if (!marking_ || !stroke_.mesh)
            return S_OK;
        ComPtr<IVornHitTest> hit = HitTester();
        if (!hit)
            return S_OK;
        CMeshLock lock(stroke_.mesh.Get());
        const LONG index = ItemAt(hit.Get(), lock, pane, x, y);
        // A marked item is passed over, so resting the pointer on one vertex changes it once. The
        // size is checked because the marks were laid out at the press, and the mesh may have
        // grown since.
        if (index < 0 || std::size_t(index) >= marks_.size() || marks_[std::size_t(index)])
            return S_OK;
        ULONG group = 0;
        if (family_ == Family::Groups) {
            group = lock.faces[index].groupID;
            Groups().ApplyGroup(lock, group);
        } else {
            // The answer can be ignored, as ItemAt has already checked the index against this
            // lock.
            ApplyToItem(lock, index);
        }
        marks_[std::size_t(index)] = 1;
        ++strokeCount_;
        lock.Unlock();
        if (family_ == Family::Groups)
            groups_.SelectGroupObject(group, host_.Get());
        // The stroke shows its progress by redrawing the view; the mesh's change event waits for
        // EndFreeHand.
        if (view_)
            view_->Redraw(1);
        return S_OK;
    }
    // Closes a stroke still open: its undo group, and one notification.
    void EndFreeHand() noexcept
    {
        // The object is set only while a stroke's undo group is open, so this can be called at any
        // time and does nothing the second time. The press, the release, Shutdown and the
        // destructor all rely on that.
        if (stroke_.object) {
            stroke_.object->EndUndoGroup(strokeCount_ > 0 ? TRUE : FALSE);
            if (strokeCount_ > 0)
                stroke_.mesh->FireChangeEvent();
        }
        // Lets go of the mesh, which also stops later moves from painting.
        stroke_ = Gesture();
        marks_.clear();
        marks_.shrink_to_fit();
        marking_ = false;
        strokeCount_ = 0;
    }

    const Family family_;
    const Shape shape_;
    // A member and not a temporary, because Categories returns a span that points into it.
    ToolCategory categories_[1];
    ComPtr<IEditCharacter> host_;
    ComPtr<ICharacterView> view_;
    // The chosen shape's tool in a generic tool, the click's point tool in a box tool, and null in
    // the others.
    ComPtr<IVisualPlugin> inner_;
    VARIANT_BOOL backFaces_ = VARIANT_FALSE;
    float tolerance_ = 10.0f;
    VARIANT_BOOL selectVertices_ = VARIANT_FALSE;
    VARIANT_BOOL selectObject_ = VARIANT_TRUE;
    // Starts as a box, so a generic tool works from Startup without being set.
    SHORT selectionType_ = 1;
    // Set anew by each press and then left alone until the gesture ends; ApplyMode and Open both
    // depend on it.
    SHORT mode_ = selReplace;
    tagVertex2d start_{0, 0};
    tagVertex2d current_{0, 0};
    bool dragging_ = false;
    // Its list of groups is filled only during a box or lasso gesture; its settings are refreshed
    // by Groups().
    CGroupSelector groups_;
    std::vector<tagVertex2d> outline_;
    // Held in the object because a free hand stroke spans several calls, while the other shapes
    // open and close theirs within one.
    Gesture stroke_;
    std::vector<BYTE> marks_;
    // True only from a press that laid out marks_ until the stroke ends.
    bool marking_ = false;
    // Items cleared at the press plus items painted since; above 0 the undo group ends as changed
    // and the event is fired.
    ULONG strokeCount_ = 0;
};

template <class Dual>
HRESULT Make(Family family, Shape shape, IVisualPlugin** tool) noexcept
{
    ComPtr<CSelectTool<Dual>> made;
    // Attach takes over the new object's first reference. QueryInterface adds the caller's own,
    // and the first is dropped on return, so a failed query also deletes the tool.
    made.Attach(new (std::nothrow) CSelectTool<Dual>(family, shape));
    if (!made)
        return E_OUTOFMEMORY;
    return made->QueryInterface(__uuidof(IVisualPlugin), reinterpret_cast<void**>(tool));
}

} // namespace

// When several keys are down, Ctrl goes before Shift and Shift before Alt, so Ctrl with Shift
// toggles.
SHORT GetModifierMode() noexcept
{
    const ModifierKeys keys = ReadModifierKeys();
    if (keys.ctrl)
        return selToggle;
    if (keys.shift)
        return selAdd;
    if (keys.alt)
        return selRemove;
    return selReplace;
}

void ApplyMode(USHORT& flags, SHORT mode) noexcept
{
    // Removal comes before the test for hidden records, so a hidden item can still lose its
    // selection: flags 3 become 2, while adding to flags 2 leaves them as they are.
    if (mode == selRemove) {
        flags &= USHORT(~kSelectedBit);
        return;
    }
    if (flags & kHiddenBit)
        return;
    // Replace ends up here together with add and only sets the bit; the old selection must already
    // have been cleared by Open or StartFreeHand.
    if (mode == selToggle)
        flags ^= kSelectedBit;
    else
        flags |= kSelectedBit;
}

void CGroupSelector::ApplyGroup(const CMeshLock& lock, ULONG group) const noexcept
{
    // A group has no list of its faces, so every face of the mesh is looked at for each group
    // applied.
    for (LONG f = 0; f < lock.faceCount; ++f) {
        tagVornTriangle& face = lock.faces[f];
        if (face.groupID != group)
            continue;
        ApplyMode(face.flags, mode);
        if (selectVertices)
            for (USHORT v : face.index)
                if (v < lock.vertexCount)
                    ApplyMode(lock.vertices[v].flags, mode);
    }
}

void CGroupSelector::ApplyGroupList(const CMeshLock& lock) const noexcept
{
    // Remember keeps the numbers unique, so each group is changed once, which toggling depends on.
    for (ULONG group : groups)
        ApplyGroup(lock, group);
}

bool CGroupSelector::Remember(ULONG group) noexcept
{
    // A number already in the list counts as remembered, so false can only mean that memory ran
    // out.
    if (std::find(groups.begin(), groups.end(), group) != groups.end())
        return true;
    try {
        groups.push_back(group);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void CGroupSelector::SelectGroupObject(ULONG group, IEditCharacter* host) const noexcept
{
    if (!selectObject || !host)
        return;
    ComPtr<ICharacter> character;
    ComPtr<IUserObject> tree;
    ComPtr<IUserObject> found;
    // The group number of a face serves as the id of an object in the character's tree. If any
    // step fails, found stays null and the group is treated as having no object.
    if (SUCCEEDED(host->GetCharacter(character.put())) && character &&
        SUCCEEDED(character->QueryInterface(IID_PPV_ARGS(tree.put()))))
        BestEffort(tree->GetObjectByID(group, found.put()));
    ComPtr<IUserObject> current;
    BestEffort(host->GetSelection(current.put()));
    if (found) {
        // The host is left alone if the object is already selected, so painting along one group
        // does not set the same selection over and over.
        if (!current || !SameComObject(current.Get(), found.Get()))
            host->SetSelection(found.Get(), 0);
    } else if (current) {
        // A group without an object clears the host's selection, so an unrelated object does not
        // stay selected beside it.
        host->SetSelection(nullptr, 0);
    }
}

HRESULT CreateSelectTool(Family family, Shape shape, IVisualPlugin** tool) noexcept
{
    if (!tool)
        return E_POINTER;
    *tool = nullptr;
    // Each pair of family and shape needs its own interface as the template argument, hence the
    // written-out switches. A value outside either enum falls through to E_INVALIDARG, with the
    // caller's pointer already null.
    switch (family) {
    case Family::Vertices:
        switch (shape) {
        case Shape::Point:
            return Make<IPointSelectVertex>(family, shape, tool);
        case Shape::Box:
            return Make<IBoxSelectVertex>(family, shape, tool);
        case Shape::FreeHand:
            return Make<IFreeHandSelectVertex>(family, shape, tool);
        case Shape::Lasso:
            return Make<ILassoSelectVertex>(family, shape, tool);
        case Shape::Generic:
            return Make<ISelectVertex>(family, shape, tool);
        }
        break;
    case Family::Faces:
        switch (shape) {
        case Shape::Point:
            return Make<IPointSelectFace>(family, shape, tool);
        case Shape::Box:
            return Make<IBoxSelectFace>(family, shape, tool);
        case Shape::FreeHand:
            return Make<IFreeHandSelectFace>(family, shape, tool);
        case Shape::Lasso:
            return Make<ILassoSelectFace>(family, shape, tool);
        case Shape::Generic:
            return Make<ISelectFace>(family, shape, tool);
        }
        break;
    case Family::Groups:
        switch (shape) {
        case Shape::Point:
            return Make<IPointSelectGroup>(family, shape, tool);
        case Shape::Box:
            return Make<IBoxSelectGroup>(family, shape, tool);
        case Shape::FreeHand:
            return Make<IFreeHandSelectGroup>(family, shape, tool);
        case Shape::Lasso:
            return Make<ILassoSelectGroup>(family, shape, tool);
        case Shape::Generic:
            return Make<ISelectGroup>(family, shape, tool);
        }
        break;
    }
    return E_INVALIDARG;
}

// The instance must be the module that holds the icon resources. LoadIconW returns shared icons,
// which must not be destroyed, so there is no matching unload; an icon that is not found stays
// null.
void LoadToolIcons(HINSTANCE instance) noexcept
{
    for (int family = 0; family < kFamilies; ++family)
        g_icons[family] = LoadIconW(instance, MAKEINTRESOURCEW(kIconIds[family]));
}

} // namespace kinovane::selecttools
