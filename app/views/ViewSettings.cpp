/*
 * Moves values between the view's settings struct and the preference objects, driven by one table.
 * Each entry ties a preference name to its object, its kind, the VARIANT type of a put and the
 * byte offset of its field. Binding walks the whole table with ReadSettings; a single change is
 * looked up with FindSetting and stored by ApplySettingChange; SettingAsVariant makes the value
 * for the way back. The functions keep no state of their own, so the caller owns the settings and
 * the objects.
 */
#include "ViewSettings.h"

#include <oleauto.h>

#include <cstring>
#include <cwchar>

namespace kinovane {

namespace {

using enum PreferenceObject;
using enum SettingKind;

// Name and field are given separately and nothing compares them, so a new entry must pair them by
// hand. The kind must also fit the field's type, because the accessors below cast by kind.
#define KV_SETTING(name, object, kind, put, bind, field)                                                               \
    SettingEntry                                                                                                       \
    {                                                                                                                  \
        name, object, kind, put, bind, offsetof(ViewSettings, field)                                                   \
    }

// Short and Bool entries need a SHORT field, Dword a ULONG, Float a float and Long a LONG.
// VT_EMPTY as put type means that no value is written back, and false leaves the entry out of
// ReadSettings.
const SettingEntry kSettings[] = {
    KV_SETTING(L"SnapToGrid", Grid, Short, VT_I2, true, snapToGrid),
    KV_SETTING(L"SnapXToGrid", Grid, Short, VT_EMPTY, true, snapXToGrid),
    KV_SETTING(L"SnapYToGrid", Grid, Short, VT_EMPTY, true, snapYToGrid),
    KV_SETTING(L"SnapZToGrid", Grid, Short, VT_EMPTY, true, snapZToGrid),
    KV_SETTING(L"SelectionFillMode", Face, Dword, VT_I4, true, selectionFillMode),
    KV_SETTING(L"SelectionTransparency", Face, Float, VT_R4, true, selectionTransparency),
    KV_SETTING(L"BackColor", View, Dword, VT_I4, true, backColor),
    KV_SETTING(L"GridColor", Grid, Dword, VT_I4, true, gridColor),
    KV_SETTING(L"MajorGridColor", Grid, Dword, VT_I4, true, majorGridColor),
    KV_SETTING(L"ToolColor", View, Dword, VT_I4, true, toolColor),
    KV_SETTING(L"ToolBackFaceColor", View, Dword, VT_I4, true, toolBackFaceColor),
    KV_SETTING(L"SelectedFaceColor", Face, Dword, VT_I4, true, selectedFaceColor),
    KV_SETTING(L"SelectedVertexColor", Vertex, Dword, VT_I4, true, selectedVertexColor),
    KV_SETTING(L"VertexColor", Vertex, Dword, VT_I4, true, vertexColor),
    KV_SETTING(L"AmbientColor", View, Dword, VT_I4, true, ambientColor),
    KV_SETTING(L"DiffuseColor", View, Dword, VT_I4, true, diffuseColor),
    KV_SETTING(L"BoneColor", Bone, Dword, VT_I4, true, boneColor),
    KV_SETTING(L"SelectedBoneColorPrimary", Bone, Dword, VT_I4, true, selectedBoneColorPrimary),
    KV_SETTING(L"SelectedBoneColor", Bone, Dword, VT_I4, true, selectedBoneColor),
    KV_SETTING(L"WireFrameColor", Face, Dword, VT_I4, true, wireFrameColor),
    KV_SETTING(L"WeightColorMin", Assignments, Dword, VT_EMPTY, true, weightColorMin),
    KV_SETTING(L"WeightColorMid", Assignments, Dword, VT_EMPTY, true, weightColorMid),
    KV_SETTING(L"WeightColorMax", Assignments, Dword, VT_EMPTY, true, weightColorMax),
    KV_SETTING(L"XAxisColor", Grid, Dword, VT_EMPTY, false, xAxisColor),
    KV_SETTING(L"YAxisColor", Grid, Dword, VT_EMPTY, false, yAxisColor),
    KV_SETTING(L"ZAxisColor", Grid, Dword, VT_EMPTY, false, zAxisColor),
    KV_SETTING(L"AssignmentTransparency", Assignments, Float, VT_EMPTY, true, assignmentTransparency),
    KV_SETTING(L"GridRadius", Grid, Float, VT_R4, true, gridRadius),
    KV_SETTING(L"GridSpacing", Grid, Float, VT_R4, true, gridSpacing),
    KV_SETTING(L"BoneSize", Bone, Float, VT_R4, true, boneSize),
    KV_SETTING(L"VertexSize", Vertex, Float, VT_R4, true, vertexSize),
    KV_SETTING(L"MajorGridSpacing", Grid, Long, VT_I4, true, majorGridSpacing),
    KV_SETTING(L"AxisLength", Grid, Float, VT_R4, true, axisLength),
    KV_SETTING(L"RedrawAllViewports", View, Short, VT_I2, true, redrawAllViewports),
    KV_SETTING(L"ReverseWheel", Navigation, Bool, VT_EMPTY, true, reverseWheel),
    KV_SETTING(L"ShowAssignmentsBone", Assignments, Dword, VT_EMPTY, true, showAssignmentsBone),
    KV_SETTING(L"ShowAssignmentsVertex", Assignments, Dword, VT_EMPTY, true, showAssignmentsVertex),
    KV_SETTING(L"MoveAmount", Navigation, Float, VT_R4, true, moveAmount),
    KV_SETTING(L"ZoomAmount", Navigation, Float, VT_R4, true, zoomAmount),
    KV_SETTING(L"ForwardAmount", Navigation, Float, VT_R4, true, forwardAmount),
    KV_SETTING(L"CoordSystem", View, Long, VT_EMPTY, true, coordSystem),
};

#undef KV_SETTING

// T must be the field's real type: the offset is applied to raw bytes and the compiler cannot
// check the cast.
template <typename T>
T& Field(ViewSettings& settings, const SettingEntry& entry) noexcept
{
    return *reinterpret_cast<T*>(reinterpret_cast<BYTE*>(&settings) + entry.offset);
}

template <typename T>
T FieldOf(const ViewSettings& settings, const SettingEntry& entry) noexcept
{
    return *reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(&settings) + entry.offset);
}

// The types whose 32 bits can be copied into a colour field as they are.
bool IsInteger32(VARTYPE type) noexcept
{
    return type == VT_I4 || type == VT_UI4 || type == VT_INT || type == VT_UINT;
}

} // namespace

const wchar_t* PreferenceObjectName(PreferenceObject object) noexcept
{
    // Indexed by the enum's value, so the order must match PreferenceObject; there is no range
    // check.
    static const wchar_t* const kNames[kPreferenceObjectCount] = {L"Face", L"Vertex",     L"Bone",       L"Grid",
                                                                  L"View", L"Navigation", L"Assignments"};
    return kNames[int(object)];
}

std::span<const SettingEntry> SettingTable() noexcept
{
    return kSettings;
}

// Compares the exact name, case included, and returns the first match. The pointer leads into the
// static table, so it stays valid and can be compared with other entries.
const SettingEntry* FindSetting(const wchar_t* name) noexcept
{
    if (!name)
        return nullptr;
    for (const SettingEntry& entry : kSettings)
        if (std::wcscmp(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

// The kind picks both the getter and the field's type. A new SettingKind needs a case here, in
// both switches of ApplySettingChange and, if it has a put type, a check of SettingAsVariant.
void ReadSettings(ViewSettings& settings, IUserObject* const objects[kPreferenceObjectCount]) noexcept
{
    for (const SettingEntry& entry : kSettings) {
        IUserObject* object = objects[int(entry.object)];
        if (!object || !entry.readOnBind)
            continue;
        switch (entry.kind) {
        case Short: {
            // The getter fills a local, so a failed call cannot disturb the field: a gridSpacing
            // of 10 stays 10.
            SHORT value = 0;
            if (SUCCEEDED(object->GetValueShortByName(entry.name, &value)))
                Field<SHORT>(settings, entry) = value;
            break;
        }
        case Dword: {
            DWORD value = 0;
            if (SUCCEEDED(object->GetValueDWORDByName(entry.name, &value)))
                Field<ULONG>(settings, entry) = value;
            break;
        }
        case Float: {
            float value = 0;
            if (SUCCEEDED(object->GetValueFloatByName(entry.name, &value)))
                Field<float>(settings, entry) = value;
            break;
        }
        case Long: {
            LONG value = 0;
            if (SUCCEEDED(object->GetValueLongByName(entry.name, &value)))
                Field<LONG>(settings, entry) = value;
            break;
        }
        case Bool: {
            BOOL value = 0;
            if (SUCCEEDED(object->GetValueBoolByName(entry.name, &value)))
                Field<SHORT>(settings, entry) = SHORT(value);
            // The BOOL is narrowed to the 16-bit field, so TRUE arrives as 1, whereas a VT_BOOL
            // change event stores -1; test such switches against zero.
            break;
        }
        }
    }
}

// Converts into a temporary and writes the field only on success. An integer 40000 for a Short
// field exceeds 32767, so the result is false and the old value stays. An empty VARIANT does
// convert, to 0.
bool ApplySettingChange(ViewSettings& settings, const SettingEntry& entry, const VARIANT& value) noexcept
{
    VARIANT converted;
    VariantInit(&converted);
    const VARIANT* source = &value;
    // Follows one level of reference, so that the type tests below see the inner value's type.
    if (V_VT(source) == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(source))
        source = V_VARIANTREF(source);
    VARTYPE wanted = VT_I4;
    switch (entry.kind) {
    case Short:
    case Bool:
        wanted = VT_I2;
        break;
    case Float:
        wanted = VT_R4;
        break;
    case Dword:
        // A colour keeps its 32 bits whether it comes signed or unsigned.
        if (IsInteger32(V_VT(source))) {
            // Skips the conversion because an unsigned 0xFF123456 is too large for VT_I4 and would
            // be refused. Signed and unsigned members share the same storage, so one read serves
            // all four types.
            Field<ULONG>(settings, entry) = V_UI4(source);
            return true;
        }
        wanted = VT_I4;
        break;
    case Long:
        wanted = VT_I4;
        break;
    }
    // The cast only satisfies the API's signature; the result goes to a separate VARIANT, so the
    // caller's value is left alone.
    if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(source), 0, wanted)))
        return false;
    switch (entry.kind) {
    case Short:
    case Bool:
        Field<SHORT>(settings, entry) = V_I2(&converted);
        break;
    case Float:
        Field<float>(settings, entry) = V_R4(&converted);
        break;
    case Dword:
        Field<ULONG>(settings, entry) = ULONG(V_I4(&converted));
        break;
    case Long:
        Field<LONG>(settings, entry) = V_I4(&converted);
        break;
    }
    VariantClear(&converted);
    return true;
}

// The put type picks the VARIANT member and has to agree with the field's kind. The results are
// plain numbers or empty, so the caller has nothing to free.
VARIANT SettingAsVariant(const ViewSettings& settings, const SettingEntry& entry) noexcept
{
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = entry.putType;
    switch (entry.putType) {
    case VT_I2:
        V_I2(&value) = FieldOf<SHORT>(settings, entry);
        break;
    case VT_R4:
        V_R4(&value) = FieldOf<float>(settings, entry);
        break;
    case VT_I4:
        // Both kinds travel as VT_I4, but their fields differ in type. A colour of 0xFF010203
        // becomes a negative LONG with the same bits.
        V_I4(&value) = entry.kind == Long ? FieldOf<LONG>(settings, entry) : LONG(FieldOf<ULONG>(settings, entry));
        break;
    default:
        // Entries without a put type end here and give an empty VARIANT.
        V_VT(&value) = VT_EMPTY;
        break;
    }
    return value;
}

} // namespace kinovane
