/*
 * Checks searching, attributes and link editing on elements, each test starting from the same
 * small tree parsed afresh. Elements built by hand come from that document's pool and carry their
 * label in an attribute. Helpers then read the children back, so that a test compares plain lists
 * of strings after each change to the links.
 */
#include "XmlTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Tags = std::vector<std::string>;

// The document itself becomes Root, with the children group, item 2, ITEM 3 and tail; Item 1 sits
// inside group. The three spellings of item let the tests tell case-blind matching and search
// order apart.
class XmlElementTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(
            ParseText(document_,
                      "<Root id='r'><group id='g'><Item id='1'/></group><item id='2'/><ITEM id='3'/><tail/></Root>"),
            xmlOk);
    }

    // Appends new, empty elements with the given tags.
    std::vector<CXmlElement*> AddChildren(CXmlElement& parent, std::initializer_list<const char*> tags)
    {
        std::vector<CXmlElement*> added;
        for (const char* tag : tags) {
            CXmlElement* child = document_.ElementPool().Allocate();
            // The public interface has no way to set an element's tag, so the label is stored as
            // an attribute and GetTag stays empty.
            child->AddAttribute("tag", tag);
            EXPECT_TRUE(parent.AppendChild(child));
            added.push_back(child);
        }
        return added;
    }

    // The `tag` attributes of an element's children, checked in both directions.
    static std::vector<std::string> Order(const CXmlElement& parent)
    {
        std::vector<std::string> forward;
        for (const CXmlElement* e = parent.GetFirstChild(); e; e = e->GetNextSibling()) {
            EXPECT_EQ(e->GetParent(), &parent);
            forward.push_back(e->GetAttribute("tag"));
        }
        std::vector<std::string> backward;
        // Inserting at the front turns the backward walk into document order, so both lists are
        // equal only when the previous links mirror the next links.
        for (const CXmlElement* e = parent.GetLastChild(); e; e = e->GetPreviousSibling())
            backward.insert(backward.begin(), e->GetAttribute("tag"));
        EXPECT_EQ(forward, backward) << "sibling links disagree";
        EXPECT_EQ(parent.GetChildCount(), forward.size());
        return forward;
    }

    CXmlDocument document_;
};

TEST_F(XmlElementTest, FindElementSearchesDepthFirstFromItselfIgnoringCase)
{
    // The root's tag is read into the document, which is why the search matches its own starting
    // point.
    EXPECT_EQ(document_.FindElement("root"), &document_);
    EXPECT_EQ(document_.FindElement("item")->GetAttribute("id"), "1") << "the nested one comes first";
    const CXmlElement* second = document_.GetFirstChild()->GetNextSibling();
    EXPECT_EQ(second->FindElement("ITEM"), second);
    const CXmlElement* group = document_.GetFirstChild();
    EXPECT_EQ(group->FindElement("tail"), nullptr) << "the search stays below the element it starts from";
    // The nested Item has neither children nor siblings, so the search is back at its start at
    // once and must not climb into group.
    EXPECT_EQ(group->GetFirstChild()->FindElement("tail"), nullptr);
    EXPECT_NE(document_.FindElement("TAIL"), nullptr);
    EXPECT_EQ(document_.FindElement("missing"), nullptr);
    EXPECT_EQ(document_.FindElement(nullptr), nullptr);
}

TEST_F(XmlElementTest, AttributeLookupIgnoresCaseAndFindsTheFirst)
{
    CXmlElement* item = document_.FindElement("item");
    // The nested Item now holds id at index 0 and ID at index 1. Lookups in either case must give
    // index 0, and index 2 is the first one past the end.
    item->AddAttribute("ID", "again");
    EXPECT_EQ(item->FindAttribute("Id"), item->GetAttributeAt(0));
    EXPECT_EQ(item->GetAttribute("ID"), "1");
    EXPECT_EQ(item->GetAttribute("absent"), "");
    EXPECT_EQ(item->FindAttribute(nullptr), nullptr);
    EXPECT_EQ(item->GetAttribute(nullptr), "");
    EXPECT_EQ(item->GetAttributeAt(2), nullptr);
}

TEST_F(XmlElementTest, NameAttributeIsCachedOnFirstUse)
{
    CXmlElement* item = document_.FindElement("item");
    // This Item has no name attribute, so the call stores "" as the cached value.
    EXPECT_EQ(item->GetNameAttribute(), "");
    item->AddAttribute("Name", "late");
    EXPECT_EQ(item->GetNameAttribute(), "") << "the cache was already filled";

    CXmlElement* group = document_.FindElement("group");
    // Nothing has asked group for its name yet, so the attribute is in place before the cache is
    // filled.
    group->AddAttribute("NAME", "g1");
    EXPECT_EQ(group->GetNameAttribute(), "g1");
}

TEST_F(XmlElementTest, AttributesAreAddedAppendedAndRemovedByIdentity)
{
    CXmlElement* group = document_.FindElement("group");
    CXmlAttribute* added = group->AddAttribute("a", nullptr);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->value, "");

    // A record can also be taken from the pool and filled directly; AppendAttribute then stores
    // the pointer without copying, as the identity check below shows.
    CXmlAttribute* shared = document_.AttributePool().Allocate();
    shared->name = "b";
    shared->value = "2";
    EXPECT_TRUE(group->AppendAttribute(shared));
    EXPECT_FALSE(group->AppendAttribute(nullptr));
    // The three are id from the parsed text, then a, then b.
    ASSERT_EQ(group->GetAttributeCount(), 3u);
    EXPECT_EQ(group->GetAttributeAt(2), shared);

    // Equal in content to the added record but at another address, so removal must not match it.
    CXmlAttribute lookalike{"a", ""};
    EXPECT_FALSE(group->RemoveAttribute(&lookalike));
    EXPECT_TRUE(group->RemoveAttribute(added));
    EXPECT_FALSE(group->RemoveAttribute(added));
    EXPECT_EQ(group->GetAttributeCount(), 2u);
    // Removing a at index 1 moves b down from index 2.
    EXPECT_EQ(group->GetAttributeAt(1), shared);
}

TEST_F(XmlElementTest, UnlinkingKeepsBothSiblingChainsIntact)
{
    struct Case {
        int unlink;
        Tags remaining;
    };
    // The first, middle and last child each take a different path through UnlinkChild: the
    // parent's first pointer, both neighbours, or the parent's last pointer.
    const Case cases[] = {{0, {"b", "c"}}, {1, {"a", "c"}}, {2, {"a", "b"}}};
    for (const Case& c : cases) {
        // The parent is itself unlinked, but it comes from the same pool as its children, so
        // AppendChild accepts them.
        CXmlElement* parent = document_.ElementPool().Allocate();
        std::vector<CXmlElement*> children = AddChildren(*parent, {"a", "b", "c"});
        CXmlElement* removed = children[c.unlink];
        ASSERT_TRUE(parent->UnlinkChild(removed));
        EXPECT_EQ(Order(*parent), c.remaining);
        EXPECT_EQ(removed->GetParent(), nullptr);
        EXPECT_EQ(removed->GetNextSibling(), nullptr);
        EXPECT_EQ(removed->GetPreviousSibling(), nullptr);

        // Appending relies on the last-child pointer. After c is unlinked it must point to b, or d
        // would be chained behind the removed element.
        AddChildren(*parent, {"d"});
        Tags expected = c.remaining;
        expected.push_back("d");
        EXPECT_EQ(Order(*parent), expected) << "appending after an unlink";
    }
}

TEST_F(XmlElementTest, UnlinkAllChildrenEmptiesTheElement)
{
    CXmlElement* parent = document_.ElementPool().Allocate();
    std::vector<CXmlElement*> children = AddChildren(*parent, {"a", "b"});
    EXPECT_TRUE(parent->UnlinkAllChildren());
    EXPECT_EQ(parent->GetFirstChild(), nullptr);
    EXPECT_EQ(parent->GetLastChild(), nullptr);
    // The pointers can still be read after unlinking, because elements live as long as their
    // document.
    for (CXmlElement* child : children)
        EXPECT_EQ(child->GetParent(), nullptr);
}

TEST_F(XmlElementTest, LinksThatWouldCorruptTheTreeAreRefused)
{
    CXmlElement* group = document_.FindElement("group");
    CXmlElement* nested = group->GetFirstChild();
    CXmlDocument other;
    ASSERT_EQ(ParseText(other, "<x><y/></x>"), xmlOk);

    // Only direct children can be unlinked, and the parent of this element is group.
    EXPECT_FALSE(document_.UnlinkChild(nested)) << "not a child of the document";
    EXPECT_FALSE(document_.UnlinkChild(nullptr));
    EXPECT_FALSE(nested->AppendChild(nested)) << "itself";
    EXPECT_FALSE(nested->AppendChild(group)) << "an ancestor";
    // The document is an ancestor here as well, but it is already refused for being its own
    // document.
    EXPECT_FALSE(nested->AppendChild(&document_)) << "the document";
    EXPECT_FALSE(document_.AppendChild(other.GetFirstChild())) << "an element of another document";
    EXPECT_FALSE(document_.AppendChild(nullptr));

    // After all the refusals, the three child lists must read as they did after parsing.
    EXPECT_EQ(ChildTags(document_), (Tags{"group", "item", "ITEM", "tail"}));
    EXPECT_EQ(ChildTags(*group), (Tags{"Item"}));
    EXPECT_EQ(ChildTags(other), (Tags{"y"}));
}

TEST_F(XmlElementTest, AppendingALinkedElementMovesIt)
{
    CXmlElement* group = document_.FindElement("group");
    // The element before tail is ITEM 3. Taking it from the middle means item and tail have to be
    // joined to each other.
    CXmlElement* moved = document_.GetLastChild()->GetPreviousSibling();
    ASSERT_TRUE(group->AppendChild(moved));
    EXPECT_EQ(ChildTags(document_), (Tags{"group", "item", "tail"}));
    EXPECT_EQ(ChildTags(*group), (Tags{"Item", "ITEM"}));
    EXPECT_EQ(moved->GetParent(), group);
}

TEST_F(XmlElementTest, UserDataBindsAnElementToAnObject)
{
    int object = 0;
    CXmlElement* item = document_.FindElement("item");
    EXPECT_EQ(item->GetUserData(), 0u);
    item->SetUserData(reinterpret_cast<std::uintptr_t>(&object));
    // A second search returns the same element rather than a copy, so the pointer stored through
    // the first is found again.
    EXPECT_EQ(reinterpret_cast<int*>(document_.FindElement("item")->GetUserData()), &object);
}

TEST_F(XmlElementTest, NewElementsBelongToTheirDocument)
{
    // The pool sets the document on allocation, before any linking; AppendChild depends on that
    // when it compares the documents of parent and child.
    CXmlElement* fresh = document_.ElementPool().Allocate();
    EXPECT_EQ(fresh->GetDocument(), &document_);
    EXPECT_EQ(fresh->GetParent(), nullptr);
    EXPECT_EQ(fresh->GetTag(), "");
    EXPECT_EQ(document_.GetDocument(), &document_);
}
} // namespace
