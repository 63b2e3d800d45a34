/*
 * Chooses the conversion table for each kind of data type. ValueTypeOf takes its answer from the
 * same table, so the type in which a value is held and the code that converts it cannot disagree;
 * for Percent, both come from the VT_R4 table it shares with Float.
 */
#include "DataTypeKind.h"
#include "ValueOps.h"

namespace kinovane {
namespace datatypes {

const ValueOps& OpsFor(DataTypeKind kind) noexcept
{
    switch (kind) {
    case DataTypeKind::Bool:
        return BoolOps();
    case DataTypeKind::Float:
    case DataTypeKind::Percent:
        return NumericOps(VT_R4);
    case DataTypeKind::Double:
        return NumericOps(VT_R8);
    case DataTypeKind::Char:
        return NumericOps(VT_I1);
    case DataTypeKind::Byte:
        return NumericOps(VT_UI1);
    case DataTypeKind::Short:
        return NumericOps(VT_I2);
    case DataTypeKind::Word:
        return NumericOps(VT_UI2);
    case DataTypeKind::Long:
        return NumericOps(VT_I4);
    case DataTypeKind::Dword:
        return NumericOps(VT_UI4);
    case DataTypeKind::Int:
        return NumericOps(VT_INT);
    case DataTypeKind::Uint:
        return NumericOps(VT_UINT);
    case DataTypeKind::Color:
        return ColorOps();
    case DataTypeKind::Enum:
        return EnumOps();
    case DataTypeKind::Flags:
        return FlagsOps();
    case DataTypeKind::Invoke:
        return InvokeOps();
    case DataTypeKind::ObjectRef:
        return ObjectRefOps();
    case DataTypeKind::Unknown:
        return UnknownOps();
    case DataTypeKind::Collection:
        return CollectionOps();
    // The text-like kinds leave the switch and share TextOps. They are listed instead of using a
    // default label, so that a compiler can warn when a new kind is not handled.
    case DataTypeKind::Text:
    case DataTypeKind::File:
    case DataTypeKind::Static:
    case DataTypeKind::Clsid:
    case DataTypeKind::ObjectPath:
        break;
    }
    return TextOps();
}

} // namespace datatypes

VARTYPE ValueTypeOf(DataTypeKind kind) noexcept
{
    return datatypes::OpsFor(kind).type;
}

} // namespace kinovane
