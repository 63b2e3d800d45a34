// Letting go of a very deep chain of objects: every object is freed, and
// the depth of the chain never shows on the stack.
#include "EventTestSupport.h"
#include "SmallStack.h"

namespace kinovane::testing {
namespace {

class DeepChainRelease : public EventTest {
protected:
    // A chain `depth` objects deep below a new object of no tree, built
    // directly so that nothing but the release walks it.
    ComPtr<IUserObject> Chain(int depth)
    {
        CUserObject* cls = Record(node_.Get());
        CUserObject* top = cls->NewInstance();
        top->InitChild(nullptr, cls, L"top");
        ComPtr<IUserObject> held;
        held.Attach(top->AsUserObject());
        CUserObject* at = top;
        for (int level = 0; level < depth; ++level) {
            CUserObject* link = cls->NewInstance();
            link->InitChild(nullptr, cls, L"link");
            at->AppendDetached(link);
            link->Release(); // the chain holds it now
            at = link;
        }
        return held;
    }
};

// Released on a thread with a small stack: a release that went down one call
// per level would overflow it long before the end of the chain.
TEST_F(DeepChainRelease, AChainOfAHundredThousandLevelsIsFreedWithoutRecursion)
{
    struct Case {
        const char* what;
        int depth;
    };
    const Case cases[] = {{"one object", 0}, {"a short chain", 3}, {"a very deep chain", 100000}};
    for (const Case& c : cases) {
        ComPtr<IUserObject> top = Chain(c.depth);
        ComPtr<IUserObject> last = top;
        for (int level = 0; level < c.depth; ++level) {
            ComPtr<IUserObject> below;
            ASSERT_EQ(last->GetFirstChild(below.put()), S_OK) << c.what;
            last = below;
        }
        // The deepest object outlives the chain (it is held here): it is let go of.
        IUserObject* chain = top.Detach();
        OnSmallStack(64 * 1024, [chain] { chain->Release(); });
        ComPtr<IUserObject> parent;
        if (c.depth) {
            EXPECT_EQ(last->GetParent(parent.put()), E_FAIL) << c.what << ": its parent let it go";
        }
        EXPECT_EQ(NameOf(last.Get()), c.depth ? L"link" : L"top") << c.what;
    }
}

} // namespace
} // namespace kinovane::testing
