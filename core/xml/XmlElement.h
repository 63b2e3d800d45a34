// One element of a parsed XML tree, with its attributes and links.
#pragma once

#include "XmlBlockPool.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CXmlDocument;

// An attribute as read: name and value in the document's 8-bit text, entities
// of the value already decoded.
struct CXmlAttribute {
    std::string name;
    std::string value;
};

// Elements live in their document's pool and die with the document; they are
// never created or destroyed on their own, so pointers between them stay valid.
class CXmlElement {
public:
    CXmlElement(const CXmlElement&) = delete;
    CXmlElement& operator=(const CXmlElement&) = delete;

    const std::string& GetTag() const { return tag_; }
    const std::string& GetText() const { return text_; }

    // A value of the caller's own, 0 until set (the reader never sets it). It is
    // pointer-sized because walkers bind elements to their objects through it.
    std::uintptr_t GetUserData() const { return userData_; }
    void SetUserData(std::uintptr_t value) { userData_ = value; }

    // Links; null when absent. A document is its own document.
    CXmlDocument* GetDocument() const { return document_; }
    CXmlElement* GetParent() const { return parent_; }
    CXmlElement* GetFirstChild() const { return firstChild_; }
    CXmlElement* GetLastChild() const { return lastChild_; }
    CXmlElement* GetNextSibling() const { return nextSibling_; }
    CXmlElement* GetPreviousSibling() const { return previousSibling_; }
    std::size_t GetChildCount() const;

    // Depth-first in document order, this element first; tags compare without
    // regard to case. Null when nothing matches or `tag` is null.
    CXmlElement* FindElement(const char* tag) const;

    std::size_t GetAttributeCount() const { return attributes_.size(); }
    // Null for an index past the end.
    CXmlAttribute* GetAttributeAt(std::size_t index) const;
    // The first attribute of that name (without regard to case); null when absent.
    CXmlAttribute* FindAttribute(const char* name) const;
    // The value of FindAttribute, or "" when absent.
    const std::string& GetAttribute(const char* name) const;
    // The value of the `name` attribute, cached on first use ("" when absent).
    const std::string& GetNameAttribute() const;

    // Takes a record from the document's pool and appends it; null names and
    // values count as "". Null when no record can be had.
    CXmlAttribute* AddAttribute(const char* name, const char* value);
    bool AppendAttribute(CXmlAttribute* record);
    // Removes the record (by identity); its pool slot stays used.
    bool RemoveAttribute(CXmlAttribute* record);

    // Links `child` as the last child. An element linked elsewhere is moved.
    // Refused (false) for null, for an element of another document, for a
    // document, and for this element or one of its ancestors, which would
    // make the tree a cycle.
    bool AppendChild(CXmlElement* child);
    // False when `child` is not a child of this element.
    bool UnlinkChild(CXmlElement* child);
    bool UnlinkAllChildren();

protected:
    CXmlElement() = default;
    ~CXmlElement() = default;

private:
    template <class>
    friend class CXmlBlockPool;
    friend class CXmlDocument;
    friend class CXmlElementPool;
    friend class CXmlReader;

    void CacheName(const std::string& value) const;

    CXmlDocument* document_ = nullptr;
    std::uintptr_t userData_ = 0;
    std::string tag_;
    std::string text_;
    std::vector<CXmlAttribute*> attributes_;
    mutable std::string nameCache_;
    mutable bool nameKnown_ = false;

    CXmlElement* parent_ = nullptr;
    CXmlElement* previousSibling_ = nullptr;
    CXmlElement* nextSibling_ = nullptr;
    CXmlElement* firstChild_ = nullptr;
    CXmlElement* lastChild_ = nullptr;
};
