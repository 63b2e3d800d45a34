// The view's settings as ICharacterView properties, the per-pane display
// flags, and the binding of the settings to the preference objects.
#include "CharacterView.h"

#include <cstring>

namespace kinovane {

namespace {

// Writes a value into the settings field that the entry describes by offset and kind. The kind
// decides how many bytes are written, so it must match the field's real type or neighbouring
// fields are overwritten. The value is converted to the field's type, not kept in the property's:
// 2.7f stored into a Long field becomes 2.
template <typename T>
void StoreField(ViewSettings& settings, const SettingEntry& entry, T value) noexcept
{
    BYTE* field = reinterpret_cast<BYTE*>(&settings) + entry.offset;
    switch (entry.kind) {
    // Bool settings are held as a SHORT, like VARIANT_BOOL, and therefore share the two-byte case.
    case SettingKind::Short:
    case SettingKind::Bool: {
        const SHORT stored = SHORT(value);
        std::memcpy(field, &stored, sizeof stored);
        break;
    }
    case SettingKind::Dword: {
        const ULONG stored = ULONG(value);
        std::memcpy(field, &stored, sizeof stored);
        break;
    }
    case SettingKind::Float: {
        const float stored = float(value);
        std::memcpy(field, &stored, sizeof stored);
        break;
    }
    case SettingKind::Long: {
        const LONG stored = LONG(value);
        std::memcpy(field, &stored, sizeof stored);
        break;
    }
    }
}

// The reverse of StoreField: reads the field in its stored type, then converts to the type the
// property asks for. Both switches must treat a kind alike, or a value would not come back as it
// was put.
template <typename T>
T LoadField(const ViewSettings& settings, const SettingEntry& entry) noexcept
{
    const BYTE* field = reinterpret_cast<const BYTE*>(&settings) + entry.offset;
    switch (entry.kind) {
    case SettingKind::Short:
    case SettingKind::Bool: {
        SHORT value;
        std::memcpy(&value, field, sizeof value);
        return T(value);
    }
    case SettingKind::Dword: {
        ULONG value;
        std::memcpy(&value, field, sizeof value);
        return T(value);
    }
    case SettingKind::Float: {
        float value;
        std::memcpy(&value, field, sizeof value);
        return T(value);
    }
    // Doubles as the default so that every path returns a value.
    case SettingKind::Long:
    default: {
        LONG value;
        std::memcpy(&value, field, sizeof value);
        return T(value);
    }
    }
}

} // namespace

// Changes one setting by name in the bound preference object and in settings_, then asks for a
// redraw from the root. An unknown name changes nothing.
template <typename T>
HRESULT CCharacterView::PutSetting(const wchar_t* name, T value) noexcept
{
    const SettingEntry* entry = FindSetting(name);
    if (!entry)
        return E_UNEXPECTED;
    // The VARIANT is built from a changed copy, so settings_ still holds the old value while
    // SetValueByName runs. An OnPreferenceChanged arriving during that call would work on the old
    // settings.
    ViewSettings changed = settings_;
    StoreField(changed, *entry, value);
    // Slot 0 of preferences_ holds the parent object, hence the + 1. If this object is not bound,
    // the setting still changes in the view alone.
    if (IUserObject* object = preferences_[std::size_t(entry->object) + 1].Get()) {
        VARIANT written = SettingAsVariant(changed, *entry);
        object->SetValueByName(name, &written);
    }
    StoreField(settings_, *entry, value);
    return ScheduleRedraw(&root_);
}

template <typename T>
HRESULT CCharacterView::GetSetting(const wchar_t* name, T* out) noexcept
{
    if (!out)
        return E_POINTER;
    const SettingEntry* entry = FindSetting(name);
    if (!entry)
        return E_UNEXPECTED;
    *out = LoadField<T>(settings_, *entry);
    return S_OK;
}

// The property name is also the lookup key: GridColor becomes L"GridColor" for FindSetting. A
// misspelt name therefore still compiles and shows up only at run time as E_UNEXPECTED.
#define KV_VIEW_SETTING(Name, Type)                                                                                    \
    STDMETHODIMP CCharacterView::get_##Name(Type* pVal) noexcept                                                       \
    {                                                                                                                  \
        return GetSetting(L"" #Name, pVal);                                                                            \
    }                                                                                                                  \
    STDMETHODIMP CCharacterView::put_##Name(Type newVal) noexcept                                                      \
    {                                                                                                                  \
        return PutSetting(L"" #Name, newVal);                                                                          \
    }

// Type is only what the caller sees. The stored type comes from the setting's entry, and
// StoreField and LoadField convert between the two.
KV_VIEW_SETTING(SnapToGrid, LONG)
KV_VIEW_SETTING(GridColor, ULONG)
KV_VIEW_SETTING(MajorGridColor, ULONG)
KV_VIEW_SETTING(BackColor, ULONG)
KV_VIEW_SETTING(DiffuseColor, ULONG)
KV_VIEW_SETTING(AmbientColor, ULONG)
KV_VIEW_SETTING(SelectedFaceColor, ULONG)
KV_VIEW_SETTING(VertexSize, float)
KV_VIEW_SETTING(VertexColor, ULONG)
KV_VIEW_SETTING(SelectedVertexColor, ULONG)
KV_VIEW_SETTING(BoneSize, float)
KV_VIEW_SETTING(BoneColor, ULONG)
KV_VIEW_SETTING(SelectedBoneColorPrimary, ULONG)
KV_VIEW_SETTING(SelectedBoneColor, ULONG)
KV_VIEW_SETTING(ToolColor, ULONG)
KV_VIEW_SETTING(ToolBackFaceColor, ULONG)
KV_VIEW_SETTING(WireFrameColor, ULONG)
KV_VIEW_SETTING(SelectionFillMode, ULONG)
KV_VIEW_SETTING(SelectionTransparency, float)
KV_VIEW_SETTING(GridRadius, float)
KV_VIEW_SETTING(AxisLength, float)
KV_VIEW_SETTING(GridSpacing, float)
KV_VIEW_SETTING(MajorGridSpacing, LONG)
KV_VIEW_SETTING(RedrawAllViewports, LONG)
KV_VIEW_SETTING(MoveAmount, float)
KV_VIEW_SETTING(ZoomAmount, float)
KV_VIEW_SETTING(ForwardAmount, float)

#undef KV_VIEW_SETTING

// ---- display flags -------------------------------------------------------------------

// The value is ORed in whole: bits of `flags` outside `mask` are set too.
static ULONG MergeFlags(ULONG current, ULONG mask, ULONG flags) noexcept
{
    // With current 0x0F, mask 0x03 and flags 0x10, the mask leaves 0x0C and the result is 0x1C. To
    // switch bits off, name them in the mask and leave them out of flags.
    return (current & ~mask) | flags;
}

STDMETHODIMP CCharacterView::SetDisplayFlagsAll(ULONG mask, ULONG flags) noexcept
{
    // All panes are updated before the change is announced, so a listener that reads the flags
    // back finds the new values everywhere.
    for (auto& pane : panes_)
        pane->displayFlags = MergeFlags(pane->displayFlags, mask, flags);
    FirePropertyChanged(0, L"DisplayFlags");
    return ScheduleRedraw(&root_);
}

STDMETHODIMP CCharacterView::SetDisplayFlags(SHORT pane, ULONG mask, ULONG flags) noexcept
{
    // PaneArgument turns the caller's pane number into the pane or an error. Only that pane is
    // redrawn, not the whole root.
    CViewportPane* target = nullptr;
    if (HRESULT hr = PaneArgument(pane, &target); FAILED(hr))
        return hr;
    target->displayFlags = MergeFlags(target->displayFlags, mask, flags);
    FirePropertyChanged(0, L"DisplayFlags");
    return ScheduleRedraw(target);
}

STDMETHODIMP CCharacterView::GetDisplayFlags(SHORT pane, ULONG mask, ULONG* pflags) noexcept
{
    CViewportPane* target = nullptr;
    if (HRESULT hr = PaneArgument(pane, &target); FAILED(hr))
        return hr;
    if (!pflags)
        return E_POINTER;
    *pflags = target->displayFlags & mask;
    return S_OK;
}

// ---- preferences -------------------------------------------------------------------------

void CCharacterView::ReleasePreferences() noexcept
{
    // Drops the parent in slot 0 along with the objects in the slots after it.
    for (auto& object : preferences_)
        object = nullptr;
}

bool CCharacterView::PreferenceObjectBound(PreferenceObject object) const noexcept
{
    return bool(preferences_[std::size_t(object) + 1]);
}

// Connects the view to the host's preference objects and loads the settings from them. Old
// bindings go first, so an early return leaves nothing bound from a previous host, while settings_
// keeps its current values.
void CCharacterView::BindPreferences() noexcept
{
    ReleasePreferences();
    if (!host_)
        return;
    ComPtr<IUserObject> ui;
    if (FAILED(host_->GetUserInterface(ui.put())) || !ui)
        return;
    if (FAILED(ui->GetObjectByPath(L"./Schema/Preferences", preferences_[0].put())) || !preferences_[0])
        return;
    // Borrowed pointers for ReadSettings; the references are held by the slots in preferences_. An
    // object that cannot be found stays null in both, and the others are still bound.
    IUserObject* bound[kPreferenceObjectCount] = {};
    for (int i = 0; i < kPreferenceObjectCount; ++i) {
        ComPtr<IUserObject>& slot = preferences_[std::size_t(i) + 1];
        if (FAILED(preferences_[0]->GetObjectByPath(PreferenceObjectName(PreferenceObject(i)), slot.put())))
            slot = nullptr;
        bound[i] = slot.Get();
    }
    ReadSettings(settings_, bound);
    // The coordinate system has to be in place before the panes are reset, so that the new views
    // are set up under it.
    SetViewState(RS_COORDSYSTEM, ULONG(settings_.coordSystem));
    ResetAllPanes();
}

// Takes over a change made on the preference side. Names that are not settings, null values and
// changes that ApplySettingChange turns down end here without effect.
void CCharacterView::OnPreferenceChanged(const wchar_t* name, const VARIANT* value) noexcept
{
    const SettingEntry* entry = FindSetting(name);
    if (!entry || !value)
        return;
    if (!ApplySettingChange(settings_, *entry, *value))
        return;
    // This setting needs more than being stored: it is also a view state, and the panes are reset
    // under it in the same order as in BindPreferences.
    if (std::wcscmp(entry->name, L"CoordSystem") == 0) {
        SetViewState(RS_COORDSYSTEM, ULONG(settings_.coordSystem));
        ResetAllPanes();
    }
}

void CCharacterView::ResetAllPanes() noexcept
{
    for (SHORT pane = 0; pane < kPaneCount; ++pane) {
        // The reset comes first, so that EnsureVisible works on the fresh view; the other way
        // round its adjustment would be lost.
        ResetAllViews(pane);
        EnsureVisible(pane);
    }
}

} // namespace kinovane
