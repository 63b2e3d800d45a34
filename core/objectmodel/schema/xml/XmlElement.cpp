/*
 * Keeps the element tree as plain links between parent, siblings and first and last child, with
 * attributes as a list of pointers. Elements and attribute records come from the document's pools,
 * so unlinking or removing one frees nothing. AppendChild and UnlinkChild keep the links
 * consistent on both sides, and the searches compare names without regard to case.
 */
#include "XmlElement.h"

#include "XmlDocument.h"
#include "XmlText.h"

#include <algorithm>
#include <new>

namespace {
const std::string kEmpty;
}

std::size_t CXmlElement::GetChildCount() const
{
    std::size_t count = 0;
    for (const CXmlElement* child = m_firstChild; child; child = child->m_nextSibling)
        ++count;
    return count;
}

// Searches this element first and then its descendants in document order, and returns the first
// match.
CXmlElement* CXmlElement::FindElement(const char* tag) const
{
    if (!tag)
        return nullptr;
    // Walked without recursion: trees built by hand are not bound in depth.
    const CXmlElement* element = this;
    for (;;) {
        if (EqualsNoCase(element->m_tag, tag))
            return const_cast<CXmlElement*>(element);
        if (element->m_firstChild) {
            element = element->m_firstChild;
            continue;
        }
        // Climbs until an ancestor has a next sibling. Testing for the starting element first
        // keeps the search from running on into its own siblings.
        while (element != this && !element->m_nextSibling)
            element = element->m_parent;
        if (element == this)
            return nullptr;
        element = element->m_nextSibling;
    }
}

CXmlAttribute* CXmlElement::GetAttributeAt(std::size_t index) const
{
    return index < m_attributes.size() ? m_attributes[index] : nullptr;
}

CXmlAttribute* CXmlElement::FindAttribute(const char* name) const
{
    if (!name)
        return nullptr;
    for (CXmlAttribute* attribute : m_attributes)
        if (EqualsNoCase(attribute->name, name))
            return attribute;
    return nullptr;
}

const std::string& CXmlElement::GetAttribute(const char* name) const
{
    const CXmlAttribute* attribute = FindAttribute(name);
    return attribute ? attribute->value : kEmpty;
}

const std::string& CXmlElement::GetNameAttribute() const
{
    // The reader fills the cache while it parses, so the search is for elements it gave no name. A
    // missing name is cached as empty text, and the search is not repeated.
    if (!m_nameKnown)
        CacheName(GetAttribute("name"));
    return m_nameCache;
}

void CXmlElement::CacheName(const std::string& value) const
{
    m_nameCache = value;
    m_nameKnown = true;
}

CXmlAttribute* CXmlElement::AddAttribute(const char* name, const char* value)
{
    if (!m_document)
        return nullptr;
    // A record that cannot be filled or appended below stays unused in the pool and is freed with
    // it.
    CXmlAttribute* record = m_document->AttributePool().Allocate();
    if (!record)
        return nullptr;
    try {
        record->name = name ? name : "";
        record->value = value ? value : "";
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return AppendAttribute(record) ? record : nullptr;
}

bool CXmlElement::AppendAttribute(CXmlAttribute* record)
{
    if (!record)
        return false;
    try {
        m_attributes.push_back(record);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CXmlElement::RemoveAttribute(CXmlAttribute* record)
{
    auto found = std::find(m_attributes.begin(), m_attributes.end(), record);
    if (found == m_attributes.end())
        return false;
    m_attributes.erase(found);
    return true;
}

bool CXmlElement::AppendChild(CXmlElement* child)
{
    // Refuses the document itself, which is its own m_document, and elements of another document,
    // whose pool may be freed while this tree still points into it.
    if (!child || child->m_document == child || child->m_document != m_document)
        return false;
    // The walk starts at this element, so neither it nor one of its ancestors can become its child
    // and close a loop.
    for (const CXmlElement* ancestor = this; ancestor; ancestor = ancestor->m_parent)
        if (ancestor == child)
            return false;

    // Appending an element that already has a parent moves it; a child of this element goes to the
    // end.
    if (child->m_parent)
        child->m_parent->UnlinkChild(child);
    child->m_document = m_document;
    child->m_parent = this;
    child->m_previousSibling = m_lastChild;
    child->m_nextSibling = nullptr;
    if (m_lastChild)
        m_lastChild->m_nextSibling = child;
    else
        m_firstChild = child;
    m_lastChild = child;
    return true;
}

bool CXmlElement::UnlinkChild(CXmlElement* child)
{
    if (!child || child->m_parent != this)
        return false;
    if (child->m_previousSibling)
        child->m_previousSibling->m_nextSibling = child->m_nextSibling;
    else
        m_firstChild = child->m_nextSibling;
    if (child->m_nextSibling)
        child->m_nextSibling->m_previousSibling = child->m_previousSibling;
    else
        m_lastChild = child->m_previousSibling;
    // With its links cleared the element is the root of its own subtree, keeps its children and
    // can be appended again.
    child->m_previousSibling = nullptr;
    child->m_nextSibling = nullptr;
    child->m_parent = nullptr;
    return true;
}

bool CXmlElement::UnlinkAllChildren()
{
    // Each pass moves m_firstChild on to the next sibling, so the loop ends with both ends null.
    while (m_firstChild)
        UnlinkChild(m_firstChild);
    return true;
}
