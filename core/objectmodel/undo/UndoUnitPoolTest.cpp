// A pooled undo unit answers its interfaces by the rules every COM object
// keeps, and its last release hands it back to the pool for the next use.
#include "ComRules.h"
#include "PropertyUndoUnit.h"
#include "undo/UndoUnitPool.h"

#include <gtest/gtest.h>

namespace kinovane {
namespace {

class CTestUnit : public CPooledUndoUnit<CTestUnit, IPropertyUndoUnit> {
public:
    STDMETHODIMP Do(IOleUndoManager*) noexcept override { return S_OK; }
    STDMETHODIMP IsSameProperty(IUserObject*, LPCWSTR) noexcept override { return S_FALSE; }
    STDMETHODIMP UpdateNewValue(VARIANT*) noexcept override { return S_OK; }
    void Clear() noexcept { ++cleared; }

    int cleared = 0;
};

TEST(UndoUnitPool, APooledUnitKeepsTheComRulesAndGoesBackToItsPool)
{
    std::shared_ptr<CUndoUnitPool<CTestUnit>> pool = CUndoUnitPool<CTestUnit>::Create();
    ASSERT_TRUE(pool);
    CTestUnit* unit = pool->Take();
    ASSERT_TRUE(unit);
    const std::vector<IID> probe = {IID_IUnknown, IID_IOleUndoUnit, __uuidof(IPropertyUndoUnit), IID_IDispatch,
                                    IID_IPersist};
    const std::vector<IID> answered =
        testing::ExpectComRules(static_cast<IOleUndoUnit*>(unit), probe, "pooled undo unit");
    EXPECT_EQ(answered, (std::vector<IID>{IID_IUnknown, IID_IOleUndoUnit, __uuidof(IPropertyUndoUnit)}));

    // The property face is the same object: releasing through it counts.
    IPropertyUndoUnit* property = nullptr;
    ASSERT_EQ(unit->QueryInterface(__uuidof(IPropertyUndoUnit), reinterpret_cast<void**>(&property)), S_OK);
    EXPECT_EQ(property->Release(), 1u);

    EXPECT_EQ(unit->Release(), 0u);
    EXPECT_EQ(unit->cleared, 1);
    EXPECT_EQ(pool->Take(), unit) << "the released unit serves the next take";
    unit->Release();
}

} // namespace
} // namespace kinovane
