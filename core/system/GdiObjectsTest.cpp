/*
 * Checks the selection guard on a memory device context by reading its current brush during and
 * after each guard's life. The cases share one context, so each relies on the previous one having
 * restored the brush.
 */
#include "GdiObjects.h"
#include <gtest/gtest.h>
#include <vector>

using kinovane::CMemoryDc;
using kinovane::CSelectObject;

TEST(SelectObjectGuard, PutsBackWhatTheContextHeldBeforeItsFirstSelection)
{
    const CMemoryDc memory(nullptr);
    ASSERT_TRUE(memory);
    const HDC dc = memory.Dc();
    const HGDIOBJ before = GetCurrentObject(dc, OBJ_BRUSH);
    const HGDIOBJ gray = GetStockObject(GRAY_BRUSH), black = GetStockObject(BLACK_BRUSH);
    // Were the starting brush one of these two, a missing selection or restoration could pass
    // unnoticed.
    ASSERT_NE(before, gray);
    ASSERT_NE(before, black);
    struct Case {
        const char* why;
        HGDIOBJ first;
        std::vector<HGDIOBJ> then;
        HGDIOBJ inside;
    };
    const Case cases[] = {
        {"one object", gray, {}, gray},
        {"nothing to select", nullptr, {}, before},
        {"another object selected later", gray, {black, gray, black}, black},
        {"the first selection made later", nullptr, {gray, black}, black},
        {"a null object selects nothing", gray, {nullptr}, gray},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        {
            CSelectObject guard(dc, c.first);
            // With a null first object, the guard saves the starting brush at gray; selecting
            // black afterwards must not overwrite it.
            for (HGDIOBJ object : c.then)
                guard.Select(object);
            EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), c.inside);
        }
        EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), before);
    }
    CSelectObject none(nullptr, gray);
    none.Select(black); // no context: nothing to select into, nothing to put back
}
