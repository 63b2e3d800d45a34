// A batch of collection changes reaches the receiver's methods by kind, and
// refused arguments deliver nothing.
#include <gtest/gtest.h>

#include "com/CollectionBatch.h"

#include <string>
#include <vector>

namespace kinovane {
namespace {

// DeliverCollectionBatch is a template that reaches these fields by name, so a plain struct can
// stand in for the interface's own change record.
struct Change {
    long kind;
    IDispatch* collection;
    IDispatch* item;
    DISPID dispid;
    VARIANT value;
};

struct Receiver {
    HRESULT ItemChanged(IDispatch*, DISPID dispid, LPCWSTR name, VARIANT* value, long)
    {
        // The text records what arrived: "named" would appear if a name were passed, and the value
        // is added only for VT_I4.
        calls.push_back("changed " + std::to_string(dispid) + (name ? " named" : "") +
                        (value && value->vt == VT_I4 ? " " + std::to_string(value->lVal) : ""));
        return S_OK;
    }
    HRESULT ItemAdded(IDispatch*, IDispatch*, long)
    {
        calls.push_back("added");
        return S_OK;
    }
    HRESULT ItemRemoved(IDispatch*, IDispatch*)
    {
        calls.push_back("removed");
        return S_OK;
    }
    std::vector<std::string> calls;
};

TEST(CollectionBatch, EachChangeGoesToTheMethodOfItsKindInOrder)
{
    // Zeroing gives each change kind 0, null pointers and an empty value, so the lines below set
    // only what matters.
    Change changes[5] = {};
    changes[0].kind = 1;
    changes[1].kind = 0;
    changes[1].dispid = 7;
    changes[1].value.vt = VT_I4;
    changes[1].value.lVal = 42;
    changes[2].kind = 3; // ignored by receivers
    changes[3].kind = 2;
    changes[4].kind = -1;
    Receiver receiver;
    EXPECT_EQ(DeliverCollectionBatch(receiver, 5, changes), S_OK);
    // Five changes give three calls: kinds 3 and -1 are skipped without stopping the batch or
    // failing it.
    EXPECT_EQ(receiver.calls, (std::vector<std::string>{"added", "changed 7 42", "removed"}));
}

TEST(CollectionBatch, RefusedArgumentsDeliverNothing)
{
    // Its kind is 0, so a delivery despite the negative count would leave a call in the list.
    Change change{};
    Receiver receiver;
    EXPECT_EQ(DeliverCollectionBatch(receiver, -1, &change), E_INVALIDARG);
    // The cast gives the template a type to deduce, which a bare nullptr would not.
    EXPECT_EQ(DeliverCollectionBatch(receiver, 1, static_cast<Change*>(nullptr)), E_POINTER);
    // An empty batch needs no array, so null is accepted with a count of 0.
    EXPECT_EQ(DeliverCollectionBatch(receiver, 0, static_cast<Change*>(nullptr)), S_OK);
    EXPECT_TRUE(receiver.calls.empty());
}

} // namespace
} // namespace kinovane
