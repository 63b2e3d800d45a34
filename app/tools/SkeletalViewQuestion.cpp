/*
 * Asks the user, over the host's main window, whether to leave vertex animation, and writes the
 * view preference only after a Yes; a missing host, an unreadable preference or a failing prompter
 * ends the call with nothing changed.
 */
#include "SkeletalViewQuestion.h"

#include "ToolPrompter.h"
#include "com/BestEffort.h"
#include "tree/TreeHelpers.h"

namespace kinovane {

namespace {

constexpr wchar_t kViewPreferences[] = L"./schema/preferences/view";
constexpr wchar_t kVertexAnimationText[] = L"You are currently viewing vertex animation. This tool will have no "
                                           L"visible effect.\r\nWould you like to switch to skeletal animation?";

} // namespace

void OfferSkeletalAnimation(IEditCharacter* host, const wchar_t* caption) noexcept
{
    LONG type = 0;
    if (!host || FAILED(GetUIValueInt(host, kViewPreferences, L"AnimationType", &type)) || type != 1)
        return;
    HWND owner = nullptr;
    // The window is optional: if this call fails, the question is asked all the same, with owner
    // null unless it was set.
    BestEffort(host->GetWindow(&owner));
    try {
        if (AskToolQuestion(owner, kVertexAnimationText, caption ? caption : L"", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    } catch (...) {
        // A prompter that fails answers No: the preference stays as it was.
        return;
    }
    VARIANT skeletal;
    VariantInit(&skeletal);
    skeletal.vt = VT_I4;
    skeletal.lVal = 0;
    BestEffort(SetUIValue(host, kViewPreferences, L"AnimationType", &skeletal));
}

} // namespace kinovane
