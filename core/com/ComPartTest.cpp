// Tear-off parts: a part answers its own interface and shares the object's
// identity and reference count.
#include <gtest/gtest.h>

#include <oleidl.h>

#include "com/ComIdentity.h"
#include "com/ComObject.h"
#include "com/ComPart.h"
#include "com/ComPtr.h"

namespace kinovane {
namespace {

// The object and its part need each other: the part's base takes this class as its Owner, and the
// object holds a part by value. A forward declaration is enough here because CComPart stores only
// a reference to its owner.
class CPartOwner;

class CWindowPart final : public CComPart<IOleWindow, CPartOwner> {
public:
    using CComPart::CComPart;
    STDMETHODIMP GetWindow(HWND* window) noexcept override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) noexcept override { return E_NOTIMPL; }
};

// Answers IOleWindow through its part; tells when it is gone.
class CPartOwner final : public CComObject<IPersist> {
public:
    explicit CPartOwner(bool& gone) noexcept : gone_(gone) {}
    STDMETHODIMP GetClassID(CLSID* id) noexcept override
    {
        *id = CLSID_NULL;
        return S_OK;
    }
    HWND window = reinterpret_cast<HWND>(0x1234);

protected:
    // The flag belongs to the test and is written through a reference, so it can still be read
    // once the object has been deleted. It has to outlive every reference to the object.
    ~CPartOwner() override { gone_ = true; }
    void* FindInterface(REFIID iid) noexcept override
    {
        // The part is looked for first; an interface it does not answer falls through to the base
        // class.
        if (iid == __uuidof(IOleWindow))
            return static_cast<IOleWindow*>(&part_);
        return CComObject::FindInterface(iid);
    }

private:
    bool& gone_;
    // Handing over *this during construction is fine, since the part only binds a reference and
    // calls nothing on its owner yet.
    CWindowPart part_{*this};
};

// Defined only here because reading owner_.window needs CPartOwner to be complete.
STDMETHODIMP CWindowPart::GetWindow(HWND* window) noexcept
{
    *window = owner_.window;
    return S_OK;
}

TEST(ComPart, AnswersItsInterfaceAndSendsEveryOtherQuestionToItsObject)
{
    bool gone = false;
    ComPtr<IPersist> owner;
    owner.Attach(new CPartOwner(gone));
    ComPtr<IOleWindow> part;
    ASSERT_EQ(owner.As(&part), S_OK);
    ASSERT_TRUE(part);
    EXPECT_NE(static_cast<void*>(part.Get()), static_cast<void*>(owner.Get())) << "the part has its own table";
    HWND window = nullptr;
    EXPECT_EQ(part->GetWindow(&window), S_OK);
    EXPECT_EQ(window, reinterpret_cast<HWND>(0x1234));

    ComPtr<IOleWindow> again;
    ASSERT_EQ(part.As(&again), S_OK);
    EXPECT_EQ(again.Get(), part.Get());
    ComPtr<IPersist> back;
    // IPersist is not the part's interface, so the part passes the query to owner_ and the
    // object's own pointer comes back.
    ASSERT_EQ(part.As(&back), S_OK);
    EXPECT_EQ(back.Get(), owner.Get());
    EXPECT_TRUE(SameComObject(part.Get(), owner.Get())) << "one identity";

    ComPtr<IStream> none;
    EXPECT_EQ(part.As(&none), E_NOINTERFACE);
    EXPECT_FALSE(none);
    // The out pointer is checked before the interface id, so null is refused even for the part's
    // own interface.
    EXPECT_EQ(part->QueryInterface(__uuidof(IOleWindow), nullptr), E_POINTER);
}

TEST(ComPart, CountsOnItsObjectWhichLivesWhileThePartIsHeld)
{
    bool gone = false;
    ComPtr<IOleWindow> part;
    {
        ComPtr<IPersist> owner;
        owner.Attach(new CPartOwner(gone));
        // The new object starts with one reference, which Attach took over; this query adds a
        // second. Leaving the block gives back the first, so the count goes from 2 to 1 and the
        // object stays.
        ASSERT_EQ(owner.As(&part), S_OK);
    }
    EXPECT_FALSE(gone) << "the part's reference keeps the object";
    part = nullptr;
    EXPECT_TRUE(gone) << "the last reference, given back through the part, ends the object";
}

} // namespace
} // namespace kinovane
