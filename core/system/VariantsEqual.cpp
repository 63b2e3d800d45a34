/*
 * Compares two VARIANTs by value, first bringing integers of differing widths, or differing
 * floating kinds, to one common type. Other pairs must have the same type, so VT_I4 3 and VT_R8
 * 3.0 are unequal.
 */
#include "VariantsEqual.h"

namespace kinovane {

namespace {

bool IsIntegerType(VARTYPE type) noexcept
{
    switch (type) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

bool IsFloatingType(VARTYPE type) noexcept
{
    return type == VT_R4 || type == VT_R8 || type == VT_CY || type == VT_DATE;
}

// Both values converted to one type compare equal.
bool EqualAs(const VARIANT& a, const VARIANT& b, VARTYPE type) noexcept
{
    VARIANT left, right;
    // VariantChangeType clears its target before storing, so both must be valid, empty VARIANTs
    // first.
    VariantInit(&left);
    VariantInit(&right);
    bool equal = false;
    // The results go to separate VARIANTs, which leaves the const inputs unchanged despite the
    // casts.
    if (SUCCEEDED(VariantChangeType(&left, const_cast<VARIANT*>(&a), 0, type)) &&
        SUCCEEDED(VariantChangeType(&right, const_cast<VARIANT*>(&b), 0, type)))
        equal = type == VT_INT ? V_INT(&left) == V_INT(&right) : V_R8(&left) == V_R8(&right);
    VariantClear(&left);
    VariantClear(&right);
    return equal;
}

} // namespace

bool VariantsEqual(const VARIANT& a, const VARIANT& b) noexcept
{
    if (&a == &b)
        return true;
    if (IsIntegerType(V_VT(&a)) && IsIntegerType(V_VT(&b)))
        return EqualAs(a, b, VT_INT);
    if (IsFloatingType(V_VT(&a)) && IsFloatingType(V_VT(&b)))
        return EqualAs(a, b, VT_R8);
    if (V_VT(&a) != V_VT(&b))
        return false;
    // Both interface types keep their pointer in the same place, so V_UNKNOWN reads either.
    if (V_VT(&a) == VT_DISPATCH || V_VT(&a) == VT_UNKNOWN)
        return V_UNKNOWN(&a) == V_UNKNOWN(&b);
    return VarCmp(const_cast<VARIANT*>(&a), const_cast<VARIANT*>(&b), LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

} // namespace kinovane
