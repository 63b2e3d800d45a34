// "Batch Conversion": the user lists character files of any format the host
// imports, chooses one export format and a destination folder, and Convert
// turns every file of the list into that format (BatchConvert.h). The dialog
// stays open after a run and tells the user which files were not converted.
#pragma once

#include "Kinovane_h.h"
#include "com/ComPtr.h"
#include "dialogs/BatchConvertResources.h"

#include <windows.h>

#include <string>
#include <vector>

namespace kinovane {

// The file buffer of "Add Files...", in characters.
inline constexpr size_t kBatchFileBuffer = 16348;
// The characters of "Destination:" that are used.
inline constexpr size_t kBatchDestinationLimit = 1023;

class CBatchConvertDialog {
public:
    // `userInterface` is held for the dialog's life, not used.
    CBatchConvertDialog(IEditCharacter* host, IUnknown* userInterface) noexcept;
    CBatchConvertDialog(const CBatchConvertDialog&) = delete;
    CBatchConvertDialog& operator=(const CBatchConvertDialog&) = delete;

    // Runs modally over `owner` until Done; -1 when it could not open.
    INT_PTR Run(HWND owner);

private:
    friend struct ModalDialog;
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Open();
    void AddFiles();
    void RemoveSelected();
    void ChooseDestination();
    void Convert();
    std::vector<std::string> ListedFiles() const;

    HWND window_ = nullptr;
    LONG filterIndex_ = -1; // the filter chosen last in "Add Files...", -1 before the first
    ComPtr<IUnknown> userInterface_;
    ComPtr<IEditCharacter> host_;
    std::string exportFilters_;
};

} // namespace kinovane
