// Tables that bind attribute names to the value objects of an instance.
#pragma once

#include "UiValues.h"

#include <cstddef>
#include <span>

namespace kinovane {

// One attribute of class T: the value object that stores it, a callback that
// runs after it is set, or both.
template <class T>
struct UiAttributeEntry {
    const char* name;
    CUiValue* (*member)(T& self);
    void (*callback)(T& self, const char* text);
};

// 0 applied, 1 when the name is not in the table or the value refused the
// text. The callback runs even when the value refused.
template <class T>
int SetAttributeFromTable(T& self, std::span<const UiAttributeEntry<T>> table, const char* name, const char* text)
{
    for (const UiAttributeEntry<T>& entry : table) {
        if (!UiNameEquals(entry.name, name))
            continue;
        const int result = entry.member ? entry.member(self)->Parse(text ? text : "") : 0;
        if (entry.callback)
            entry.callback(self, text ? text : "");
        return result;
    }
    return 1;
}

// 0 written (an entry without a value leaves the buffer unchanged), 1 when
// the name is unknown or the buffer too small.
template <class T>
int GetAttributeFromTable(T& self, std::span<const UiAttributeEntry<T>> table, const char* name, char* buffer,
                          std::size_t size)
{
    for (const UiAttributeEntry<T>& entry : table) {
        if (!UiNameEquals(entry.name, name))
            continue;
        return entry.member ? entry.member(self)->Format(buffer, size) : 0;
    }
    return 1;
}

// The class's own table first, then the attributes of its base class.
template <class T, class Base>
int SetOwnThenBase(T& self, std::span<const UiAttributeEntry<T>> table, const char* name, const char* text)
{
    const int result = SetAttributeFromTable<T>(self, table, name, text);
    return result == 1 ? self.Base::SetAttribute(name, text) : result;
}

template <class T, class Base>
int GetOwnThenBase(T& self, std::span<const UiAttributeEntry<T>> table, const char* name, char* buffer,
                   std::size_t size)
{
    const int result = GetAttributeFromTable<T>(self, table, name, buffer, size);
    return result == 1 ? self.Base::GetAttribute(name, buffer, size) : result;
}

} // namespace kinovane
