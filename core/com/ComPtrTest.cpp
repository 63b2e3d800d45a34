// The owning interface pointer: reference counts across copies, moves,
// attaching, detaching and out parameters.
#include <gtest/gtest.h>

#include "com/ComPtr.h"
#include "com/HeldReference.h"

using kinovane::ComPtr;

namespace {

// Counts references without ever deleting itself, so tests can look at the count.
class CountedObject final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) noexcept override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() noexcept override { return --references; }

    // Starts at 0, so that the count equals the references held by the pointers under test. Tests
    // that need a reference owned elsewhere set it to 1 themselves.
    ULONG references = 0;
};

} // namespace

TEST(ComPtr, SharesCopiesAndMovesReferences)
{
    CountedObject object;
    {
        ComPtr<IUnknown> first(&object);
        EXPECT_EQ(object.references, 1u);
        ComPtr<IUnknown> copy = first;
        EXPECT_EQ(object.references, 2u);
        ComPtr<IUnknown> moved = std::move(first);
        EXPECT_EQ(object.references, 2u);
        EXPECT_FALSE(first);
        // The assignment makes a temporary copy (count 3), swaps it in, and the temporary then
        // releases the reference copy held before (count 2).
        copy = moved; // the same object: one reference each still
        EXPECT_EQ(object.references, 2u);
        // Assigning null releases at once; the one reference left is held by copy, until the block
        // ends.
        moved = nullptr;
        EXPECT_EQ(object.references, 1u);
    }
    EXPECT_EQ(object.references, 0u);
}

TEST(ComPtr, AttachAndDetachPassOwnershipWithoutCounting)
{
    CountedObject object;
    object.references = 1; // a reference the caller owns
    ComPtr<IUnknown> pointer;
    pointer.Attach(&object);
    EXPECT_EQ(object.references, 1u);
    // Detach leaves the pointer empty, so its destructor releases nothing and the count stays at
    // the caller's 1.
    IUnknown* detached = pointer.Detach();
    EXPECT_EQ(detached, &object);
    EXPECT_FALSE(pointer);
    EXPECT_EQ(object.references, 1u);
}

TEST(ComPtr, PutReleasesWhatWasHeldBeforeHandingOutTheSlot)
{
    CountedObject held;
    CountedObject next;
    // The pointer is declared after both objects and so is destroyed before them, which lets its
    // last Release reach a living object.
    ComPtr<IUnknown> pointer(&held);
    IUnknown** slot = pointer.put();
    EXPECT_EQ(held.references, 0u);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, nullptr);
    // Writing through the slot bypasses AddRef, so the reference that the pointer will own is
    // counted by hand.
    next.references = 1; // as an out parameter delivers it
    *slot = &next;
    EXPECT_EQ(pointer.Get(), &next);
    IUnknown* copy = pointer.CopyOut();
    EXPECT_EQ(copy, &next);
    EXPECT_EQ(next.references, 2u);
    // Gives back the reference CopyOut added, 2 to 1; the pointer's destructor releases the other.
    copy->Release();
}

TEST(HeldReference, CountsOneForWhoeverReceivesThePointerAndTakesNull)
{
    CountedObject object;
    EXPECT_EQ(kinovane::NewReference(&object), &object);
    EXPECT_EQ(object.references, 1u);
    kinovane::ReleaseReference(&object);
    EXPECT_EQ(object.references, 0u);
    // The type is spelled out because it cannot be deduced from nullptr.
    EXPECT_EQ(kinovane::NewReference<IUnknown>(nullptr), nullptr);
    kinovane::ReleaseReference<IUnknown>(nullptr);
}
