// Replace All of the "Replace" dialog over the whole file, on texts of 1,000
// to 100,000 lines, beside the code editor's own ReplaceText of the same
// text: the dialog's road (reading its boxes, the options, the flags) adds
// little to the editor's work, and the cost per line stays flat.
// The dialog's figure starts where the button hands the dialog its
// command, as a click ends; the last column adds the button's own press
// (focus, capture, drawing it down and up), which is the system's and
// costs about a millisecond under Wine whatever the text.
// Each figure is the fastest of five runs.
#include "CreateFromDll.h"
#include "FindReplaceDialogs.h"
#include "LustranoUI_h.h"
#include "OleValues.h"
#include "ThreadDialog.h"
#include "WindowCapture.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration elapsed)
{
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

struct Editor {
    ComPtr<IQdEdit> edit;
    ComPtr<IOleObject> ole;
    ComPtr<IQdTextSelection> selection;
};

Editor MakeEditor(HWND host)
{
    Editor editor;
    if (FAILED(CreateFromDll(L"LustranoUI.dll", CLSID_QdEdit, __uuidof(IQdEdit), editor.edit.put_void())))
        return editor;
    editor.edit.As(&editor.ole);
    RECT rect = {0, 0, 800, 600};
    editor.ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host, &rect);
    editor.edit->get_Selection(editor.selection.put());
    return editor;
}

void Load(Editor& editor, const std::wstring& text)
{
    const CBstr all(SysAllocStringLen(text.data(), UINT(text.size())));
    editor.edit->put_Text(all.Get());
    editor.selection->MoveTo(0, 0, selMove, 0);
}

double PlainReplace(Editor& editor, const std::wstring& text)
{
    Load(editor, text);
    const CBstr find(SysAllocString(L"value")), with(SysAllocString(L"amount"));
    VARIANT_BOOL replaced = VARIANT_FALSE;
    const auto start = Clock::now();
    editor.edit->ReplaceText(find.Get(), with.Get(), kSearchMatchCase, &replaced);
    return Milliseconds(Clock::now() - start);
}

enum class Press { Command, Click };

double DialogReplaceAll(Editor& editor, const std::wstring& text, CRecordingWindow& owner, Press press)
{
    Load(editor, text);
    ScriptSearchOptions options;
    options.findText = L"value";
    options.replaceText = L"amount";
    options.matchCase = true;
    CReplaceTextDialog dialog(editor.edit.Get(), editor.selection.Get(), options);
    double elapsed = 0;
    RunDialogSteps(owner, [&] { dialog.Run(owner.Handle()); },
                   {[&](HWND d) {
                        const HWND button = GetDlgItem(d, IDC_SEARCH_REPLACE_ALL);
                        const auto start = Clock::now();
                        if (press == Press::Click)
                            SendMessageW(button, BM_CLICK, 0, 0);
                        else
                            SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_SEARCH_REPLACE_ALL, BN_CLICKED),
                                         reinterpret_cast<LPARAM>(button));
                        elapsed = Milliseconds(Clock::now() - start);
                    },
                    [](HWND d) { SendMessageW(GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0); }});
    return elapsed;
}

} // namespace

int main()
{
    OleInitialize(nullptr);
    CRecordingWindow owner(820, 640);
    Editor editor = MakeEditor(owner.Handle());
    if (!editor.edit) {
        std::printf("the code editor could not be made\n");
        return 1;
    }
    std::printf("%9s %16s %12s %16s %12s %9s %16s\n", "lines", "Replace All ms", "us/line", "ReplaceText ms", "us/line",
                "x plain", "with click ms");
    double firstPerLine = 0, lastPerLine = 0, worstRatio = 0;
    for (int lines : {1000, 10000, 100000}) {
        std::wstring text;
        for (int i = 0; i < lines; ++i)
            text += L"local value" + std::to_wstring(i) + L" = value(" + std::to_wstring(i % 97) + L") -- note\r\n";
        double dialogMs = 1e300, plainMs = 1e300, clickMs = 1e300;
        for (int run = 0; run < 5; ++run) {
            plainMs = std::min(plainMs, PlainReplace(editor, text));
            dialogMs = std::min(dialogMs, DialogReplaceAll(editor, text, owner, Press::Command));
            clickMs = std::min(clickMs, DialogReplaceAll(editor, text, owner, Press::Click));
        }
        const double ratio = dialogMs / plainMs;
        worstRatio = std::max(worstRatio, ratio);
        const double perLine = dialogMs * 1000.0 / lines;
        std::printf("%9d %16.2f %12.3f %16.2f %12.3f %9.2f %16.2f\n", lines, dialogMs, perLine, plainMs,
                    plainMs * 1000.0 / lines, ratio, clickMs);
        if (firstPerLine == 0)
            firstPerLine = perLine;
        lastPerLine = perLine;
    }
    std::printf("\nReplace All from 1,000 to 100,000 lines: at most %.2fx the editor's ReplaceText; cost per line "
                "from 1,000 to 100,000 lines: %.2fx\n",
                worstRatio, lastPerLine / firstPerLine);
    editor.ole->Close(OLECLOSE_NOSAVE);
    editor = Editor();
    OleUninitialize();
    return 0;
}
