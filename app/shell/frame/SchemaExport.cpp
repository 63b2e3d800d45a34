/*
 * Writes the ticked objects of a schema to an XML file. Both dialogs run before the tree lock is
 * taken, so the lock is held only for marking, saving and clearing. Cancelling, a failed step or
 * an exception all give false, but only a failed save shows a message.
 */
#include "SchemaExport.h"

#include "DialogStandIns.h"
#include "TextConversion.h"
#include "classes/UserClassRoot.h"
#include "FileDialogs.h"
#include "tree/Locks.h"
#include "tree/ObjectFlags.h"
#include "tree/ProgramServices.h"

namespace kinovane::shell {

namespace {

// Marks the objects of an export while the schema is written.
constexpr DWORD kExportMark = 0x80000000;
// The literal's own terminator follows the last written null, giving the double null that ends a
// filter list.
constexpr char kSchemaFilters[] = "XML Files (*.xml)\0*.xml\0All Files (*.*)\0*.*\0";
constexpr size_t kPathSize = 260;

} // namespace

bool ExportCheckedSchema(HWND owner, IUserClassRoot* root) noexcept
{
    try {
        ComPtr<IUserObject> schema;
        // The save and the clearing are called on the concrete class, so any other implementation
        // is turned down before a dialog opens.
        auto* record = dynamic_cast<CUserClassRoot*>(root);
        if (!record || FAILED(root->GetSchema(schema.put())) || !schema)
            return false;
        CCheckTable checks;
        CheckTreeRequest request;
        request.owner = owner;
        request.tree = schema.Get();
        request.title = L"Export Schema";
        request.mode = 1;
        request.checks = &checks;
        if (!ChooseCheckedObjects(request))
            return false;
        char path[kPathSize] = {};
        if (!BrowseSaveFile(owner, kSchemaFilters, "xml", "Export Schema", path, nullptr))
            return false;
        request.extension.flag = 1;
        HRESULT saved = E_FAIL;
        {
            CTreeLockGuard lock;
            MergeObjects({checks, nullptr}, nullptr, schema.Get(), kExportMark, kExportMark, false);
            saved = record->SaveSchemaXMLFile(AnsiToWide(path).c_str(), kExportMark | kFlagNoPersist, kExportMark, true,
                                              &request.extension);
            // Runs before the result is examined, so a save that returns a failure is cleaned up
            // too.
            record->ClearSchemaFlags(kExportMark);
        }
        // Reported after the lock is released, because the box waits for the user.
        if (FAILED(saved))
            ReportMessage(owner, L"The file could not be written.", L"Export Schema", MB_OK | MB_ICONERROR);
        return SUCCEEDED(saved);
    } catch (...) {
        return false;
    }
}

} // namespace kinovane::shell
