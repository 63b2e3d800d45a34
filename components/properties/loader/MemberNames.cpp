/*
 * Looks up a member's texts by type and id in a two-level cache, asking the type information only
 * on a miss and remembering failed lookups too.
 */
#include "MemberNames.h"

#include <new>

namespace kinovane::properties {

const CMemberNames::Texts* CMemberNames::Find(ITypeInfo* info, MEMBERID id) noexcept
{
    if (!info)
        return nullptr;
    try {
        Type& type = types_[info];
        if (!type.info)
            type.info = ComPtr<ITypeInfo>(info);
        const auto known = type.members.find(id);
        if (known != type.members.end())
            return &known->second;
        Texts texts;
        // A failure is stored as two null texts, so later calls for this id don't ask again.
        if (FAILED(info->GetDocumentation(id, texts.name.put(), texts.description.put(), nullptr, nullptr))) {
            texts.name.Reset(nullptr);
            texts.description.Reset(nullptr);
        }
        return &type.members.emplace(id, std::move(texts)).first->second;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace kinovane::properties
