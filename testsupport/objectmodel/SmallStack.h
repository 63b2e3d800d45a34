// Runs a piece of a test on a thread with a small stack: a walk that took a
// call per level of a deep tree would overflow it long before the end.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <windows.h>

namespace kinovane::testing {

// A stack on which a walk over a chain of many thousand levels overflows
// when it takes a call per level, and every walk without recursion fits.
inline constexpr std::size_t kSmallStackBytes = 256 * 1024;

inline void OnSmallStack(std::size_t stackBytes, const std::function<void()>& work)
{
    auto run = [](void* parameter) -> DWORD {
        (*static_cast<const std::function<void()>*>(parameter))();
        return 0;
    };
    HANDLE thread = CreateThread(nullptr, stackBytes, run, const_cast<std::function<void()>*>(&work),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    CloseHandle(thread);
    EXPECT_EQ(code, 0u) << "the work on the small stack did not end normally";
}

} // namespace kinovane::testing
