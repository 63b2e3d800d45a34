// The "Set Accelerator Key" dialog and the clash question behind its OK.
#include "AcceleratorDialog.h"
#include "CommandObjects.h"
#include "MenuFixture.h"

using namespace kinovane;
using namespace kinovane::shell;
using namespace kinovane::testing;

namespace {

class AcceleratorDialog : public MenuFixture {
protected:
    // Joins both properties into one comparable text: Z with modifiers 1 gives "90/1", and an
    // object without a key gives "-1/0".
    std::wstring Keys(const wchar_t* path)
    {
        ComPtr<IUserObject> object = Script(path);
        return std::to_wstring(LongOf(object.Get(), L"Key")) + L"/" +
               std::to_wstring(LongOf(object.Get(), L"Modifiers"));
    }
};

TEST_F(AcceleratorDialog, AKeyHeldElsewhereIsTakenOnlyWhenTheUserAgrees)
{
    struct Case {
        const char* what;
        LONG key;
        DWORD modifiers;
        int answer;
        bool assigned;
        std::wstring plain, undo;
        size_t questions;
    };
    const std::wstring ctrlZ = std::to_wstring('Z') + L"/1";
    // A clash needs both key and modifiers to match: Z with 5 passes beside Undo's Z with 1 and
    // asks nothing. When the user agrees to a real clash, Undo drops to "-1/0", and when the user
    // refuses, both objects keep what they had.
    const Case cases[] = {
        {"a free key", 'K', 1, IDYES, true, std::to_wstring('K') + L"/1", ctrlZ, 0},
        {"Ctrl+Shift+Z is not Ctrl+Z", 'Z', 5, IDYES, true, std::to_wstring('Z') + L"/5", ctrlZ, 0},
        {"Ctrl+Z, kept by Undo", 'Z', 1, IDNO, false, L"-1/0", ctrlZ, 1},
        {"Ctrl+Z, taken from Undo", 'Z', 1, IDYES, true, ctrlZ, L"-1/0", 1},
        {"no key is never a clash", -1, 2, IDYES, true, L"-1/2", ctrlZ, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from Plain without a key and Undo on Ctrl+Z.
        SetLong(Script(L"./Schema/Scripts/Plain").Get(), L"Key", -1);
        SetLong(Script(L"./Schema/Scripts/Plain").Get(), L"Modifiers", 0);
        SetLong(Script(L"./Schema/Scripts/Undo").Get(), L"Key", 'Z');
        SetLong(Script(L"./Schema/Scripts/Undo").Get(), L"Modifiers", 1);
        // The list belongs to the fixture and would otherwise carry the previous case's question
        // into this count.
        reports.clear();
        const int answer = c.answer;
        const MessageReporter previous =
            SetMessageReporter([&](HWND, const wchar_t* text, const wchar_t* caption, UINT) {
                reports.push_back(std::wstring(caption) + L": " + text);
                return answer;
            });
        EXPECT_EQ(AssignAccelerator(owner_.window, Script(L"./Schema/Scripts/Plain").Get(), c.key, c.modifiers),
                  c.assigned)
            << c.what;
        // The reporter refers to this iteration's `answer`, so it is put back before the ASSERT
        // below can leave the test early.
        SetMessageReporter(previous);
        EXPECT_EQ(Keys(L"./Schema/Scripts/Plain"), c.plain) << c.what;
        EXPECT_EQ(Keys(L"./Schema/Scripts/Undo"), c.undo) << c.what;
        // This has to be an ASSERT because reports[0] is read next and must exist.
        ASSERT_EQ(reports.size(), c.questions) << c.what;
        if (c.questions)
            EXPECT_EQ(reports[0], L"Duplicate Accelerator: Accelerator is already in use: ./Schema/Scripts/Undo\n"
                                  L"Would you like to replace it?");
    }
}

} // namespace
