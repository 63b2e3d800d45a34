/*
 * Implements searching and editing of the element tree. Children form a doubly linked list between
 * firstChild_ and lastChild_, and each linked child points back to its parent, so AppendChild and
 * UnlinkChild have to update all of these together. Attributes are pointers to records from the
 * document's pool, kept in the order they were added. The value of the name attribute is cached
 * apart from that list.
 */
#include "XmlElement.h"

#include "XmlDocument.h"
#include "XmlText.h"

#include <algorithm>
#include <new>

namespace {
// Returned by reference for absent attributes, so it has to outlive every call.
const std::string kEmpty;
}

// Walks the whole chain, as no count is stored; the cost grows with the number of children.
std::size_t CXmlElement::GetChildCount() const
{
    std::size_t count = 0;
    for (const CXmlElement* child = firstChild_; child; child = child->nextSibling_)
        ++count;
    return count;
}

CXmlElement* CXmlElement::FindElement(const char* tag) const
{
    if (!tag)
        return nullptr;
    // Walked without recursion: trees built by hand are not bound in depth.
    const CXmlElement* element = this;
    for (;;) {
        if (EqualsNoCase(element->tag_, tag))
            return const_cast<CXmlElement*>(element);
        if (element->firstChild_) {
            element = element->firstChild_;
            continue;
        }
        // At a leaf, climb to the nearest ancestor with a next sibling, but not past the starting
        // element, whose own siblings are outside the search.
        while (element != this && !element->nextSibling_)
            element = element->parent_;
        if (element == this)
            return nullptr;
        element = element->nextSibling_;
    }
}

CXmlAttribute* CXmlElement::GetAttributeAt(std::size_t index) const
{
    return index < attributes_.size() ? attributes_[index] : nullptr;
}

CXmlAttribute* CXmlElement::FindAttribute(const char* name) const
{
    if (!name)
        return nullptr;
    for (CXmlAttribute* attribute : attributes_)
        if (EqualsNoCase(attribute->name, name))
            return attribute;
    return nullptr;
}

const std::string& CXmlElement::GetAttribute(const char* name) const
{
    const CXmlAttribute* attribute = FindAttribute(name);
    return attribute ? attribute->value : kEmpty;
}

// Absence is cached too, as "". A name attribute added after the first call is therefore not seen
// here, though GetAttribute finds it.
const std::string& CXmlElement::GetNameAttribute() const
{
    if (!nameKnown_)
        CacheName(GetAttribute("name"));
    return nameCache_;
}

void CXmlElement::CacheName(const std::string& value) const
{
    nameCache_ = value;
    nameKnown_ = true;
}

CXmlAttribute* CXmlElement::AddAttribute(const char* name, const char* value)
{
    if (!document_)
        return nullptr;
    CXmlAttribute* record = document_->AttributePool().Allocate();
    if (!record)
        return nullptr;
    // The record is filled before it is appended, so running out of memory leaves the attribute
    // list as it was.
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
        attributes_.push_back(record);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CXmlElement::RemoveAttribute(CXmlAttribute* record)
{
    auto found = std::find(attributes_.begin(), attributes_.end(), record);
    if (found == attributes_.end())
        return false;
    // Later attributes move down one index.
    attributes_.erase(found);
    return true;
}

// All refusals come before the first link is changed, so a false return leaves both trees as they
// were.
bool CXmlElement::AppendChild(CXmlElement* child)
{
    if (!child || child->document_ == child || child->document_ != document_)
        return false;
    for (const CXmlElement* ancestor = this; ancestor; ancestor = ancestor->parent_)
        if (ancestor == child)
            return false;

    // Must come before lastChild_ is read. When b is appended again to a parent holding a and b,
    // unlinking first makes a the last child; otherwise b would become its own previous sibling.
    if (child->parent_)
        child->parent_->UnlinkChild(child);
    child->document_ = document_;
    child->parent_ = this;
    child->previousSibling_ = lastChild_;
    child->nextSibling_ = nullptr;
    if (lastChild_)
        lastChild_->nextSibling_ = child;
    else
        firstChild_ = child;
    lastChild_ = child;
    return true;
}

// Where the child has no neighbour on one side, the parent's own end pointer is moved instead. The
// child keeps its document and its subtree, so it can be linked again.
bool CXmlElement::UnlinkChild(CXmlElement* child)
{
    if (!child || child->parent_ != this)
        return false;
    if (child->previousSibling_)
        child->previousSibling_->nextSibling_ = child->nextSibling_;
    else
        firstChild_ = child->nextSibling_;
    if (child->nextSibling_)
        child->nextSibling_->previousSibling_ = child->previousSibling_;
    else
        lastChild_ = child->previousSibling_;
    child->previousSibling_ = nullptr;
    child->nextSibling_ = nullptr;
    child->parent_ = nullptr;
    return true;
}

bool CXmlElement::UnlinkAllChildren()
{
    // Each call moves firstChild_ on to the next sibling, so the loop ends when the chain is
    // empty.
    while (firstChild_)
        UnlinkChild(firstChild_);
    return true;
}
