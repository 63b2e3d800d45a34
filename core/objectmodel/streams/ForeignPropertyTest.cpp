// Values copied from an object of another class: a property the target's
// class does not declare keeps its value as a stored value, and never acts
// through what that property does for its own class.
#include "EventTestSupport.h"

#include "streams/ObjectStreamFormat.h"

namespace kinovane::testing {
namespace {

class ForeignProperty : public EventTest {};

TEST_F(ForeignProperty, AnotherClassesEmulatedPropertiesDoNothingToTheTarget)
{
    auto thing = DefineClass(L"Thing");
    ComPtr<IUserObject> thingObject = ClassObject(thing.Get());
    ASSERT_EQ(thingObject->SetFlags(0x4000, 0x4000), S_OK);
    auto plain = Create(folder_.Get(), L"plain", node_.Get());
    DWORD flagsBefore = 0;
    ASSERT_EQ(plain->GetFlags(0xFFFFFFFF, &flagsBefore), S_OK);

    // The class's Name, CreateFlags and IconFile are emulated for classes only.
    ASSERT_EQ(plain->CopyAttributes(thingObject.Get(), kCopyAttributes), S_OK);
    EXPECT_EQ(NameOf(plain.Get()), L"plain");
    DWORD flagsAfter = 0;
    ASSERT_EQ(plain->GetFlags(0xFFFFFFFF, &flagsAfter), S_OK);
    EXPECT_EQ(flagsAfter, flagsBefore);
    EXPECT_EQ(NameOf(thingObject.Get()), L"Thing");

    // A plain value of another class is kept and read back through its property.
    auto holder = DefineClass(L"Holder");
    auto size = AddProperty(holder.Get(), L"size", L"Long");
    auto source = Create(folder_.Get(), L"source", holder.Get());
    Var five(5L);
    ASSERT_EQ(source->SetValue(size.Get(), &five), S_OK);
    ASSERT_EQ(plain->CopyAttributes(source.Get(), kCopyAttributes), S_OK);
    LONG read = 0;
    EXPECT_EQ(plain->GetValueLong(size.Get(), &read), S_OK);
    EXPECT_EQ(read, 5);
    EXPECT_EQ(NameOf(plain.Get()), L"plain");
}

} // namespace
} // namespace kinovane::testing
