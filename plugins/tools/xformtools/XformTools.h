// The transform tools: the values every tool of the plug-in keeps, the
// descriptive entry of each of the 36 tools the plug-in hands out, and the
// vertex tools (Move, Rotate and Scale Mesh) that drag the selected vertices
// of the selected mesh. Each dual interface of the type library exposes its
// own subset of the kept values.
#pragma once

#include "GlobalMethods.h"
#include "ToolPlugin.h"
#include "XformMath.h"
#include "XformTools_h.h"
#include "com/BestEffort.h"

#include <cmath>
#include <new>
#include <span>
#include <vector>

namespace kinovane::xformtools {

// Which drop-down list the tool's Origin offers: none, the four centres with
// the primary bone, or the three without it.
enum class OriginList { None, WithBone, Plain };

// What a tool of the table answers before it is used.
struct ToolInfo {
    const wchar_t* name;
    const wchar_t* desc;
    const wchar_t* category; // null: a widget, whose category, flags and key are not implemented
    char key;                // the default key's character; 0 for none
    int icon;                // icon resource
    std::span<const ToolCategory> categories;
    std::span<const ToolDataType> types;
    OriginList origins;
    bool applyTo;                              // the mesh-key tools' frame choice
    bool coordSpace;                           // Move Object's coordinate space
    bool normalSelection;                      // the normal tools' corner choice
    bool objectTool;                           // flags not implemented
    SHORT mode;                                // whole-character tools: 3 mesh and skeleton, 1 mesh, 2 skeleton
    bool allVertices = false;                  // mesh-key tools: every vertex, not only the selected ones
    const struct WidgetSpec* widget = nullptr; // widgets: the tools they gather
};

inline constexpr wchar_t kAngleType[] = L"Angle";
inline constexpr wchar_t kSelectVertexHint[] = L"Please select at least one vertex.";

// The mesh flags a vertex tool clones, compares, records and notifies with.
inline constexpr ULONG kVertexToolFlags = 23;
// The normal tools': the faces compared and notified, no vertex normals rebuilt.
inline constexpr ULONG kNormalToolFlags = 13;
// Added to the flags of Drag by the numeric Scale Normals: lengths set, not scaled.
inline constexpr ULONG kSetLength = 0x10000;

// The angles of a rotation drag from the start point to x in the pane:
// by the view, snapped by the grid preferences, negated in a mirrored view.
DragAngles MapDragAngles(CVisualPluginBase& tool, ICharacterView* view, SHORT pane, SHORT viewCode, float dx,
                         const bool locks[3]) noexcept;

// The pivot marker of the rotate and scale tools: a small circle in the
// view's tool colour around where the pivot shows in the pane.
void DrawPivotMarker(ICharacterView* view, SHORT pane, const tagVertex3d& pivot) noexcept;

// Asks, while the view shows the other kind of animation, whether to show
// the wanted kind (0 skeletal, 1 vertex), and switches on Yes.
void OfferAnimationType(IEditCharacter2* host, LONG wanted, const wchar_t* caption) noexcept;

// The values of a tool's properties; a class's dual interface shows its part.
struct ToolValues {
    float move[3] = {0, 0, 0};
    float angle[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    float user[3] = {0, 0, 0};
    VARIANT_BOOL lock[3] = {VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE};
    float granularity = 0;
    SHORT origin = 1;
    VARIANT_BOOL uniform = VARIANT_TRUE;
    VARIANT_BOOL affectChildren = VARIANT_FALSE;
    VARIANT_BOOL correctAnimations = VARIANT_FALSE;
    SHORT normalSelection = 0;
    float magnitude = 1;
    SHORT coordSpace = 0;
    LONG applyTo = 0;
    bool Locked(int axis) const noexcept { return lock[axis] != VARIANT_FALSE; }
};

// The accessors below carry no override: each dual interface declares only
// some of them, and those it declares they implement.
#define KINOVANE_XFORM_FLOAT(Name, field)                                                                              \
    STDMETHODIMP get_##Name(float* pVal) noexcept                                                                      \
    {                                                                                                                  \
        return ValueOut(field, pVal);                                                                                  \
    }                                                                                                                  \
    STDMETHODIMP put_##Name(float newVal) noexcept                                                                     \
    {                                                                                                                  \
        field = newVal;                                                                                                \
        return S_OK;                                                                                                   \
    }
// A value that cannot be negative: a negative one is stored as 0.
#define KINOVANE_XFORM_AMOUNT(Name, field)                                                                             \
    STDMETHODIMP get_##Name(float* pVal) noexcept                                                                      \
    {                                                                                                                  \
        return ValueOut(field, pVal);                                                                                  \
    }                                                                                                                  \
    STDMETHODIMP put_##Name(float newVal) noexcept                                                                     \
    {                                                                                                                  \
        field = newVal < 0 ? 0.0f : newVal;                                                                            \
        return S_OK;                                                                                                   \
    }
#define KINOVANE_XFORM_BOOL(Name, field)                                                                               \
    STDMETHODIMP get_##Name(VARIANT_BOOL* pVal) noexcept                                                               \
    {                                                                                                                  \
        return ValueOut(field, pVal);                                                                                  \
    }                                                                                                                  \
    STDMETHODIMP put_##Name(VARIANT_BOOL newVal) noexcept                                                              \
    {                                                                                                                  \
        field = newVal ? VARIANT_TRUE : VARIANT_FALSE;                                                                 \
        return S_OK;                                                                                                   \
    }
// The action property: reads FALSE, and any put applies the entered values.
#define KINOVANE_XFORM_ACTION(Name)                                                                                    \
    STDMETHODIMP get_##Name(VARIANT_BOOL* pVal) noexcept                                                               \
    {                                                                                                                  \
        return ValueOut(VARIANT_BOOL(VARIANT_FALSE), pVal);                                                            \
    }                                                                                                                  \
    STDMETHODIMP put_##Name(VARIANT_BOOL) noexcept                                                                     \
    {                                                                                                                  \
        return this->Apply(LONG(FinalFlags()));                                                                        \
    }

template <class Dual>
class CXformTool : public tools::CTool<Dual, IToolApply, IToolControl> {
    using Base = tools::CTool<Dual, IToolApply, IToolControl>;

public:
    explicit CXformTool(const ToolInfo& info) noexcept : info_(info)
    {
        icon_ =
            static_cast<HICON>(LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(info.icon), IMAGE_ICON, 0, 0, LR_SHARED));
        if (info.key)
            this->key_ = ULONG(VkKeyScanA(info.key) & 0xFF);
        if (info.category)
            this->category_ = info.category;
    }

    KINOVANE_XFORM_FLOAT(MoveX, values_.move[0])
    KINOVANE_XFORM_FLOAT(MoveY, values_.move[1])
    KINOVANE_XFORM_FLOAT(MoveZ, values_.move[2])
    KINOVANE_XFORM_FLOAT(AngleX, values_.angle[0])
    KINOVANE_XFORM_FLOAT(AngleY, values_.angle[1])
    KINOVANE_XFORM_FLOAT(AngleZ, values_.angle[2])
    KINOVANE_XFORM_AMOUNT(ScaleX, values_.scale[0])
    KINOVANE_XFORM_AMOUNT(ScaleY, values_.scale[1])
    KINOVANE_XFORM_AMOUNT(ScaleZ, values_.scale[2])
    KINOVANE_XFORM_FLOAT(X, values_.user[0])
    KINOVANE_XFORM_FLOAT(Y, values_.user[1])
    KINOVANE_XFORM_FLOAT(Z, values_.user[2])
    KINOVANE_XFORM_BOOL(LockX, values_.lock[0])
    KINOVANE_XFORM_BOOL(LockY, values_.lock[1])
    KINOVANE_XFORM_BOOL(LockZ, values_.lock[2])
    KINOVANE_XFORM_AMOUNT(Granularity, values_.granularity)
    KINOVANE_XFORM_BOOL(Uniform, values_.uniform)
    KINOVANE_XFORM_BOOL(AffectChildren, values_.affectChildren)
    KINOVANE_XFORM_BOOL(CorrectAnimations, values_.correctAnimations)
    KINOVANE_XFORM_FLOAT(Magnitude, values_.magnitude)
    KINOVANE_XFORM_ACTION(Move)
    KINOVANE_XFORM_ACTION(Rotate)
    KINOVANE_XFORM_ACTION(Scale)
    KINOVANE_XFORM_ACTION(SetMagnitude)
    STDMETHODIMP get_Origin(short* pVal) noexcept { return ValueOut(values_.origin, pVal); }
    STDMETHODIMP put_Origin(short newVal) noexcept
    {
        values_.origin = newVal;
        if (this->viewer_)
            BestEffort(this->viewer_->Redraw(1));
        return S_OK;
    }
    STDMETHODIMP get_NormalSelection(short* pVal) noexcept { return ValueOut(values_.normalSelection, pVal); }
    STDMETHODIMP put_NormalSelection(short newVal) noexcept
    {
        values_.normalSelection = newVal;
        if (this->viewer_)
            BestEffort(this->viewer_->Redraw(0));
        return S_OK;
    }
    STDMETHODIMP get_CoordSpace(short* pVal) noexcept { return ValueOut(values_.coordSpace, pVal); }
    STDMETHODIMP put_CoordSpace(short newVal) noexcept
    {
        values_.coordSpace = newVal;
        return S_OK;
    }

    // ---- IVisualPlugin: what widgets and object tools do not implement ----
    STDMETHODIMP get_Category(BSTR* pVal) noexcept override
    {
        if (info_.category)
            return Base::get_Category(pVal);
        if (pVal)
            *pVal = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP get_flags(ULONG* pVal) noexcept override
    {
        if (!info_.category || info_.objectTool)
            return tools::ZeroNotImplemented(pVal);
        return Base::get_flags(pVal);
    }
    STDMETHODIMP get_Key(ULONG* pVal) noexcept override
    {
        if (!info_.category)
            return tools::ZeroNotImplemented(pVal);
        return Base::get_Key(pVal);
    }
    STDMETHODIMP put_Key(ULONG newVal) noexcept override
    {
        if (!info_.category)
            return E_NOTIMPL;
        return Base::put_Key(newVal);
    }
    STDMETHODIMP GetDataType(BSTR property, BSTR* type) noexcept override
    {
        // A widget names no editor and leaves the answer as it was.
        if (!info_.category)
            return S_OK;
        return Base::GetDataType(property, type);
    }

    // ---- IToolApply: the tools that later work fills change nothing ----
    STDMETHODIMP Apply(LONG) noexcept override { return S_OK; }

    // ---- IToolControl: how a combined tool or a widget drives this tool ----
    STDMETHODIMP FixPivot() noexcept override
    {
        pivotGiven_ = true;
        return S_OK;
    }
    STDMETHODIMP ReleasePivot() noexcept override
    {
        pivotGiven_ = false;
        return S_OK;
    }
    STDMETHODIMP GetScalar(float* value) noexcept override { return ValueOut(values_.granularity, value); }
    STDMETHODIMP PutScalar(float value) noexcept override
    {
        values_.granularity = value < 0 ? 0.0f : value;
        return S_OK;
    }
    // A tool without entered values or a pivot of its own answers S_OK and
    // leaves the triple as it was.
    STDMETHODIMP GetValues(float* x, float* y, float* z) noexcept override
    {
        if (!x || !y || !z)
            return E_POINTER;
        if (const float* v = ControlledValues())
            *x = v[0], *y = v[1], *z = v[2];
        return S_OK;
    }
    STDMETHODIMP PutValues(float x, float y, float z) noexcept override
    {
        if (float* v = ControlledValues())
            v[0] = x, v[1] = y, v[2] = z;
        return S_OK;
    }
    STDMETHODIMP GetPivot(float* x, float* y, float* z) noexcept override
    {
        if (!x || !y || !z)
            return E_POINTER;
        if (const tagVertex3d* p = ControlledPivot())
            *x = p->x, *y = p->y, *z = p->z;
        return S_OK;
    }
    STDMETHODIMP PutPivot(float x, float y, float z) noexcept override
    {
        if (tagVertex3d* p = ControlledPivot())
            *p = {x, y, z};
        return S_OK;
    }
    STDMETHODIMP PutControlFlags(ULONG mask, ULONG value) noexcept override
    {
        control_ = (value & mask) | (control_ & ~mask);
        return S_OK;
    }
    STDMETHODIMP GetControlFlags(ULONG mask, ULONG* value) noexcept override
    {
        if (!value)
            return E_POINTER;
        *value = (control_ | (LastEditChanged() ? kToolChanged : 0)) & mask;
        return S_OK;
    }

    SHORT Mode() const noexcept { return info_.mode; }
    // The kept values, for a combined tool that drives this one.
    ToolValues& Values() noexcept { return values_; }

protected:
    const wchar_t* Name() const noexcept override { return info_.name; }
    const wchar_t* Desc() const noexcept override { return info_.desc; }
    HICON Icon() const noexcept override { return icon_; }
    std::span<const ToolCategory> Categories() const noexcept override { return info_.categories; }
    std::span<const ToolDataType> DataTypes() const noexcept override { return info_.types; }
    bool EnumList(DISPID id, std::vector<ToolChoice>& list) override
    {
        if (id == 4 && info_.origins == OriginList::WithBone) {
            list = {{L"(0,0,0)", 0, VT_I2},
                    {L"Center Of Mass", 1, VT_I2},
                    {L"Primary Bone Selection", 3, VT_I2},
                    {L"User Point", 2, VT_I2}};
            return true;
        }
        if (id == 4 && info_.origins == OriginList::Plain) {
            list = {{L"(0,0,0)", 0, VT_I2}, {L"Center Of Mass", 1, VT_I2}, {L"User Point", 2, VT_I2}};
            return true;
        }
        if (id == 50 && info_.applyTo) {
            list = {{L"Current Frame", 0, VT_I4}, {L"All Frames", 3, VT_I4}};
            return true;
        }
        if (id == 7 && info_.coordSpace) {
            list = {{L"Local Space", 0, VT_I2}, {L"World Space", 1, VT_I2}};
            return true;
        }
        if (id == 1000 && info_.normalSelection) {
            list = {{L"By Vertex", 0, VT_I2}, {L"By Face", 1, VT_I2}};
            return true;
        }
        return false;
    }
    ULONG FinalFlags() noexcept { return this->GetMeshFlags(); }
    const wchar_t* GetCaption() noexcept override { return info_.name; }
    // The mesh-key tools and the widgets take no pivot or control flags from outside.
    void* FindInterface(REFIID iid) noexcept override
    {
        if (iid == __uuidof(IToolControl) && (!info_.category || info_.applyTo))
            return nullptr;
        return Base::FindInterface(iid);
    }
    // The entered values and the pivot that IToolControl reaches, if any.
    virtual float* ControlledValues() noexcept { return nullptr; }
    virtual tagVertex3d* ControlledPivot() noexcept { return nullptr; }
    // Whether the last edit changed the character and left an Undo step.
    virtual bool LastEditChanged() const noexcept { return false; }
    // Inside a combined tool no selection hint is shown.
    bool Embedded() const noexcept { return (control_ & kToolEmbedded) != 0; }

    const ToolInfo& info_;
    ToolValues values_;
    HICON icon_ = nullptr;
    bool pivotGiven_ = false; // a press keeps the pivot handed in
    ULONG control_ = 0;
};

// A tool of this plug-in by its identifier text, as CreateVisualPluginByName
// makes it: the combined tools make their halves so.
HRESULT CreateXformToolByName(const char* identifier, IVisualPlugin** tool) noexcept;

// What the three vertex tools share: the edit of the selected mesh from press
// to release (one undo group, committed only when the mesh changed), the
// centre of the selection for the perspective drag scale, the centre chosen
// by Origin, and the numeric application.
template <class Dual>
class CVertexTool : public CXformTool<Dual> {
public:
    using CXformTool<Dual>::CXformTool;

    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return S_OK; }
    // The granularity property is the base's fixed drag scale.
    void SyncDragScale() noexcept { this->dragScale_ = this->values_.granularity; }

protected:
    tagVertex3d* ControlledPivot() noexcept override { return &pivot_; }
    bool LastEditChanged() const noexcept override { return changedAtEnd_; }
    ULONG GetMeshFlags() noexcept override { return kVertexToolFlags; }
    USHORT GetUndoVertexFlags() noexcept override { return 1; }
    USHORT GetUndoFaceFlags() noexcept override { return 8; }
    // In the perspective view a pixel covers more world the farther the
    // selection lies from the camera.
    float GetPerspectiveDragScale(const tagMatrix* view) noexcept override
    {
        CMat4 v;
        v.Assign(*view);
        const CVec3 axis = v.GetAxisZ().Normalized();
        const CVec3 fromCamera(selectionCentre_.x - v.m[12], selectionCentre_.y - v.m[13],
                               selectionCentre_.z - v.m[14]);
        return 1000.0f / fromCamera.Dot(axis);
    }
    bool IsMeshChanged() noexcept override { return changedAtEnd_ = CXformTool<Dual>::IsMeshChanged(); }
    void BeginDrag() noexcept override
    {
        SyncDragScale();
        applied_ = false;
        changedAtEnd_ = false;
        if (this->editChar_)
            BestEffort(this->editChar_->SetSelAnimation(nullptr, 0));
        this->OpenMeshEdit();
        if (!this->mesh_)
            return;
        selectionCentre_ = GetSelectionCenter(this->mesh_.Get(), 1, {0, 0, 0}, false);
        if (!this->pivotGiven_)
            pivot_ = OriginPoint();
        LONG selected = 0;
        BestEffort(this->mesh_->GetSelVertexCount(&selected));
        if (!selected && !this->toolFlag_ && !this->Embedded() && this->editChar_)
            BestEffort(this->editChar_->DisplayHelpText(kSelectVertexHint, 0));
    }
    // Where a rotation or scale turns: by Origin, over the selected vertices.
    tagVertex3d OriginPoint() noexcept
    {
        const SHORT origin = this->values_.origin;
        if (origin == 3) {
            ComPtr<IBone> bone;
            BYTE id = 0;
            CMat4 transform;
            if (!this->editChar_ || FAILED(this->editChar_->GetSelBone(bone.put())) || !bone ||
                FAILED(bone->get_ID(&id)) || !this->viewer_ || FAILED(this->viewer_->GetBoneTransform(id, &transform)))
                return {0, 0, 0};
            return {transform.m[12], transform.m[13], transform.m[14]};
        }
        const float* user = this->values_.user;
        return GetSelectionCenter(this->mesh_.Get(), origin, {user[0], user[1], user[2]}, false);
    }
    // Runs one edit without the mouse: the press, one step with flags, the release.
    template <class Step>
    HRESULT ApplyOnce(Step step) noexcept
    {
        this->BeginDrag();
        if (this->mesh_)
            step();
        this->EndDrag();
        return S_OK;
    }
    // The pivot marker of the rotate and scale tools, while a drag runs.
    void DrawPivot(SHORT pane) noexcept
    {
        if (this->dragging_)
            DrawPivotMarker(this->viewer_.Get(), pane, pivot_);
    }

    tagVertex3d selectionCentre_{0, 0, 0};
    tagVertex3d pivot_{0, 0, 0};
    CMat4 dragTransform_;
    bool applied_ = false; // the drag transform has moved the vertices in this edit
    bool changedAtEnd_ = false;
};

class CMoveMesh final : public CVertexTool<IQdMoveMesh> {
public:
    using CVertexTool::CVertexTool;
    float* ControlledValues() noexcept override { return values_.move; }
    STDMETHODIMP Apply(LONG flags) noexcept override;
    HRESULT Drag(SHORT pane, SHORT view, ULONG flags) noexcept override;
};

class CRotateMesh final : public CVertexTool<IQdRotateMesh> {
public:
    using CVertexTool::CVertexTool;
    float* ControlledValues() noexcept override { return values_.angle; }
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP Render2d(SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP Apply(LONG flags) noexcept override;
    HRESULT Drag(SHORT pane, SHORT view, ULONG flags) noexcept override;
    void BeginDrag() noexcept override;
    void EndDrag() noexcept override;
    bool AnswersRender2d() noexcept override { return true; }
    float GetPerspectiveDragScale(const tagMatrix*) noexcept override { return 1; }

private:
    CVec3 angles_;
    bool aboutView_ = false;
};

class CScaleMesh final : public CVertexTool<IQdScaleMesh> {
public:
    using CVertexTool::CVertexTool;
    float* ControlledValues() noexcept override { return values_.scale; }
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP Render2d(SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP Apply(LONG flags) noexcept override;
    HRESULT Drag(SHORT pane, SHORT view, ULONG flags) noexcept override;
    void BeginDrag() noexcept override;
    void EndDrag() noexcept override;
    bool AnswersRender2d() noexcept override { return true; }

private:
    CVec3 factors_{1, 1, 1};
};

// ---- the object tools: selected bones and attachments ----

enum class ObjectEdit { Move, Rotate, RotateLocal, Scale };

inline constexpr wchar_t kSelectBoneHint[] = L"Please select at least one bone.";
// What an object tool's press, release and numeric application pass as final flags.
inline constexpr ULONG kObjectToolFlags = 7;

// One selected bone or attachment as the press found it; its direct
// children are kept only when they are to stay where they are.
struct ObjectRecord {
    struct Child {
        ComPtr<IUserObject> object;
        CMat4 local;
        CMat4 world;
    };
    ComPtr<IUserObject> object;
    CMat4 local;
    CMat4 second; // Move: the parent's world matrix; the others: the object's own
    CMat4 parent; // the parent's world matrix (local^-1 x world)
    std::vector<Child> children;
};

// The matrix access of the object tools: the local matrix lives in the
// object's first Matrix4x4 child, which also carries its "Selected" flag.
bool IsTransformSelected(IUserObject* object) noexcept;
HRESULT GetObjectMatrix(IUserObject* object, CMat4& local) noexcept;
// Sets the local matrix; with correct, a bone's animation keys follow (one
// undo group of their own).
HRESULT SetObjectMatrix(IUserObject* object, const CMat4& local, bool correct) noexcept;
// The object's world matrix: its local matrix times its ancestors'.
CMat4 GetWorldMatrix(IUserObject* object) noexcept;

template <class Dual, ObjectEdit kind>
class CObjectTool final : public CXformTool<Dual> {
public:
    explicit CObjectTool(const ToolInfo& info) noexcept;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP Render2d(SHORT pane, SHORT view) noexcept override;
    bool AnswersRender2d() noexcept override { return kind == ObjectEdit::Rotate || kind == ObjectEdit::Scale; }
    STDMETHODIMP Apply(LONG flags) noexcept override;
    HRESULT Drag(SHORT pane, SHORT view, ULONG flags) noexcept override;
    void BeginDrag() noexcept override;
    void EndDrag() noexcept override;
    float GetPerspectiveDragScale(const tagMatrix* view) noexcept override;

    // Move Object has no pivot: a pivot handed in clears its single-object snap instead.
    STDMETHODIMP PutPivot(float x, float y, float z) noexcept override
    {
        if (kind == ObjectEdit::Move)
            singleSnap_ = false;
        return CXformTool<Dual>::PutPivot(x, y, z);
    }
    bool Open() const noexcept { return open_; }

protected:
    ULONG GetMeshFlags() noexcept override { return kObjectToolFlags; }
    float* ControlledValues() noexcept override
    {
        return kind == ObjectEdit::Move    ? this->values_.move
               : kind == ObjectEdit::Scale ? this->values_.scale
                                           : this->values_.angle;
    }
    tagVertex3d* ControlledPivot() noexcept override
    {
        return kind == ObjectEdit::Rotate || kind == ObjectEdit::Scale ? &pivot_ : nullptr;
    }
    bool LastEditChanged() const noexcept override { return changed_; }

private:
    void Gather(IUserObject* node, CVec3& centreSum) noexcept;
    // Every record and kept child back at the press's matrices, undo units prevented.
    void Restore() noexcept;
    // The record's new local matrix, then its kept children back in place.
    void Place(const ObjectRecord& record, const CMat4& local, bool correct) noexcept;
    CMat4 NewLocal(const ObjectRecord& record, SHORT pane, const CMat4& frame, const CVec3& values) noexcept;

    std::vector<ObjectRecord> records_;
    bool open_ = false;
    bool changed_ = false; // the last final step left a matrix changed
    bool singleSnap_ = true;
    tagVertex3d pivot_{0, 0, 0};
    CVec3 angles_;
    bool aboutView_ = false;
    CVec3 factors_{1, 1, 1};
};

// ---- the whole-character tools ----

enum class WholeEdit { Move, Rotate, Scale };

// Move, Rotate and Scale All and their Entire Mesh and Entire Skeleton
// variants (the mode of the table): every vertex of the selected mesh and
// the skeleton through its root bones, each step from what the press found;
// with CorrectAnimations the root bones' keys follow at the final step.
template <class Dual, WholeEdit kind>
class CWholeTool final : public CVertexTool<Dual> {
public:
    explicit CWholeTool(const ToolInfo& info) noexcept : CVertexTool<Dual>(info)
    {
        this->values_.correctAnimations = VARIANT_TRUE;
        // These tools never ask for a vertex selection.
        this->toolFlag_ = true;
    }
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP Render2d(SHORT pane, SHORT view) noexcept override
    {
        if (kind != WholeEdit::Move)
            this->DrawPivot(pane);
        return S_OK;
    }
    bool AnswersRender2d() noexcept override { return kind != WholeEdit::Move; }
    STDMETHODIMP Apply(LONG flags) noexcept override;
    HRESULT Drag(SHORT pane, SHORT view, ULONG flags) noexcept override;
    void BeginDrag() noexcept override;
    void EndDrag() noexcept override;
    float GetPerspectiveDragScale(const tagMatrix* view) noexcept override
    {
        return kind == WholeEdit::Rotate ? 1.0f : CVertexTool<Dual>::GetPerspectiveDragScale(view);
    }

protected:
    float* ControlledValues() noexcept override
    {
        return kind == WholeEdit::Move    ? this->values_.move
               : kind == WholeEdit::Scale ? this->values_.scale
                                          : this->values_.angle;
    }
    bool LastEditChanged() const noexcept override { return skeletonChanged_ || this->changedAtEnd_; }
    // While started the family answers the scripts' GlobalFolder methods.
    void OnStartup() noexcept override
    {
        if (!methodsStarted_)
            StartFamilyMethods(kFamily, this->editChar_.Get());
        methodsStarted_ = true;
    }
    void OnShutdown() noexcept override
    {
        if (methodsStarted_)
            StopFamilyMethods(kFamily);
        methodsStarted_ = false;
    }
    // The skeleton variants leave the mesh alone and record it without vertices or faces.
    ULONG GetMeshFlags() noexcept override { return this->Mode() == 2 ? 21 : kVertexToolFlags; }
    USHORT GetUndoVertexFlags() noexcept override { return this->Mode() == 2 ? 0 : 1; }
    USHORT GetUndoFaceFlags() noexcept override { return this->Mode() == 2 ? 0 : 8; }
    bool IsMeshChanged() noexcept override { return skeletonChanged_ || CVertexTool<Dual>::IsMeshChanged(); }

private:
    struct RootPose {
        ComPtr<IBone> bone;
        CMat4 local;
    };
    std::vector<RootPose> roots_;
    CVec3 angles_;
    bool aboutView_ = false;
    CVec3 factors_{1, 1, 1};
    bool skeletonChanged_ = false; // the final step moved the root bones
    bool methodsStarted_ = false;
    static constexpr MethodFamily kFamily = kind == WholeEdit::Move     ? MethodFamily::Move
                                            : kind == WholeEdit::Rotate ? MethodFamily::Rotate
                                                                        : MethodFamily::Scale;
};

// Rotate and Scale Normals: the corner normals of the selected faces ("By
// Face") or at the selected vertices ("By Vertex"), recorded by the face
// normal undo unit; the vertex normals are never rebuilt afterwards.
template <class Dual>
class CNormalTool : public CXformTool<Dual> {
public:
    using CXformTool<Dual>::CXformTool;
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP Render2d(SHORT pane, SHORT view) noexcept override;
    bool AnswersRender2d() noexcept override { return true; }

protected:
    ULONG GetMeshFlags() noexcept override { return kNormalToolFlags; }
    void BeginDrag() noexcept override;
    // Each affected corner's normal from the clone's through turn.
    template <class Turn>
    void ForAffectedCorners(Turn turn) noexcept;
    bool Affected(const tagVornTriangle* cloneFaces, LONG face, int corner) const noexcept;
};

class CRotateNormals final : public CNormalTool<IQdRotateNormals> {
public:
    using CNormalTool::CNormalTool;
    float* ControlledValues() noexcept override { return values_.angle; }
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP Apply(LONG flags) noexcept override;
    HRESULT Drag(SHORT pane, SHORT view, ULONG flags) noexcept override;
    float GetPerspectiveDragScale(const tagMatrix*) noexcept override { return 1; }
    void BeginDrag() noexcept override;

private:
    CVec3 angles_;
    bool aboutView_ = false;
};

class CScaleNormals final : public CNormalTool<IQdScaleNormals> {
public:
    using CNormalTool::CNormalTool;
    // The one value is the magnitude: read three times, set from a vector's length.
    STDMETHODIMP GetValues(float* x, float* y, float* z) noexcept override
    {
        if (!x || !y || !z)
            return E_POINTER;
        *x = *y = *z = values_.magnitude;
        return S_OK;
    }
    STDMETHODIMP PutValues(float x, float y, float z) noexcept override
    {
        values_.magnitude = std::sqrt(x * x + y * y + z * z);
        return S_OK;
    }
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP Apply(LONG flags) noexcept override;
    HRESULT Drag(SHORT pane, SHORT view, ULONG flags) noexcept override;
    void BeginDrag() noexcept override;

private:
    CVec3 factors_{1, 1, 1};
};

// The mesh-key tools: the vertices of the selected mesh (the selected ones,
// or all) in the key of the selected animation at its current frame. The
// key is made from the interpolated positions when the frame has none, and
// the mesh-key undo unit records it; the mesh itself never changes.
enum class KeyEdit { Move, Rotate, Scale };

template <class Dual, KeyEdit kind>
class CMeshKeyTool final : public CXformTool<Dual> {
public:
    using CXformTool<Dual>::CXformTool;
    // Offers to show vertex animation when skeletal animation is shown.
    STDMETHODIMP SetActive(LONG active) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP Render(SHORT, SHORT) noexcept override { return S_OK; }
    STDMETHODIMP Apply(LONG flags) noexcept override;
    HRESULT Drag(SHORT pane, SHORT view, ULONG flags) noexcept override;
    void BeginDrag() noexcept override;
    void EndDrag() noexcept override;
    float GetPerspectiveDragScale(const tagMatrix* view) noexcept override;

private:
    bool BeginEdit() noexcept;
    bool Counted(size_t vertex) const noexcept;
    tagVertex3d PerspectiveStartPoint() noexcept;
    tagVertex3d OriginPoint() noexcept;
    // Writes the working values to the key when they differ from the start or did before.
    void WriteWork(bool changed) noexcept;

    ComPtr<IAnimation> animation_;
    ComPtr<IMeshKeyList> keys_;
    LONG frame_ = 0;
    std::vector<tagVertex3d> start_;
    std::vector<tagVertex3d> work_;
    bool prepared_ = false;
    bool created_ = false;  // the edit made the key at the frame
    bool written_ = false;  // the key holds changed values
    bool applying_ = false; // a numeric edit: the start point is the user point
    CVec3 angles_;
    bool aboutView_ = false;
    CVec3 factors_{1, 1, 1};
    tagVertex3d pivot_{0, 0, 0};
    tagVertex3d centre_{0, 0, 0};
};

} // namespace kinovane::xformtools
