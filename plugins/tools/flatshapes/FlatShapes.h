// The flat shape tools: a press in a pane, a drag that sizes and turns the
// shape, and the release that appends it to the selected mesh as a new
// group, one undo step a shape. Twelve classes share the behaviour of
// CFlatShapeTool and differ in their texts, icons, settings and unit shape.
#pragma once

#include "FlatShapeGeometry.h"
#include "FlatShapes_h.h"
#include "ToolPlugin.h"
#include "math/Math3d.h"

#include <new>

namespace kinovane::flatshapes {

// How a class places its shape: around the press (centre), from the press
// to the cursor (edge), or as its `Origin` setting says.
enum class Placement { Centre, Edge, Setting };

// What a shape class is: its texts, its icon resource and its outline.
struct ShapeClass {
    const wchar_t* name;
    const wchar_t* desc;
    const wchar_t* undoText;
    int icon;
    Placement placement;
    Outline outline;
    LONG sides; // of a polygon whose count is fixed; 0 when a setting gives it
};

// The rotation that takes the unit vector a onto the unit vector b about
// their common normal (the identity when they are parallel or opposite),
// and that rotation scaled by t (from the identity at 0 to it at 1).
CMat4 RotationBetween(const tagVertex3d& a, const tagVertex3d& b) noexcept;
CMat4 ScaledRotation(const CMat4& rotation, float t) noexcept;

// The state and behaviour every shape tool shares.
class CFlatShapeState {
public:
    // The placement of the unit shape for the drag from start to current:
    // centre placement scales by the drag's length, turns with its
    // direction from the first one (in whole snap angles when angle snap is
    // on) and moves to the start; edge placement fills the box between the
    // two points.
    CMat4 ShapeTransform(const tagVertex3d& start, const tagVertex3d& current) noexcept;

    tagVertex3d reference{0, 0, 0};
    float size = 0;
    bool edgeOrigin = false;
    bool angleSnap = false;
    float snapAngle = 0;
};

template <class Dual>
class CFlatShapeTool : public tools::CTool<Dual> {
public:
    explicit CFlatShapeTool(const ShapeClass& shape) noexcept;
    ~CFlatShapeTool() override;

    // ---- the settings every shape has ----
    STDMETHODIMP get_TwoSided(VARIANT_BOOL* pVal) noexcept override { return ValueOut(twoSided_, pVal); }
    STDMETHODIMP put_TwoSided(VARIANT_BOOL newVal) noexcept override
    {
        twoSided_ = newVal;
        return S_OK;
    }
    STDMETHODIMP get_CreateGroup(VARIANT_BOOL* pVal) noexcept override { return ValueOut(group_, pVal); }
    STDMETHODIMP put_CreateGroup(VARIANT_BOOL newVal) noexcept override
    {
        group_ = newVal;
        return S_OK;
    }
    STDMETHODIMP get_CreateSmoothingGroup(VARIANT_BOOL* pVal) noexcept override { return ValueOut(smoothing_, pVal); }
    STDMETHODIMP put_CreateSmoothingGroup(VARIANT_BOOL newVal) noexcept override
    {
        smoothing_ = newVal;
        return S_OK;
    }

    // ---- IVisualPlugin ----
    STDMETHODIMP get_Key(ULONG* pVal) noexcept override { return tools::ZeroNotImplemented(pVal); }
    STDMETHODIMP put_Key(ULONG) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Category(BSTR* pVal) noexcept override
    {
        if (pVal)
            *pVal = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP get_flags(ULONG* pVal) noexcept override { return tools::ZeroNotImplemented(pVal); }
    STDMETHODIMP SetActive(LONG) noexcept override { return S_OK; }
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP OnMouseMove(SHORT, SHORT, float, float) noexcept override { return S_OK; }
    STDMETHODIMP OnSetCursor(SHORT, SHORT, float, float, LONG* handled) noexcept override
    {
        if (handled)
            *handled = 0;
        return S_OK;
    }
    STDMETHODIMP Render(SHORT pane, SHORT view) noexcept override;

    // ---- ICategorizeProperties: every setting under the shape's name ----
    STDMETHODIMP GetCategoryName(PROPCAT category, LCID, BSTR* name) noexcept override
    {
        return category == kCategory ? CopyTextOut(shape_.name, name) : S_OK;
    }

    IMesh* WorkingMesh() const noexcept { return this->toolMesh_.Get(); }
    const CMat4& Transform() const noexcept { return transform_; }

protected:
    static constexpr PROPCAT kCategory = 100;

    const wchar_t* Name() const noexcept override { return shape_.name; }
    const wchar_t* Desc() const noexcept override { return shape_.desc; }
    HICON Icon() const noexcept override { return icon_; }
    std::span<const ToolCategory> Categories() const noexcept override { return kCategories; }
    // The count of a polygon or star, and a star's inner scale.
    virtual LONG Count() const noexcept { return shape_.sides; }
    virtual float InnerScale() const noexcept { return 0; }

    LONG origin_ = 0;

private:
    static constexpr ToolCategory kCategories[] = {{kCategory, 0, true, {}}};
    bool EdgeOrigin() const noexcept;

    ShapeClass shape_;
    HICON icon_ = nullptr;
    VARIANT_BOOL twoSided_ = VARIANT_TRUE;
    VARIANT_BOOL group_ = VARIANT_TRUE;
    VARIANT_BOOL smoothing_ = VARIANT_TRUE;
    CFlatShapeState state_;
    tagVertex3d start_{0, 0, 0};
    tagVertex3d current_{0, 0, 0};
    CMat4 transform_;
    bool snap_ = false;
};

// The `Origin` setting of the classes that have one, with its drop-down list.
#define KINOVANE_FLAT_ORIGIN                                                                                           \
    STDMETHODIMP get_Origin(LONG* pVal) noexcept override                                                              \
    {                                                                                                                  \
        return ValueOut(this->origin_, pVal);                                                                          \
    }                                                                                                                  \
    STDMETHODIMP put_Origin(LONG newVal) noexcept override                                                             \
    {                                                                                                                  \
        this->origin_ = newVal;                                                                                        \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    bool EnumList(DISPID id, std::vector<ToolChoice>& list) override                                                   \
    {                                                                                                                  \
        if (id != 102)                                                                                                 \
            return false;                                                                                              \
        list = {{L"Edge", 1, VT_I2}, {L"Center", 0, VT_I2}};                                                           \
        return true;                                                                                                   \
    }

// A class whose count (sides or points) is a setting: 32, or 5 for the star.
#define KINOVANE_FLAT_COUNT(Property, initial)                                                                         \
    STDMETHODIMP get_##Property(LONG* pVal) noexcept override                                                          \
    {                                                                                                                  \
        return ValueOut(count_, pVal);                                                                                 \
    }                                                                                                                  \
    STDMETHODIMP put_##Property(LONG newVal) noexcept override                                                         \
    {                                                                                                                  \
        count_ = ClampCount(newVal);                                                                                   \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    LONG Count() const noexcept override                                                                               \
    {                                                                                                                  \
        return count_;                                                                                                 \
    }                                                                                                                  \
    LONG count_ = initial;

extern const ToolDataType kOriginTypes[1];
extern const ToolDataType kStarTypes[2];

template <class Dual, const ShapeClass& Shape>
class CPlainShape final : public CFlatShapeTool<Dual> {
public:
    CPlainShape() noexcept : CFlatShapeTool<Dual>(Shape) {}
};

template <class Dual, const ShapeClass& Shape>
class COriginShape final : public CFlatShapeTool<Dual> {
public:
    COriginShape() noexcept : CFlatShapeTool<Dual>(Shape) {}
    KINOVANE_FLAT_ORIGIN

protected:
    std::span<const ToolDataType> DataTypes() const noexcept override { return kOriginTypes; }
};

template <class Dual, const ShapeClass& Shape>
class CRoundShape final : public CFlatShapeTool<Dual> {
public:
    CRoundShape() noexcept : CFlatShapeTool<Dual>(Shape) {}
    KINOVANE_FLAT_COUNT(NumSides, 32)
};

class CStar final : public CFlatShapeTool<IStar> {
public:
    CStar() noexcept;
    KINOVANE_FLAT_ORIGIN
    KINOVANE_FLAT_COUNT(NumPoints, 5)
    STDMETHODIMP get_InnerScale(float* pVal) noexcept override { return ValueOut(innerScale_, pVal); }
    STDMETHODIMP put_InnerScale(float newVal) noexcept override
    {
        innerScale_ = ClampInnerScale(newVal);
        return S_OK;
    }

protected:
    std::span<const ToolDataType> DataTypes() const noexcept override { return kStarTypes; }
    float InnerScale() const noexcept override { return innerScale_; }

private:
    float innerScale_ = 0.5f;
};

extern const ShapeClass kArrow, kCircle, kTriangle, kCross, kEllipse, kHexagon, kOctagon, kPentagon, kRectangle, kStar,
    kSquare, kTrapezoid;

using CArrow = COriginShape<IArrow, kArrow>;
using CCircle = CRoundShape<ICircle, kCircle>;
using CTriangle = COriginShape<ITriangle, kTriangle>;
using CCross = COriginShape<ICross, kCross>;
using CEllipse = CRoundShape<IEllipse, kEllipse>;
using CHexagon = COriginShape<IHexagon, kHexagon>;
using COctagon = COriginShape<IOctagon, kOctagon>;
using CPentagon = COriginShape<IPentagon, kPentagon>;
using CRectangle = CPlainShape<IRectangle, kRectangle>;
using CSquare = CPlainShape<ISquare, kSquare>;
using CTrapezoid = COriginShape<ITrapezoid, kTrapezoid>;

// The plug-in's module handle, for the icons.
void SetShapeModule(HINSTANCE instance) noexcept;

} // namespace kinovane::flatshapes
