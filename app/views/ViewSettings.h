// The colours, sizes, grid values and navigation amounts with which the 3D
// view draws and navigates. The view keeps its own copy; each value is also
// a property of one preference object under "./Schema/Preferences" of the
// user interface, read when the view is bound, followed when it changes and
// written back when a caller sets the view's property.
#pragma once

#include "Kinovane_h.h"

#include <cstddef>
#include <span>

namespace kinovane {

// Colours are OLE colours (0x00BBGGRR) with the top byte carried along.
struct ViewSettings {
    SHORT snapToGrid = 0;
    SHORT snapXToGrid = 0;
    SHORT snapYToGrid = 0;
    SHORT snapZToGrid = 0;
    ULONG selectionFillMode = 1;
    float selectionTransparency = 0.5f;
    ULONG backColor = 0xFFC4C4B4;
    ULONG gridColor = 0xFFAFAFAF;
    ULONG majorGridColor = 0xFF878787;
    ULONG toolColor = 0xFF00FF00;
    ULONG toolBackFaceColor = 0xFF0000FF;
    ULONG selectedFaceColor = 0xFF0000FF;
    ULONG selectedVertexColor = 0xFFFF00FF;
    ULONG vertexColor = 0xFF00FFFF;
    ULONG ambientColor = 0xFF404040;
    ULONG diffuseColor = 0xFFC0C0C0;
    ULONG boneColor = 0xFFFF0000;
    ULONG selectedBoneColorPrimary = 0xFF0000FF;
    ULONG selectedBoneColor = 0xFF00C000;
    ULONG wireFrameColor = 0xFFFFFFFF;
    ULONG weightColorMin = 0xFFFF0000;
    ULONG weightColorMid = 0xFF00FFFF;
    ULONG weightColorMax = 0xFF0000FF;
    ULONG xAxisColor = 0xFFFF0000;
    ULONG yAxisColor = 0xFF0000FF;
    ULONG zAxisColor = 0xFF00FF00;
    float assignmentTransparency = 0.2f;
    float gridRadius = 300;
    float gridSpacing = 10;
    float boneSize = 4;
    float vertexSize = 3;
    LONG majorGridSpacing = 5;
    float axisLength = 100;
    SHORT redrawAllViewports = -1;
    SHORT reverseWheel = 0;
    ULONG showAssignmentsBone = 1;
    ULONG showAssignmentsVertex = 1;
    float moveAmount = 1.0f;
    float zoomAmount = 0.1f;
    float forwardAmount = 20;
    LONG coordSystem = 0;
};

// The children of "./Schema/Preferences" that feed the settings.
enum class PreferenceObject : int { Face, Vertex, Bone, Grid, View, Navigation, Assignments };
inline constexpr int kPreferenceObjectCount = 7;
const wchar_t* PreferenceObjectName(PreferenceObject object) noexcept;

// What a field holds; binding reads it with the matching typed getter.
enum class SettingKind { Short, Dword, Float, Long, Bool };

struct SettingEntry {
    const wchar_t* name;
    PreferenceObject object;
    SettingKind kind;
    VARTYPE putType; // the VARIANT a put of the view's property writes; VT_EMPTY: no property
    bool readOnBind; // the axis colours follow live changes only
    std::size_t offset;
};

std::span<const SettingEntry> SettingTable() noexcept;
// The entry of a preference property name, or null.
const SettingEntry* FindSetting(const wchar_t* name) noexcept;

// Reads every entry of the bound objects (null: unbound) with the typed
// getters; a failed read leaves the value.
void ReadSettings(ViewSettings& settings, IUserObject* const objects[kPreferenceObjectCount]) noexcept;

// Stores a changed preference value: converted from the VARIANT's own type to
// the field's (32-bit integers keep their bits); false and nothing stored
// when the value does not convert.
bool ApplySettingChange(ViewSettings& settings, const SettingEntry& entry, const VARIANT& value) noexcept;

// The field as the VARIANT that the view's property put writes back.
VARIANT SettingAsVariant(const ViewSettings& settings, const SettingEntry& entry) noexcept;

} // namespace kinovane
