/*
 * Coerces a value to a data type: text goes through the type's own reader, anything else through
 * ChangeType.
 */
#include "ValueOps.h"
#include "VariantHelpers.h"

namespace kinovane::datatypes {

HRESULT CoerceByCommonRule(const ValueOps& ops, const VARIANT& source, VARIANT& result, ValueSite& site)
{
    if (source.vt == VT_BSTR)
        return ops.fromText(ops, source.bstrVal, result, site);
    return ChangeType(source, ops.type, site.Conventions().locale, result);
}

} // namespace kinovane::datatypes
