/*
 * Runs the Batch Conversion dialog: fills its controls, keeps the list of files and passes that
 * list to the conversion. The list box is the one store of the paths, so Convert reads them back
 * from the window. Open has to run first, because it fetches the export filters that later give
 * both the format names on show and the extension of the files written. The index of the format
 * box ties the two together.
 */
#include "dialogs/BatchConvertDialog.h"

#include "OleValues.h"
#include "TextConversion.h"
#include "ThemedScrollBarPainter.h"
#include "dialogs/BatchConvert.h"
#include "FileDialogs.h"
#include "dialogs/ModalDialog.h"
#include "tree/ProgramServices.h"

#include <algorithm>

namespace kinovane {

namespace {

// A filter list of the host as ANSI text; empty when it has none.
std::string HostFilterList(IEditCharacter* host, bool exporters)
{
    // A missing host, a failed call and a null string all end in the same empty list, so callers
    // have one case to handle.
    CBstr list;
    if (!host || FAILED(exporters ? host->GetExportFilterList(list.put()) : host->GetImportFilterList(list.put())) ||
        !list.Get())
        return {};
    return WideToAnsi(TextOf(list.Get()));
}

std::string ListItemText(HWND list, int index)
{
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, WPARAM(index), 0);
    // LB_ERR is -1 and comes back for an index outside the list; it has to be caught before the
    // length is turned into a size.
    if (length == LB_ERR)
        return {};
    // LB_GETTEXT writes a closing null as well, so the buffer is one longer than the text and is
    // cut back afterwards.
    std::string text(size_t(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(length));
    return text;
}

} // namespace

CBatchConvertDialog::CBatchConvertDialog(IEditCharacter* host, IUnknown* userInterface) noexcept
    : userInterface_(userInterface), host_(host)
{
}

INT_PTR CBatchConvertDialog::Run(HWND owner)
{
    return ModalDialog::Run(this, IDD_BATCH_CONVERT, owner);
}

INT_PTR CBatchConvertDialog::Handle(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        Open();
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_BATCH_ADD:
            AddFiles();
            return TRUE;
        case IDC_BATCH_REMOVE:
            RemoveSelected();
            return TRUE;
        case IDC_BATCH_REMOVE_ALL:
            SendDlgItemMessageW(window_, IDC_BATCH_FILES, LB_RESETCONTENT, 0, 0);
            return TRUE;
        case IDC_BATCH_BROWSE:
            ChooseDestination();
            return TRUE;
        case IDOK:
            Convert();
            return TRUE;
        case IDCANCEL:
            EndDialog(window_, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void CBatchConvertDialog::Open()
{
    // The theme function is reached through a pointer that may be null, in which case the dialog
    // keeps its plain background.
    if (const UiVisualStyles& styles = SystemVisualStyles(); styles.EnableThemeDialogTexture)
        styles.EnableThemeDialogTexture(window_, ETDT_ENABLETAB);
    // The string is kept for Convert, which looks up the extension by the selected index. The box
    // must therefore hold the descriptions in the order of the filters.
    exportFilters_ = HostFilterList(host_.Get(), true);
    for (const std::string& description : FormatDescriptions(exportFilters_))
        SendDlgItemMessageA(window_, IDC_BATCH_FORMAT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(description.c_str()));
    SendDlgItemMessageW(window_, IDC_BATCH_FORMAT, CB_SETCURSEL, 0, 0);
    SendDlgItemMessageW(window_, IDC_BATCH_DESTINATION, EM_LIMITTEXT, kBatchDestinationLimit, 0);
}

void CBatchConvertDialog::AddFiles()
{
    const std::string filters = CommonDialogFilters(HostFilterList(host_.Get(), false));
    std::vector<std::string> paths;
    // filterIndex_ goes in and comes back, so the next call opens on the filter chosen last. On
    // cancel the list stays as it is.
    if (!BrowseOpenFiles(window_, filters.c_str(), "Add Files", kBatchFileBuffer, &filterIndex_, paths))
        return;
    for (const std::string& path : paths)
        SendDlgItemMessageA(window_, IDC_BATCH_FILES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path.c_str()));
}

void CBatchConvertDialog::RemoveSelected()
{
    const HWND list = GetDlgItem(window_, IDC_BATCH_FILES);
    // From the last to the first, so that the indices still to go stay put.
    for (int i = int(SendMessageW(list, LB_GETCOUNT, 0, 0)) - 1; i >= 0; --i)
        if (SendMessageW(list, LB_GETSEL, WPARAM(i), 0) > 0)
            SendMessageW(list, LB_DELETESTRING, WPARAM(i), 0);
}

void CBatchConvertDialog::ChooseDestination()
{
    std::wstring folder;
    if (!BrowseForFolder(window_, L"Choose destination folder", folder))
        return;
    // A drive root such as "C:\" already ends in a backslash and gets no second one.
    if (folder.empty() || folder.back() != L'\\')
        folder += L'\\';
    SetDlgItemTextW(window_, IDC_BATCH_DESTINATION, folder.c_str());
}

std::vector<std::string> CBatchConvertDialog::ListedFiles() const
{
    const HWND list = GetDlgItem(window_, IDC_BATCH_FILES);
    std::vector<std::string> files;
    const int count = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        files.push_back(ListItemText(list, i));
    return files;
}

void CBatchConvertDialog::Convert()
{
    // With nothing selected CB_GETCURSEL gives -1, which becomes the first format.
    const int format = std::max(0, int(SendDlgItemMessageW(window_, IDC_BATCH_FORMAT, CB_GETCURSEL, 0, 0)));
    std::string folder = WideToAnsi(DialogItemText(window_, IDC_BATCH_DESTINATION));
    // EM_LIMITTEXT bounds only what the user types, not text set by ChooseDestination, so the
    // limit is applied again to the ANSI text.
    folder.resize(std::min(folder.size(), kBatchDestinationLimit));
    const BatchPlan plan = PlanBatchConversion(ListedFiles(), folder, FormatExtension(exportFilters_, format));
    // The dialog takes no input while its files are converted: a second
    // Convert would start a run inside the first.
    EnableWindow(window_, FALSE);
    // The box counts formats from 0, the host from 1: the second entry has index 1 and is passed
    // as 2.
    const BatchReport report = RunBatchConversion(host_.Get(), LONG(format) + 1, plan);
    EnableWindow(window_, TRUE);
    SetActiveWindow(window_);
    if (const std::wstring text = BatchReportText(report); !text.empty())
        ReportMessage(window_, text.c_str(), L"Batch Conversion", MB_OK | MB_ICONEXCLAMATION);
}

} // namespace kinovane
