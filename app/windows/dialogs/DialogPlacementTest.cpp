// The dialogs opened over a window of the program open centred over it, not
// at its top-left corner.
#include "SkeletonTree.h"
#include "ThreadDialog.h"
#include "WindowCapture.h"
#include "dialogs/EditTransformDialog.h"
#include "dialogs/FindObjectDialog.h"
#include "dialogs/MergeDialog.h"
#include "dialogs/ObjectPickerDialog.h"

#include <cstdlib>
#include <functional>

namespace kinovane::testing {
namespace {

class DialogPlacement : public SkeletonTree {};

TEST_F(DialogPlacement, TheDialogsOpenCentredOverTheirOwner)
{
    const ComPtr<IBone> hip = Bone(L"Hip", 1);
    CRecordingWindow owner(800, 600);
    // The owner is moved away from the corner of the screen, so a dialog left at the origin cannot
    // pass by chance.
    ASSERT_TRUE(SetWindowPos(owner.Handle(), nullptr, 240, 200, 800, 600, SWP_NOZORDER | SWP_NOACTIVATE));
    // Each dialog is built inside its function and so lives only as long as its own modal run.
    const struct {
        const char* name;
        std::function<void(HWND)> run;
    } cases[] = {
        {"Find Object", [&](HWND over) { CFindObjectDialog(nullptr, top_.Get()).Run(over); }},
        {"Edit Transform", [&](HWND over) { CEditTransformDialog(ObjectOf(hip.Get()).Get()).Run(over); }},
        {"Merge", [&](HWND over) { CMergeDialog(top_.Get(), L"Merge", false, false).Run(over); }},
        {"the object picker",
         [&](HWND over) {
             ObjectPickerSettings settings;
             settings.start = top_.Get();
             CObjectPickerDialog(settings).Run(over);
         }},
    };
    RECT around{};
    GetWindowRect(owner.Handle(), &around);
    for (const auto& c : cases) {
        RECT placed{};
        const size_t steps = RunDialogSteps(owner, [&] { c.run(owner.Handle()); }, {[&](HWND d) {
                                                GetWindowRect(d, &placed);
                                                // Cancel ends the modal loop once the position is
                                                // read; without it the run would not return.
                                                SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
                                            }});
        // If no dialog opened, the rectangle would still be all zeros and the checks below would
        // say nothing about placement.
        ASSERT_EQ(steps, 1u) << c.name << " did not open";
        // Left plus right is twice the centre, which avoids halving. The owner spans 240 to 1040,
        // a sum of 1280; a dialog 300 wide belongs at 490 to 790, also 1280. A difference of 2
        // allows one pixel for rounding.
        EXPECT_LE(std::abs((placed.left + placed.right) - (around.left + around.right)), 2) << c.name;
        EXPECT_LE(std::abs((placed.top + placed.bottom) - (around.top + around.bottom)), 2) << c.name;
    }
}

} // namespace
} // namespace kinovane::testing
