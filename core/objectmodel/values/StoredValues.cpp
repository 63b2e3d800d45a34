// Values kept under a property that the object's class does not declare.
#include "tree/UserObject.h"

#include "classes/UserClassRoot.h"
#include "tree/Locks.h"
#include "values/ValueNodePool.h"
#include "com/BestEffort.h"

namespace kinovane {

// Stores the value as given, with no coercion and no change event, unlike SetValueInternal. An
// empty value removes the node.
HRESULT CUserObject::SetStoredValue(CUserObject* propertyObject, IUserProperty* property, const VARIANT& value) noexcept
{
    if (!propertyObject || !property)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    ComPtr<IUserDataType> dataType;
    BestEffort(property->get_DataType(dataType.put()));
    CValueNode* node = FindValueNode(propertyObject);
    VARIANT old;
    VariantInit(&old);
    // The old value must be copied before its node is cleared or released: OnValueChanged needs it
    // afterwards to take this object off the former target's referrer list.
    if (node)
        VariantCopy(&old, &node->value);
    HRESULT hr = S_OK;
    if (V_VT(&value) == VT_EMPTY) {
        if (node)
            RemoveValueNode(node);
    } else if (node) {
        VariantClear(&node->value);
        hr = VariantCopy(&node->value, const_cast<VARIANT*>(&value));
    } else {
        // Nodes come from the root's pool, so an object without a root cannot store a new value.
        CValueNode* fresh = root_ ? root_->ValuePool().Allocate() : nullptr;
        if (!fresh) {
            VariantClear(&old);
            return E_OUTOFMEMORY;
        }
        fresh->property = property;
        fresh->propertyObject = propertyObject;
        hr = VariantCopy(&fresh->value, const_cast<VARIANT*>(&value));
        fresh->next = values_;
        values_ = fresh;
    }
    // Keeps the record of which objects refer to which.
    if (dataType && SUCCEEDED(hr))
        OnValueChanged(dataType.Get(), value, old);
    VariantClear(&old);
    return hr;
}

} // namespace kinovane
