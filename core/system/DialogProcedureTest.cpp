/*
 * Runs the dialog procedure template on a recording handler, partly through messages the system
 * sends and partly by calling the procedure directly. Each test opens a hidden dialog with a local
 * Probe as its state, then reads from the probe which messages arrived. The probe is declared
 * before the dialog is opened and outlives its destruction, because the handler writes to it up to
 * WM_NCDESTROY.
 */
#include "DialogProcedure.h"
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

using kinovane::DialogProcedure;

enum class Reply { Answer, ThrowError, ThrowOutOfMemory };

struct Probe {
    std::vector<UINT> seen; // the messages that reached the handler
    Reply reply = Reply::Answer;
};

// Only WM_APP consults the chosen reply, so messages the system sends while creating or destroying
// the dialog never throw.
INT_PTR HandleProbe(HWND, Probe& probe, UINT message, WPARAM, LPARAM)
{
    probe.seen.push_back(message);
    if (message != WM_APP)
        return message == WM_INITDIALOG;
    switch (probe.reply) {
    case Reply::ThrowError:
        throw std::runtime_error("refused");
    case Reply::ThrowOutOfMemory:
        throw std::bad_alloc();
    default:
        return TRUE;
    }
}

constexpr DLGPROC kProcedure = &DialogProcedure<Probe, HandleProbe>;

// A hidden modeless dialog without controls, on the probe.
HWND OpenDialog(Probe& probe)
{
    struct Template {
        DLGTEMPLATE header;
        WORD menu, windowClass, title;
    };
    // The system wants a template aligned to a DWORD. The zeroes mean no controls, no menu, the
    // standard dialog class and an empty title; without WS_VISIBLE the dialog stays hidden.
    alignas(DWORD) Template bytes{};
    bytes.header.style = WS_POPUP;
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &bytes.header, nullptr, kProcedure,
                                      reinterpret_cast<LPARAM>(&probe));
}

TEST(DialogProcedure, HandsTheStateFromInitDialogToNcDestroy)
{
    Probe probe;
    HWND dialog = OpenDialog(probe);
    ASSERT_NE(dialog, nullptr);
    ASSERT_FALSE(probe.seen.empty());
    EXPECT_EQ(probe.seen.front(), UINT(WM_INITDIALOG)) << "a message before WM_INITDIALOG reached the handler";
    DestroyWindow(dialog);
    EXPECT_EQ(probe.seen.back(), UINT(WM_NCDESTROY));
}

TEST(DialogProcedure, AnExceptionAnswersFalseAndTheDialogGoesOn)
{
    const struct {
        Reply reply;
        INT_PTR answer;
    } cases[] = {{Reply::Answer, TRUE}, {Reply::ThrowError, FALSE}, {Reply::ThrowOutOfMemory, FALSE}};
    Probe probe;
    HWND dialog = OpenDialog(probe);
    ASSERT_NE(dialog, nullptr);
    for (const auto& c : cases) {
        probe.reply = c.reply;
        EXPECT_EQ(kProcedure(dialog, WM_APP, 0, 0), c.answer) << "reply " << int(c.reply);
        // A normal reply on the same dialog shows that the exception did not detach the state.
        probe.reply = Reply::Answer;
        EXPECT_EQ(kProcedure(dialog, WM_APP, 0, 0), TRUE) << "after reply " << int(c.reply);
    }
    DestroyWindow(dialog);
}

TEST(DialogProcedure, NoMessageReachesTheHandlerAfterNcDestroy)
{
    Probe probe;
    HWND dialog = OpenDialog(probe);
    ASSERT_NE(dialog, nullptr);
    // Sent by hand, this detaches the state while the window still exists, so later messages can
    // be tried.
    EXPECT_EQ(kProcedure(dialog, WM_NCDESTROY, 0, 0), FALSE);
    EXPECT_EQ(GetWindowLongPtrW(dialog, DWLP_USER), 0);
    probe.seen.clear();
    EXPECT_EQ(kProcedure(dialog, WM_APP, 0, 0), FALSE);
    DestroyWindow(dialog);
    EXPECT_TRUE(probe.seen.empty()) << probe.seen.size() << " message(s) after WM_NCDESTROY";
}

} // namespace
