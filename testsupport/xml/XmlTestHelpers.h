// Small helpers shared by the XML tests.
#pragma once

#include "XmlDocument.h"

#include <string>
#include <string_view>
#include <vector>

inline int ParseText(CXmlDocument& document, std::string_view text, bool strict = true)
{
    return document.Parse(text.data(), text.size(), strict);
}

// The tags of an element's children, in order.
inline std::vector<std::string> ChildTags(const CXmlElement& element)
{
    std::vector<std::string> tags;
    for (const CXmlElement* child = element.GetFirstChild(); child; child = child->GetNextSibling())
        tags.push_back(child->GetTag());
    return tags;
}
