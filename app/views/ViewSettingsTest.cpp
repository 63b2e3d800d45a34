/*
 * Tests the settings table and its conversions on a plain ViewSettings, with no view or host. The
 * cases follow a value's path: finding the entry by name, storing a change that arrives in various
 * VARIANT types, and turning the field back into a VARIANT.
 */
#include "ViewSettings.h"

#include <gtest/gtest.h>

#include <oleauto.h>

namespace kinovane {
namespace {

// Writes the 32-bit member whatever the type says, so it suits 32-bit integer types only.
VARIANT Of(VARTYPE type, LONG bits)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = type;
    V_I4(&v) = bits;
    return v;
}

VARIANT OfFloat(float value)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_R4;
    V_R4(&v) = value;
    return v;
}

TEST(ViewSettings, EveryPreferenceNameOfTheTableIsFoundOnce)
{
    EXPECT_EQ(SettingTable().size(), 41u);
    // The lookup returns the first match, so comparing addresses also catches a duplicate name:
    // the later entry would get the earlier one's address.
    for (const SettingEntry& entry : SettingTable())
        EXPECT_EQ(FindSetting(entry.name), &entry) << entry.name;
    EXPECT_EQ(FindSetting(L"NoSuchPreference"), nullptr);
}

TEST(ViewSettings, ChangesAreConvertedByTheirVariantTypeAndWrongTypesIgnored)
{
    ViewSettings settings;
    // A float arriving for a float field keeps its value, not its bits.
    ASSERT_TRUE(ApplySettingChange(settings, *FindSetting(L"GridSpacing"), OfFloat(2.5f)));
    EXPECT_FLOAT_EQ(settings.gridSpacing, 2.5f);
    // An integer for a float field is converted.
    ASSERT_TRUE(ApplySettingChange(settings, *FindSetting(L"GridRadius"), Of(VT_I4, 120)));
    EXPECT_FLOAT_EQ(settings.gridRadius, 120);
    // A colour keeps its 32 bits, signed or not.
    ASSERT_TRUE(ApplySettingChange(settings, *FindSetting(L"BackColor"), Of(VT_I4, LONG(0xFF123456))));
    EXPECT_EQ(settings.backColor, 0xFF123456u);
    // A float for a colour is converted, not reinterpreted.
    ASSERT_TRUE(ApplySettingChange(settings, *FindSetting(L"GridColor"), OfFloat(255)));
    // The float 255 has the bits 0x437F0000, so a raw copy would not give 255.
    EXPECT_EQ(settings.gridColor, 255u);
    // A Bool for a 16-bit switch.
    VARIANT on;
    VariantInit(&on);
    V_VT(&on) = VT_BOOL;
    V_BOOL(&on) = VARIANT_TRUE;
    ASSERT_TRUE(ApplySettingChange(settings, *FindSetting(L"SnapXToGrid"), on));
    // VARIANT_TRUE is -1 and keeps that value as a 16-bit integer.
    EXPECT_EQ(settings.snapXToGrid, -1);

    // Taken after the successful changes, so the comparisons at the end show that the refused
    // values altered nothing.
    const ViewSettings before = settings;
    VARIANT text;
    VariantInit(&text);
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(L"not a number");
    // These names cover the float, colour, short and long targets.
    for (const wchar_t* name : {L"GridSpacing", L"BackColor", L"SnapToGrid", L"MajorGridSpacing"})
        EXPECT_FALSE(ApplySettingChange(settings, *FindSetting(name), text)) << name;
    VariantClear(&text);
    VARIANT empty;
    // Despite its name this holds a null VT_UNKNOWN; a real VT_EMPTY would convert to 0 and be
    // accepted.
    VariantInit(&empty);
    V_VT(&empty) = VT_UNKNOWN;
    V_UNKNOWN(&empty) = nullptr;
    EXPECT_FALSE(ApplySettingChange(settings, *FindSetting(L"GridSpacing"), empty));
    EXPECT_FLOAT_EQ(settings.gridSpacing, before.gridSpacing);
    EXPECT_EQ(settings.backColor, before.backColor);
    EXPECT_EQ(settings.snapToGrid, before.snapToGrid);
    EXPECT_EQ(settings.majorGridSpacing, before.majorGridSpacing);
}

TEST(ViewSettings, PutsWriteBackWithTheTablesTypes)
{
    ViewSettings settings;
    settings.backColor = 0xFF010203;
    settings.snapToGrid = -1;
    settings.gridSpacing = 2;
    settings.majorGridSpacing = 7;
    struct Case {
        const wchar_t* name;
        VARTYPE type;
    };
    // The last two entries have no put type and must give an empty VARIANT, although their fields
    // hold values.
    const Case cases[] = {{L"BackColor", VT_I4},        {L"SnapToGrid", VT_I2},        {L"GridSpacing", VT_R4},
                          {L"MajorGridSpacing", VT_I4}, {L"SelectionFillMode", VT_I4}, {L"RedrawAllViewports", VT_I2},
                          {L"CoordSystem", VT_EMPTY},   {L"XAxisColor", VT_EMPTY}};
    for (const Case& c : cases)
        EXPECT_EQ(SettingAsVariant(settings, *FindSetting(c.name)).vt, c.type) << c.name;
    VARIANT color = SettingAsVariant(settings, *FindSetting(L"BackColor"));
    VARIANT snap = SettingAsVariant(settings, *FindSetting(L"SnapToGrid"));
    VARIANT spacing = SettingAsVariant(settings, *FindSetting(L"GridSpacing"));
    VARIANT major = SettingAsVariant(settings, *FindSetting(L"MajorGridSpacing"));
    // As a LONG the colour is -16711165; the cast back to ULONG shows that no bit was lost, top
    // byte included.
    EXPECT_EQ(ULONG(V_I4(&color)), 0xFF010203u) << "the colour's bits unchanged";
    EXPECT_EQ(V_I2(&snap), -1);
    EXPECT_EQ(V_R4(&spacing), 2.0f);
    EXPECT_EQ(V_I4(&major), 7);
}

} // namespace
} // namespace kinovane
