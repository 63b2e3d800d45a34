/*
 * Maps pairs of object and kind to numbers in one linear list that Issue fills, Resolve searches
 * and Withdraw prunes, so a number stands for an object only while its entry exists.
 */
#include "FormatObjectTokens.h"

#include <algorithm>
#include <random>

namespace kinovane::pluginhost {

CFormatObjectTokens::CFormatObjectTokens() : next_(std::random_device{}()) {}

UINT CFormatObjectTokens::Issue(DWORD kind, void* object) noexcept
{
    if (!object)
        return 0;
    for (const Entry& entry : entries_)
        if (entry.object == object && entry.kind == kind)
            return entry.token;
    // Zero means "no token", so the counter steps over it when it wraps: after 0xFFFFFFFF comes 1.
    if (++next_ == 0)
        ++next_;
    try {
        entries_.push_back({next_, kind, object});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return next_;
}

void* CFormatObjectTokens::Resolve(UINT token, DWORD kind) const noexcept
{
    if (token == 0)
        return nullptr;
    for (const Entry& entry : entries_)
        if (entry.token == token)
            return entry.kind == kind ? entry.object : nullptr;
    return nullptr;
}

void CFormatObjectTokens::Withdraw(const void* object) noexcept
{
    std::erase_if(entries_, [object](const Entry& entry) { return entry.object == object; });
}

} // namespace kinovane::pluginhost
