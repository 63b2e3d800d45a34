// Test programs run beside each other under one Wine server. Windows of one
// program then take the activation and the keyboard focus from another's
// (a test typing into an edit box saw it lose the focus, and commit, between
// two keys), so each test program runs on a desktop of its own. Programs
// whose tests run alone and drive the real pointer stay on the display's
// desktop (cmake/TestSuites.cmake sets KINOVANE_TEST_DESKTOP for them).
#pragma once

#include <optional>

namespace kinovane::testing {

// Starts this program again, with the same command line, on a new desktop of
// its own and answers the exit code it ended with. None when this process is
// to run the tests itself: it already is the one on its own desktop, it only
// lists the tests, or it does not run under Wine (whose server keeps the
// activation and focus of each desktop apart, and shows a desktop other than
// the default one as a window of its own).
std::optional<int> RunOnOwnDesktop(int argc, char** argv);

} // namespace kinovane::testing
