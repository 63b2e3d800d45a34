// Values read from property tables and not yet set, kept in buffers that one
// reading of a stream reuses from object to object.
#pragma once

#include "streams/StreamPropertyCache.h"

#include <oaidl.h>

#include <vector>

namespace kinovane {

// A value read from a property table. A value of a property that the
// object's class hierarchy does not declare is kept as a stored value only
// (`stored`): never through that other class's emulated property, system
// attribute or command.
struct LoadedValue {
    const StreamProperty* property = nullptr;
    VARIANT value;
    bool stored = false;
};

// A buffer of loaded values that a reading lends out while it is free.
struct LoadedValueBuffer {
    std::vector<LoadedValue> items;
    bool lent = false;
};

// The values of one step of a reading; clears them when it ends. It uses the
// reading's buffer, or its own where that buffer is lent out already.
class CLoadedValues {
public:
    explicit CLoadedValues(LoadedValueBuffer& buffer) noexcept
        : buffer_(buffer.lent ? nullptr : &buffer), items_(buffer_ ? buffer.items : own_)
    {
        if (buffer_)
            buffer_->lent = true;
        items_.clear();
    }
    ~CLoadedValues()
    {
        // Most values were taken by the objects they were read for.
        for (LoadedValue& item : items_)
            if (V_VT(&item.value) != VT_EMPTY)
                VariantClear(&item.value);
        items_.clear();
        if (buffer_)
            buffer_->lent = false;
    }
    CLoadedValues(const CLoadedValues&) = delete;
    CLoadedValues& operator=(const CLoadedValues&) = delete;

    std::vector<LoadedValue>& Items() noexcept { return items_; }

private:
    std::vector<LoadedValue> own_;
    LoadedValueBuffer* buffer_;
    std::vector<LoadedValue>& items_;
};

} // namespace kinovane
