// The file roads of the frame: filter lists and the object found for a file,
// Open, Import, Merge, Save and Export through format objects the test
// answers and through the native ".ugh" handlers, with their status
// messages, root events and what a failure leaves as it was.
#include "CharacterFixture.h"
#include "CommandIds.h"
#include "FrameFixture.h"
#include "CommandObjects.h"
#include "DialogStandIns.h"
#include "FrameCommands.h"
#include "IoObjects.h"
#include "ShellPaths.h"
#include "com/ComIdentity.h"
#include "tree/TreeHelpers.h"
#include "FileDialogs.h"
#include "undo/UndoHandler.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// A format object of the user interface answered by the test: GetSettings
// says yes (or nothing), the Import or Export method gives the set status.
class CFormatStandIn final : public CComObject<IKinovaneEvents> {
public:
    // Answers method calls made on `object` and leaves any other event untouched. GetSettings is
    // answered from `acceptSettings`; whatever other method name arrives is taken as the transfer
    // itself, recorded, and answered with `status`. Setting preventDefault at the end is what
    // marks the call as answered.
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        // Compared by COM identity, since two interface pointers to one object need not have the
        // same address.
        if (event->type != eventMethodCall || !SameComObject(event->obj, object.Get()))
            return S_OK;
        tagVornMethodCall& call = event->method;
        const std::wstring method = call.Name ? call.Name : L"";
        if (method == L"GetSettings") {
            // The caller may have asked for no return value, in which case there is no slot to
            // write to.
            if (call.numRetVals >= 1) {
                // Clearing first frees whatever the slot holds; overwriting the type of a string
                // or object variant would leak it.
                VariantClear(&call.returnValues[0]);
                V_VT(&call.returnValues[0]) = VT_BOOL;
                V_BOOL(&call.returnValues[0]) = acceptSettings ? VARIANT_TRUE : VARIANT_FALSE;
            }
        } else if (!answerMethod) {
            // Leaves before preventDefault is set, so to the caller this looks the same as a
            // format object without a handler.
            return S_OK; // heard, not answered
        } else {
            // One entry reads "Import C:\\models\\ship.md2": the method name, a blank and the path
            // from the first parameter. It is written before the status is given, so calls that
            // report failure are counted too, while GetSettings calls are not.
            calls.push_back(method + L" " +
                            (V_VT(&call.paramValues[0]) == VT_BSTR ? V_BSTR(&call.paramValues[0]) : L""));
            ComPtr<ICharacter> target;
            // The second parameter carries the object to read into. `fill` runs whatever `status`
            // says, so a test that wants a failed import with no content must leave `fill` empty.
            if (fill && V_VT(&call.paramValues[1]) == VT_DISPATCH && V_DISPATCH(&call.paramValues[1]) &&
                SUCCEEDED(V_DISPATCH(&call.paramValues[1])->QueryInterface(IID_PPV_ARGS(target.put()))))
                fill(target.Get());
            if (call.numRetVals >= 1) {
                VariantClear(&call.returnValues[0]);
                V_VT(&call.returnValues[0]) = VT_I4;
                // Handed back as a plain long; the tests expect OpenFile to return this same
                // number.
                V_I4(&call.returnValues[0]) = status;
            }
        }
        // Reached for an answered GetSettings or transfer, not for a call that was heard and left
        // alone.
        event->preventDefault = 1;
        return S_OK;
    }
    ComPtr<IUserObject> object;
    // False answers GetSettings with VARIANT_FALSE, which the tests use for a user who cancels the
    // settings.
    bool acceptSettings = true;
    // False lets the transfer method pass unanswered, while GetSettings still gets its answer.
    bool answerMethod = true;
    // 0 is success; the tests use other values to see which message the frame shows for them.
    LONG status = 0;
    std::vector<std::wstring> calls;
    // What the method puts into the character it is handed (imports).
    std::function<void(ICharacter*)> fill;
};

// Puts the frame into a known state for file tests: the importer and exporter folders are cut down
// to the native format, and file dialogs are answered from `chosenPath_` and `chosenFilter_`
// instead of being shown. Tests add their own formats with AddFormat, so a filter index follows
// from the order of those calls: the native format is 1, the first added one is 2, and in a list
// that ends with "All Supported Files" that line comes right after the last format.
class FrameIo : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        ASSERT_EQ(host_->GetUserInterface(userInterface_.put()), S_OK);
        // The frame loads the program's format plug-ins; the tests add the
        // formats they read and write, so that the filter lists and their
        // indexes are the tests' own. Only the program's own format stays.
        for (const wchar_t* folderPath : {L"./Schema/Importers", L"./Schema/Exporters"}) {
            ComPtr<IUserObject> folder;
            ASSERT_EQ(userInterface_->GetObjectByPath(folderPath, folder.put()), S_OK);
            // The children are collected first and removed afterwards, because a child taken out
            // of the folder could no longer lead to its next sibling.
            std::vector<ComPtr<IUserObject>> plugIns;
            ComPtr<IUserObject> child;
            folder->GetFirstChild(child.put());
            while (child) {
                wchar_t name[64] = {};
                child->GetName(name, 64);
                if (std::wstring(name) != L"Import_ugh" && std::wstring(name) != L"Export_ugh")
                    plugIns.push_back(child);
                // The sibling goes into a second pointer, since writing straight into `child`
                // would release the object whose method is still running.
                ComPtr<IUserObject> next;
                child->GetNextSibling(next.put());
                child = std::move(next);
            }
            for (const ComPtr<IUserObject>& plugIn : plugIns)
                ASSERT_EQ(folder->RemoveChild(plugIn.Get()), S_OK) << "the plug-in's format stays";
        }
        // The runner captures `this`, so TearDown has to put the previous one back before the
        // fixture goes away.
        previousDialogs_ = SetFileDialogRunner([this](OPENFILENAMEA& dialog, bool save) {
            // Recorded before the answer is written, so `dialogs_` shows the title, filter index
            // and file name that the frame itself had set up.
            dialogs_.push_back(Dialog{save, dialog.lpstrTitle ? dialog.lpstrTitle : "", LONG(dialog.nFilterIndex),
                                      dialog.lpstrFile ? dialog.lpstrFile : ""});
            // An empty path plays the Cancel button. The dialog has been recorded by then, so a
            // test can look at its preselection without running a transfer.
            if (chosenPath_.empty())
                return FALSE;
            // Copies at most what the frame's buffer holds and always ends it with a null, so a
            // long path is cut instead of overrunning.
            strncpy_s(dialog.lpstrFile, dialog.nMaxFile, chosenPath_.c_str(), _TRUNCATE);
            // With 0 the index the frame preselected stays, as when the user doesn't touch the
            // filter box.
            if (chosenFilter_ > 0)
                dialog.nFilterIndex = DWORD(chosenFilter_);
            return TRUE;
        });
    }
    // Undoes SetUp in reverse: the listeners and the dialog runner go first, then the interface
    // reference, and the base fixture last, as it was the first to be set up.
    void TearDown() override
    {
        for (const auto& [object, cookie] : listening_)
            object->StopListening(cookie);
        listening_.clear();
        SetFileDialogRunner(previousDialogs_);
        userInterface_ = nullptr;
        FrameFixture::TearDown();
    }

    // A new format object of the class in the folder, answered by a stand-in
    // unless `answered` is false.
    ComPtr<CFormatStandIn> AddFormat(const wchar_t* folder, DWORD classId, const wchar_t* name, const wchar_t* desc,
                                     const wchar_t* extensions, bool answered = true)
    {
        ComPtr<IUserObject> parent;
        EXPECT_EQ(userInterface_->GetObjectByPath(folder, parent.put()), S_OK);
        ComPtr<IUserObject> object;
        // The class goes with the folder: the tests pass 200 for importers, 201 for exporters, 202
        // for texture importers and 203 for texture exporters.
        EXPECT_EQ(parent->CreateChildByID(name, classId, nullptr, object.put()), S_OK);
        SetText(object.Get(), L"Desc", desc);
        SetText(object.Get(), L"FileExtension", extensions);
        ComPtr<CFormatStandIn> standIn;
        // Attach takes over the new object's first reference without adding another, so the
        // returned pointer is the owner.
        standIn.Attach(new CFormatStandIn());
        standIn->object = object;
        // Without a listener the format still appears in the filter lists and is still found by
        // extension, but nothing answers its methods.
        if (answered) {
            DWORD cookie = 0;
            EXPECT_EQ(object->Listen(standIn.Get(), eventMethodCall, DWORD(-1), ltInstance, nullptr, &cookie), S_OK);
            // The cookie is kept beside its object because StopListening needs both.
            listening_.emplace_back(object, cookie);
        }
        return standIn;
    }
    static void SetText(IUserObject* object, const wchar_t* name, const wchar_t* text)
    {
        // Type and value are both set before use, so no VariantInit is needed. VariantClear at the
        // end frees the string allocated here.
        VARIANT value;
        V_VT(&value) = VT_BSTR;
        V_BSTR(&value) = SysAllocString(text);
        EXPECT_EQ(object->SetValueByName(name, &value), S_OK) << name;
        VariantClear(&value);
    }
    // Turns a filter list into readable text and frees the BSTR, so the caller must not use the
    // list afterwards. The nulls between the entries become '|': "Images (.bmp;.dib)", null,
    // "*.bmp;*.dib", null reads "Images (.bmp;.dib)|*.bmp;*.dib|".
    static std::string Text(BSTR list)
    {
        std::string text;
        // The length comes from the BSTR itself, since a search for the ending null would stop
        // after the first entry. A null list has length 0 and gives an empty text.
        for (UINT i = 0; i < SysStringLen(list); ++i)
            text.push_back(list[i] ? char(list[i]) : '|');
        SysFreeString(list);
        return text;
    }
    std::string ImportList()
    {
        BSTR list = nullptr;
        EXPECT_EQ(host_->GetImportFilterList(&list), S_OK);
        return Text(list);
    }
    // A textual picture of the current character; two of them are compared to show that an
    // operation changed nothing or brought everything back.
    std::vector<std::string> DumpCurrent() { return Dump(UserObjectOf(frame_->Document().Character()).Get()); }
    size_t Prompted(const std::wstring& text) const
    {
        return size_t(std::count(prompts_.begin(), prompts_.end(), text));
    }

    // What one file dialog looked like when the frame opened it, before the test's answer changed
    // it.
    struct Dialog {
        bool save;
        std::string title;
        // The preselected index, counted from 1 as Windows does; 0 means the frame selected none.
        LONG filter;
        std::string initialName;
    };
    ComPtr<IUserObject> userInterface_;
    std::vector<std::pair<ComPtr<IUserObject>, DWORD>> listening_;
    std::vector<Dialog> dialogs_;
    // Path the next dialogs answer with. It stays set until a test changes it, so several commands
    // in a row get the same file.
    std::string chosenPath_;
    // Filter the user "picks"; 0 or less leaves the frame's own choice.
    LONG chosenFilter_ = 0;

private:
    FileDialogRunner previousDialogs_;
};

// A temporary file path in the test's folder, removed at the end.
struct TempPath {
    // Clears away a file that an earlier, interrupted run may have left, so the test starts
    // without it. GetTempPathA ends its result with a backslash, so the name can be appended
    // directly.
    explicit TempPath(const char* name)
    {
        char folder[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        path = std::string(folder) + name;
        Remove();
    }
    ~TempPath() { Remove(); }
    // Read-only files too.
    void Remove() const
    {
        // DeleteFileA refuses a read-only file, so the attribute is reset first. If there is no
        // file both calls fail, and that is ignored.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
    std::string path;
};

// Reads the file byte for byte; one that is missing or can't be opened gives an empty string, not
// an error.
std::string ReadBytes(const std::string& path)
{
    // Text mode would turn CR LF into LF and stop at a Ctrl-Z, and comparisons of native files
    // would then miss differences.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The names of the materials of a character's model, in order.
std::vector<std::wstring> MaterialNames(ICharacter* character)
{
    // Any step that fails, or a null character, leaves the list empty.
    std::vector<std::wstring> names;
    ComPtr<IModel> model;
    ComPtr<IUserObject> folder;
    if (character && SUCCEEDED(character->GetModel(model.put())) && SUCCEEDED(model->GetMaterials(folder.put())) &&
        folder)
        for (const ComPtr<IUserObject>& child : shell::ChildrenOf(folder.Get()))
            names.push_back(shell::NameOf(child.Get()));
    return names;
}

// Imports that put one material named `name` into the character they read into.
std::function<void(ICharacter*)> AddsMaterial(const wchar_t* name)
{
    // The lambda keeps the pointer, not the text, so `name` must outlive it; the callers pass
    // literals. A failing ASSERT inside leaves just the lambda, and the import goes on.
    return [name](ICharacter* target) {
        ComPtr<IModel> model;
        ComPtr<IMaterial> material;
        Bstr text(name);
        ASSERT_EQ(target->GetModel(model.put()), S_OK);
        ASSERT_EQ(model->CreateMaterial(text.b, material.put()), S_OK);
    };
}

// Covers the plain text helpers, which need no frame.
TEST(IoObjects, ExtensionsAndAnEmptyFolder)
{
    // With no formats there is nothing to sum up, so the list falls back to "All Files" whatever
    // the second argument says.
    EXPECT_EQ(shell::BuildFilterList({}, true), "All Files (*.*)|*.*|");
    EXPECT_EQ(shell::BuildFilterList({}, false), "All Files (*.*)|*.*|");
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    // Blanks and tabs before a piece are dropped but a blank after it stays, as ".bmp " shows.
    // Empty pieces vanish, and a long one is cut to 31 characters: the last case goes in with 34
    // and loses its final "123".
    const Case cases[] = {
        {".bmp;.dib", {".bmp", ".dib"}},
        {" .bmp ;\t.dib;", {".bmp ", ".dib"}},
        {";;", {}},
        {".a23456789012345678901234567890123", {".a23456789012345678901234567890"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::ExtensionPieces(c.text), c.pieces) << c.text;
    // The dot belongs to the folder name, so there is no extension.
    EXPECT_EQ(shell::ExtensionOf("C:\\a.b\\name"), "");
    // The case is kept as written; no folding happens here.
    EXPECT_EQ(shell::ExtensionOf("C:\\a\\name.UGH"), ".UGH");
}

// Fixes the exact order and wording of the lists, on which the filter indexes of the other tests
// rest.
TEST_F(FrameIo, FilterListsNameEveryFormatAndEndWithAllSupportedFiles)
{
    // Added after the native format, so it takes the second place in the list and in the joined
    // patterns.
    AddFormat(L"./Schema/Importers", 200, L"Import_img", L"Images", L".bmp;.dib");
    EXPECT_EQ(ImportList(), "Kinovane UGH Files (.ugh)|*.ugh|Images (.bmp;.dib)|*.bmp;*.dib|"
                            "All Supported Files|*.ugh;*.bmp;*.dib|");
    BSTR list = nullptr;
    ASSERT_EQ(host_->GetExportFilterList(&list), S_OK);
    // The export folder still has just the native format, and its list carries no "All Supported
    // Files" line.
    EXPECT_EQ(Text(list), "Kinovane UGH Files (.ugh)|*.ugh|");
    EXPECT_EQ(host_->GetImportFilterList(nullptr), E_INVALIDARG);
}

// With the native format first, First has index 2 and Second index 3, and 4 stands for "All
// Supported Files".
TEST_F(FrameIo, TheObjectForAFileComesByIndexOrByExtensionTheEarlierFirst)
{
    AddFormat(L"./Schema/Importers", 200, L"First", L"One", L".md2");
    AddFormat(L"./Schema/Importers", 200, L"Second", L"Two", L".MD2;.x");
    struct Case {
        const char* path;
        LONG filter;
        const wchar_t* found; // null: none
        LONG filterAfter;
    };
    // An index from 1 to 3 picks its format whatever the extension, so index 3 gives Second for
    // "ship.md2" although First claims that extension earlier. 0, -1 and 4 fall outside and lead
    // to the search by extension; if that finds nothing, the index comes back as 0.
    const Case cases[] = {
        {"C:\\m\\ship.md2", 4, L"First", 2}, // "All Supported Files": by extension, the earlier wins
        {"C:\\m\\ship.x", 0, L"Second", 3},  {"C:\\m\\ship.md2", 3, L"Second", 3}, // in range: the index holds
        {"C:\\m\\ship", 4, nullptr, 0},      {"C:\\m\\ship.obj", -1, nullptr, 0},
    };
    for (const Case& c : cases) {
        // FindIoObject writes the index it settled on back into its argument, so it gets a copy
        // and the case keeps its input.
        LONG filter = c.filter;
        const ComPtr<IUserObject> found = frame_->FindIoObject(shell::kImporters, c.path, filter);
        EXPECT_EQ(found ? kinovane::shell::NameOf(found.Get()) : L"", c.found ? c.found : L"")
            << c.path << " " << c.filter;
        EXPECT_EQ(filter, c.filterAfter) << c.path << " " << c.filter;
    }
    EXPECT_EQ(frame_->GetNativeIoIndex(shell::kImporters), 1);
}

// Follows one document through Save As, New and Open, checking content, path, caption, dirty flag,
// events and recent list on the way.
TEST_F(FrameIo, AnUghFileSavedAndOpenedThroughTheMenuComesBackEqual)
{
    Fill(frame_->Document().Character());
    // Set by hand so that the clean state after saving can be credited to the save.
    host_->SetDirty(TRUE);
    const std::vector<std::string> before = DumpCurrent();
    TempPath file("frame_io_roundtrip.ugh");
    chosenPath_ = file.path;
    // Drops the events of the preparation; the comparison below expects exactly the two events of
    // the save.
    recorder_->codes.clear();
    frame_->OnCommand(commandids::kFileSaveAs); // Save As
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_TRUE(dialogs_[0].save);
    EXPECT_EQ(frame_->Document().Path(), file.path);
    // IsDirty answers through its HRESULT: S_OK means dirty and anything else means clean, so it
    // is compared with S_OK and not tested with SUCCEEDED.
    EXPECT_NE(host_->IsDirty(), S_OK);
    EXPECT_EQ(recorder_->codes, (std::vector<ULONG>{rnBeforeSave, rnSaved}));
    wchar_t caption[MAX_PATH + 16] = {};
    GetWindowTextW(window_, caption, int(std::size(caption)));
    EXPECT_EQ(std::wstring(caption), L"Kinovane - " + AnsiToWide(file.path.c_str()));

    ASSERT_EQ(host_->New(FALSE), S_OK);
    // Shows that New really emptied the character; otherwise the equality after Open would prove
    // nothing.
    EXPECT_NE(DumpCurrent(), before);
    recorder_->codes.clear();
    frame_->OnCommand(commandids::kFileOpen); // Open
    ASSERT_EQ(dialogs_.size(), 2u);
    EXPECT_FALSE(dialogs_[1].save);
    // The native format is the sole importer here, so "All Supported Files" sits at index 2.
    EXPECT_EQ(dialogs_[1].filter, 2) << "the first open preselects All Supported Files";
    EXPECT_EQ(DumpDifference(before, DumpCurrent()), "");
    EXPECT_EQ(frame_->Document().Path(), file.path);
    EXPECT_EQ(frame_->Document().Title(), "frame_io_roundtrip");
    EXPECT_NE(host_->IsDirty(), S_OK);
    const std::vector<ULONG>& codes = recorder_->codes;
    // Looks just for the presence of the two load events, since opening may raise others around
    // them.
    EXPECT_NE(std::find(codes.begin(), codes.end(), ULONG(rnBeforeLoad)), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), ULONG(rnLoaded)), codes.end());
    // An entry is the path, a '$' and the name of the importer. The file was saved and then
    // opened, yet it is listed once.
    EXPECT_EQ(frame_->Document().RecentFiles(), std::vector<std::string>{file.path + "$Import_ugh"});
    EXPECT_TRUE(prompts_.empty());
}

// Each damaged file must be turned down as a whole: same character object, same content, same path
// and a single message.
TEST_F(FrameIo, ADamagedUghFileIsRefusedAndTheCurrentCharacterStays)
{
    Fill(frame_->Document().Character());
    TempPath good("frame_io_good.ugh");
    // Index 1 is the native exporter. This save also gives the document the path that must survive
    // the failed opens.
    ASSERT_EQ(frame_->SaveFile(frame_->Document().Character(), good.path, 1, true), 0);
    const std::string bytes = ReadBytes(good.path);
    // Makes sure that half of the file and its first 16 bytes are real cuts, both shorter than the
    // whole.
    ASSERT_GT(bytes.size(), 64u);
    struct Case {
        const char* what;
        std::string content;
    };
    // The header's stream position pointing past the end of the file.
    std::string flipped = bytes;
    for (size_t i = 4; i < 8; ++i)
        flipped[i] = '\xff';
    const Case cases[] = {
        {"truncated", bytes.substr(0, bytes.size() / 2)},
        {"a header only", bytes.substr(0, 16)},
        {"not a character file", std::string(200, 'x')},
        {"a position past the end", flipped},
    };
    // Kept to compare identity: an equal dump alone would not reveal that the character had been
    // replaced by a copy.
    ICharacter* const current = frame_->Document().Character();
    const std::vector<std::string> shown = DumpCurrent();
    for (const Case& c : cases) {
        // Created anew in each round, so no bytes of the previous case remain.
        TempPath file("frame_io_damaged.ugh");
        {
            // The inner block closes the stream before OpenFile runs; otherwise the content could
            // still sit in the buffer.
            std::ofstream out(file.path, std::ios::binary);
            out << c.content;
        }
        prompts_.clear();
        EXPECT_NE(frame_->OpenFile(file.path, 0, true), 0) << c.what;
        EXPECT_EQ(frame_->Document().Character(), current) << c.what;
        EXPECT_EQ(DumpDifference(shown, DumpCurrent()), "") << c.what;
        EXPECT_EQ(frame_->Document().Path(), good.path) << c.what;
        EXPECT_EQ(prompts_, std::vector<std::wstring>{L"An error occurred"}) << c.what;
    }
}

// Separates what the importer returns from what the user is told, and then shows how a successful
// foreign import differs from opening a native file.
TEST_F(FrameIo, AStandInImporterOpensAsUntitledAndItsStatusIsReported)
{
    const ComPtr<CFormatStandIn> md2 = AddFormat(L"./Schema/Importers", 200, L"Import_md2", L"Quake", L".md2");
    struct Case {
        LONG status;
        const wchar_t* message; // null: none
    };
    // 2 and 3 have messages of their own and 7 gets the general one. 4 and -1 end silently,
    // although OpenFile still returns them.
    const Case cases[] = {
        {2, L"File not found"}, {3, L"Not enough free memory"}, {4, nullptr}, {-1, nullptr}, {7, L"An error occurred"},
    };
    ICharacter* const current = frame_->Document().Character();
    for (const Case& c : cases) {
        md2->status = c.status;
        prompts_.clear();
        EXPECT_EQ(frame_->OpenFile("C:\\models\\ship.md2", 0, true), c.status);
        EXPECT_EQ(frame_->Document().Character(), current);
        EXPECT_EQ(prompts_, c.message ? std::vector<std::wstring>{c.message} : std::vector<std::wstring>{}) << c.status;
    }
    // Five failed opens have left no entry; the list grows when a read succeeds.
    EXPECT_TRUE(frame_->Document().RecentFiles().empty());

    md2->status = 0;
    EXPECT_EQ(frame_->OpenFile("C:\\models\\ship.md2", 0, true), 0);
    // A successful open swaps in a new character object, whereas the failures above kept the old
    // one.
    EXPECT_NE(frame_->Document().Character(), current);
    EXPECT_EQ(frame_->Document().Path(), "") << "only a native file becomes the document";
    wchar_t caption[64] = {};
    GetWindowTextW(window_, caption, 64);
    EXPECT_STREQ(caption, L"Kinovane - Untitled");
    EXPECT_EQ(frame_->Document().RecentFiles(), std::vector<std::string>{"C:\\models\\ship.md2$Import_md2"});
    // The last entry is the successful call; the failed ones before it were recorded as well.
    EXPECT_EQ(md2->calls.back(), L"Import C:\\models\\ship.md2");

    // Declined settings stop before the method: nothing said, nothing run.
    md2->acceptSettings = false;
    // Settings are asked for before the method runs, so a refusal must leave this count unchanged.
    const size_t calls = md2->calls.size();
    prompts_.clear();
    // Declined settings come back as 4, one of the two codes that stay silent in the cases above.
    EXPECT_EQ(frame_->OpenFile("C:\\models\\ship.md2", 0, true), 4);
    EXPECT_EQ(md2->calls.size(), calls);
    EXPECT_TRUE(prompts_.empty());
}

// Silence must count as failure on each road: import, export, and textures in both directions. If
// an unanswered call passed for success, a save would clear the dirty flag with nothing written.
TEST_F(FrameIo, AnImportOrExportNobodyAnswersFails)
{
    ICharacter* const current = frame_->Document().Character();
    const ComPtr<CFormatStandIn> in = AddFormat(L"./Schema/Importers", 200, L"Import_3ds", L"Studio", L".3ds");
    const ComPtr<CFormatStandIn> out = AddFormat(L"./Schema/Exporters", 201, L"Export_3ds", L"Studio", L".3ds");
    // Two kinds of silence are compared: ".3ds" has a listener that hears the method and doesn't
    // answer it, ".obj" has no listener at all.
    AddFormat(L"./Schema/Importers", 200, L"Import_obj", L"Objects", L".obj", false);
    AddFormat(L"./Schema/TextureImporters", 202, L"Import_tga", L"Targa", L".tga", false);
    AddFormat(L"./Schema/TextureExporters", 203, L"Export_tga", L"Targa", L".tga", false);
    // GetSettings is still answered with yes, so the failure comes from the transfer method and
    // not from declined settings.
    in->answerMethod = false;
    out->answerMethod = false;
    for (const char* path : {"C:\\models\\box.3ds", "C:\\models\\box.obj"}) {
        prompts_.clear();
        EXPECT_EQ(frame_->OpenFile(path, 0, false), 1) << path;
        EXPECT_EQ(frame_->Document().Character(), current) << path;
        EXPECT_EQ(prompts_, std::vector<std::wstring>{L"An error occurred"}) << path;
        // The same failure seen through the host interface, which reports it as E_FAIL where the
        // frame returns 1.
        EXPECT_EQ(host_->LoadCharacter(AnsiToWide(path).c_str(), 0, current, 0), E_FAIL) << path;
    }
    EXPECT_TRUE(frame_->Document().RecentFiles().empty());
    // Dirty before the export, so the check below shows that a failed save did not clear the flag.
    host_->SetDirty(TRUE);
    prompts_.clear();
    EXPECT_EQ(frame_->SaveFile(current, "C:\\out\\box.3ds", 0, false), 1);
    EXPECT_EQ(prompts_, std::vector<std::wstring>{L"An error occurred"});
    EXPECT_EQ(host_->IsDirty(), S_OK);
    EXPECT_EQ(host_->SaveCharacter(L"C:\\out\\box.3ds", 0, current), E_FAIL);

    // Textures alike: a transfer nobody ran is no success.
    ComPtr<IModel> model;
    ASSERT_EQ(host_->GetModel(model.put()), S_OK);
    ComPtr<ITexture> texture;
    BSTR name = SysAllocString(L"Skin");
    ASSERT_EQ(model->CreateTexture(name, nullptr, 0, texture.put()), S_OK);
    SysFreeString(name);
    // Index 0 leaves the choice to the extension, which finds the unanswered Targa format.
    EXPECT_EQ(host_->LoadTexture(L"C:\\maps\\skin.tga", 0, texture.Get(), BGRA_8888), E_FAIL);
    EXPECT_EQ(host_->SaveTexture(L"C:\\maps\\skin.tga", 0, texture.Get(), BGRA_8888), E_FAIL);
}

// A save that fails must cost neither the old file nor the knowledge that there are unsaved
// changes; a foreign export that succeeds must not pass for a save of the document.
TEST_F(FrameIo, AFailedSaveKeepsTheOldFileAndTheDirtyFlag)
{
    // Despite the variable's name this is the ".raw" exporter, at index 2 behind the native one.
    const ComPtr<CFormatStandIn> ugh = AddFormat(L"./Schema/Exporters", 201, L"Export_raw", L"Raw", L".raw");
    TempPath file("frame_io_keep.ugh");
    ASSERT_EQ(frame_->SaveFile(frame_->Document().Character(), file.path, 1, true), 0);
    // Taken before Fill changes the character, so any of the new content reaching the file would
    // show up as a difference.
    const std::string old = ReadBytes(file.path);
    Fill(frame_->Document().Character());
    host_->SetDirty(TRUE);
    // The file is held open without sharing: the native writer cannot replace it.
    HANDLE held = CreateFileA(file.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    prompts_.clear();
    EXPECT_NE(frame_->SaveFile(frame_->Document().Character(), file.path, 1, true), 0);
    // Closed before the file is read back, because the open handle would shut out ReadBytes as
    // well; it would also keep TempPath from deleting the file.
    CloseHandle(held);
    EXPECT_EQ(ReadBytes(file.path), old);
    EXPECT_EQ(host_->IsDirty(), S_OK);
    EXPECT_EQ(prompts_, std::vector<std::wstring>{L"An error occurred"});

    // A non-native export adds no recent entry and leaves the document dirty.
    const std::vector<std::string> recent = frame_->Document().RecentFiles();
    EXPECT_EQ(frame_->SaveFile(frame_->Document().Character(), "C:\\out\\ship.raw", 2, true), 0);
    EXPECT_EQ(ugh->calls, std::vector<std::wstring>{L"Export C:\\out\\ship.raw"});
    EXPECT_EQ(frame_->Document().RecentFiles(), recent);
    EXPECT_EQ(host_->IsDirty(), S_OK);
    // The document still belongs to the native file, so a later Save would not go to the ".raw"
    // path.
    EXPECT_EQ(frame_->Document().Path(), file.path);
}

// Plays a refused Save As twice, once with an untitled document and once with a named one, and
// checks after each that the document still knows its path and its unsaved state.
TEST_F(FrameIo, AFailedSaveAsChangesNothingAndTheNextSavesWriteTheirPath)
{
    ICharacter* const current = frame_->Document().Character();
    Fill(current);
    host_->SetDirty(TRUE);
    TempPath locked("frame_io_locked.ugh");
    TempPath good("frame_io_saved.ugh");
    {
        std::ofstream out(locked.path, std::ios::binary);
        out << "locked bytes";
    }
    // TempPath resets this attribute in its destructor, so the locked file can still be deleted.
    ASSERT_TRUE(SetFileAttributesA(locked.path.c_str(), FILE_ATTRIBUTE_READONLY));
    // The path is cleared again afterwards, so a dialog that opens unexpectedly is cancelled and
    // doesn't silently write to the old choice.
    const auto saveAs = [&](const std::string& path) {
        chosenPath_ = path;
        frame_->OnCommand(commandids::kFileSaveAs);
        chosenPath_.clear();
    };
    const auto caption = [&] {
        wchar_t text[MAX_PATH + 16] = {};
        GetWindowTextW(window_, text, int(std::size(text)));
        return std::wstring(text);
    };
    // Reads the file into a temporary character through the host, so the document being tested
    // isn't replaced. If loading fails the lines stay empty and the comparison with the filled
    // character fails.
    const auto fileDump = [&](const std::string& path) {
        ComPtr<ICharacter> read;
        EXPECT_EQ(host_->CreateCharacter(nullptr, nullptr, L"character", read.put()), S_OK);
        std::vector<std::string> lines;
        if (host_->LoadCharacter(AnsiToWide(path.c_str()).c_str(), 0, read.Get(), FALSE) == S_OK)
            lines = Dump(UserObjectOf(read.Get()).Get());
        // The character was created by this helper and must be destroyed by it on the failure path
        // too.
        host_->DestroyCharacter(read.Get());
        return lines;
    };
    // Expects a document already marked dirty; `documentPath` is the path it should still have
    // afterwards, empty for an untitled one.
    const auto expectRefused = [&](const std::string& documentPath) {
        prompts_.clear();
        saveAs(locked.path);
        EXPECT_EQ(prompts_, std::vector<std::wstring>{L"An error occurred"});
        EXPECT_EQ(ReadBytes(locked.path), "locked bytes");
        EXPECT_EQ(host_->IsDirty(), S_OK) << "the change is still unsaved";
        EXPECT_EQ(frame_->Document().Path(), documentPath);
        EXPECT_EQ(caption(), L"Kinovane - " +
                                 (documentPath.empty() ? std::wstring(L"Untitled") : AnsiToWide(documentPath.c_str())));
    };
    // Relies on the document's path being `good`. The file is loaded again to show that the change
    // reached the disk, not just that the flag was cleared.
    const auto expectSavedBySave = [&] {
        const size_t dialogs = dialogs_.size();
        frame_->OnCommand(commandids::kFileSave); // Save
        EXPECT_EQ(dialogs_.size(), dialogs) << "the document's path needs no dialog";
        EXPECT_EQ(DumpDifference(DumpCurrent(), fileDump(good.path)), "");
        EXPECT_NE(host_->IsDirty(), S_OK);
    };

    // Onto a read-only file: refused, and the untitled document stays as it was.
    expectRefused("");
    // Then a good name: written, and it becomes the document's path.
    saveAs(good.path);
    // Had the first refusal left the locked path behind, the document would not have moved on to
    // this one.
    EXPECT_EQ(frame_->Document().Path(), good.path);
    EXPECT_EQ(caption(), L"Kinovane - " + AnsiToWide(good.path.c_str()));
    EXPECT_NE(host_->IsDirty(), S_OK);
    EXPECT_EQ(DumpDifference(DumpCurrent(), fileDump(good.path)), "");
    // Save writes a later change to that path.
    AddsMaterial(L"Later")(current);
    host_->SetDirty(TRUE);
    expectSavedBySave();
    // A refused Save As with a document path keeps that path for Save.
    AddsMaterial(L"Latest")(current);
    host_->SetDirty(TRUE);
    expectRefused(good.path);
    expectSavedBySave();
    // The change made before the second refusal is still in the character, so the last Save had
    // something new to write.
    EXPECT_EQ(MaterialNames(current).back(), L"Latest");
}

// An entry remembers the importer by name, so reopening doesn't depend on which format claims the
// extension first.
TEST_F(FrameIo, ARecentFileOpensThroughItsOwnImporterAndMovesToTheEnd)
{
    const ComPtr<CFormatStandIn> md2 = AddFormat(L"./Schema/Importers", 200, L"Import_md2", L"Quake", L".md2");
    // Named by its importer, not its extension: the later format claims ".md2" too.
    const ComPtr<CFormatStandIn> other = AddFormat(L"./Schema/Importers", 200, L"Import_q2", L"Other", L".md2");
    TempPath model("frame_io_recent.md2");
    TempPath native("frame_io_recent.ugh");
    {
        std::ofstream out(model.path, std::ios::binary);
        out << "model";
    }
    Fill(frame_->Document().Character());
    ASSERT_EQ(frame_->SaveFile(frame_->Document().Character(), native.path, 1, true), 0);
    // Index 3 is Import_q2: native, Import_md2, Import_q2. By extension alone Import_md2 would
    // win.
    frame_->AddRecentFile(model.path, 3);
    const std::string modelEntry = model.path + "$Import_q2";
    const std::string nativeEntry = native.path + "$Import_ugh";
    // The oldest entry comes first and the newest last, so the position passed to `openRecent`
    // changes as files are opened.
    ASSERT_EQ(frame_->Document().RecentFiles(), (std::vector<std::string>{nativeEntry, modelEntry}));
    // The command numbers run from 61000, one for each position in the list: 61000 opens the first
    // entry and 61001 the second.
    const auto openRecent = [&](size_t index) { SendMessageW(window_, WM_COMMAND, MAKEWPARAM(61000 + index, 0), 0); };
    const auto caption = [&] {
        wchar_t text[MAX_PATH + 16] = {};
        GetWindowTextW(window_, text, int(std::size(text)));
        return std::wstring(text);
    };

    // The native file first: it becomes the document again, and moves to the end.
    openRecent(0);
    EXPECT_EQ(frame_->Document().Path(), native.path);
    // The native entry has moved behind the other, so position 0 now means the model file.
    EXPECT_EQ(frame_->Document().RecentFiles(), (std::vector<std::string>{modelEntry, nativeEntry}));
    // The other through the importer it was opened with: an untitled document.
    openRecent(0);
    // Import_md2 claims the same extension and comes earlier, yet it is never asked.
    EXPECT_TRUE(md2->calls.empty());
    EXPECT_EQ(other->calls, std::vector<std::wstring>{L"Import " + AnsiToWide(model.path.c_str())});
    EXPECT_EQ(frame_->Document().Path(), "");
    EXPECT_EQ(caption(), L"Kinovane - Untitled");
    EXPECT_EQ(frame_->Document().RecentFiles(), (std::vector<std::string>{nativeEntry, modelEntry}));
    // A file its importer cannot read says so and leaves the list.
    other->status = 7;
    prompts_.clear();
    // The model entry was moved to the end by its successful open, so it is at position 1 now.
    openRecent(1);
    EXPECT_EQ(prompts_, std::vector<std::wstring>{L"An error occurred"});
    // The failed entry is dropped and the other keeps its place.
    EXPECT_EQ(frame_->Document().RecentFiles(), std::vector<std::string>{nativeEntry});
}

// Export has a remembered filter index of its own, while Open and Import share one.
TEST_F(FrameIo, ExportAndImportKeepTheirOwnFilters)
{
    const ComPtr<CFormatStandIn> raw = AddFormat(L"./Schema/Exporters", 201, L"Export_raw", L"Raw", L".raw");
    const ComPtr<CFormatStandIn> md2 = AddFormat(L"./Schema/Importers", 200, L"Import_md2", L"Quake", L".md2");
    chosenPath_ = "C:\\out\\ship.raw";
    // Index 2 is the ".raw" exporter, right after the native one.
    chosenFilter_ = 2;
    frame_->OnCommand(commandids::kFileExport); // Export
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].title, "Export");
    EXPECT_EQ(dialogs_[0].filter, 0) << "the export index starts at 0";
    EXPECT_EQ(raw->calls, std::vector<std::wstring>{L"Export C:\\out\\ship.raw"});

    chosenPath_ = "C:\\models\\ship.md2";
    // With two importers, 3 is "All Supported Files", so Import_md2 is found by the extension of
    // the path.
    chosenFilter_ = 3;
    frame_->OnCommand(commandids::kFileImport); // Import
    ASSERT_EQ(dialogs_.size(), 2u);
    EXPECT_EQ(dialogs_[1].title, "Import");
    EXPECT_EQ(dialogs_[1].filter, 3) << "Open and Import start on All Supported Files";
    EXPECT_EQ(md2->calls, std::vector<std::wstring>{L"Import C:\\models\\ship.md2"});
    // The title is the file name without folder and extension; it is also what the next Export
    // offers as a name.
    EXPECT_EQ(frame_->Document().Title(), "ship");

    // From here on the dialogs are cancelled; they serve to show which filter and name each
    // command preselects.
    chosenPath_.clear();
    frame_->OnCommand(commandids::kFileExport);
    EXPECT_EQ(dialogs_.back().filter, 2) << "Export remembers its own";
    EXPECT_EQ(dialogs_.back().initialName, "ship");
    frame_->OnCommand(commandids::kFileOpen);
    EXPECT_EQ(dialogs_.back().filter, 3) << "Open shares Import's";
    frame_->OnCommand(commandids::kFileMerge);
    EXPECT_EQ(dialogs_.back().title, "Merge");
    EXPECT_EQ(dialogs_.back().filter, 3) << "Merge starts on All Supported Files";
}

// First merges a native file through the menu, then checks how MergeFile reports a file that can't
// be read.
TEST_F(FrameIo, MergeBringsTheFileIntoTheCurrentCharacterAndReportsFailure)
{
    TempPath file("frame_io_merge.ugh");
    // The source is built, saved and destroyed before the merge, so whatever arrives can come only
    // from the file.
    ComPtr<ICharacter> made;
    ASSERT_EQ(host_->CreateCharacter(nullptr, nullptr, L"character", made.put()), S_OK);
    Fill(made.Get());
    ASSERT_EQ(host_->SaveCharacter(AnsiToWide(file.path.c_str()).c_str(), 0, made.Get()), S_OK);
    ASSERT_EQ(host_->DestroyCharacter(made.Get()), S_OK);

    ComPtr<IModel> model;
    ASSERT_EQ(host_->GetModel(model.put()), S_OK);
    LONG before = 0, after = 0;
    model->get_MaterialCount(&before);
    chosenPath_ = file.path;
    // The user takes every object the Merge dialog offers.
    const shell::MergeChooser previous = shell::SetMergeChooser([](HWND, ICharacter*, ULONG) { return true; });
    frame_->OnCommand(commandids::kFileMerge);
    shell::SetMergeChooser(previous);
    model->get_MaterialCount(&after);
    EXPECT_GT(after, before);
    EXPECT_EQ(frame_->Document().RecentFiles(), std::vector<std::string>{file.path + "$Import_ugh"});

    // A file that cannot be read says so with the Merge caption, and merges nothing.
    const ComPtr<CFormatStandIn> md2 = AddFormat(L"./Schema/Importers", 200, L"Import_md2", L"Quake", L".md2");
    md2->status = 2;
    prompts_.clear();
    // The last argument decides about the message: 1 shows it, 0 keeps silent. The result is S_OK
    // either way, so a caller can't learn from it that the read failed.
    EXPECT_EQ(host_->MergeFile(L"C:\\models\\gone.md2", 0, 1), S_OK);
    EXPECT_EQ(prompts_, std::vector<std::wstring>{L"File not found"});
    prompts_.clear();
    EXPECT_EQ(host_->MergeFile(L"C:\\models\\gone.md2", 0, 0), S_OK);
    EXPECT_TRUE(prompts_.empty());
    // A missing path is an error of the call itself and is the one case here that doesn't return
    // S_OK.
    EXPECT_EQ(host_->MergeFile(nullptr, 0, 0), E_FAIL);
}

// A merge reads into a temporary character, lets the chooser pick from it, and joins the choice to
// the current one as a single undo step. The temporary must be gone at the end whether the chooser
// accepts, declines or is never reached.
TEST_F(FrameIo, MergeReadsThroughTheFormatObjectAndJoinsTheChosenCharacterInOneStep)
{
    const ComPtr<CFormatStandIn> md2 = AddFormat(L"./Schema/Importers", 200, L"Import_md2", L"Quake", L".md2");
    md2->fill = AddsMaterial(L"Imported");
    ICharacter* const current = frame_->Document().Character();
    const std::vector<std::wstring> materials = MaterialNames(current);
    // The number of open roots. It must be the same after each merge, or a temporary character has
    // been left behind.
    const size_t roots = frame_->RootCount();
    struct Offer {
        ULONG flags;
        std::vector<std::wstring> materials; // of the character the chooser is shown
        bool sameAsCurrent;
    };
    std::vector<Offer> offers;
    // Captured by reference, so changing it later changes the answer of the chooser already in
    // place.
    bool accept = false;
    // The chooser of the test, put back on every way out of it.
    struct ChooserInPlace {
        shell::MergeChooser previous;
        // Done in a destructor because a failing ASSERT returns from the test early, and the
        // lambda refers to locals that are gone by then.
        ~ChooserInPlace() { shell::SetMergeChooser(previous); }
    } chooser{shell::SetMergeChooser([&](HWND, ICharacter* source, ULONG flags) {
        offers.push_back(Offer{flags, MaterialNames(source), SameComObject(source, current)});
        return accept;
    })};
    // Gives the name of the newest undo step, or an empty string when there is none or the handler
    // can't be reached.
    const auto lastUndo = [&] {
        ComPtr<IUndoEvents> events;
        BSTR text = nullptr;
        std::wstring name;
        if (SUCCEEDED(CurrentRoot()->GetUndoEventHandler(events.put())) && events)
            if (auto* handler = dynamic_cast<CUndoHandler*>(events.Get());
                handler && SUCCEEDED(handler->GetLastUndoDescription(&text)) && text)
                name = text;
        // Freeing a null BSTR does nothing, so this holds on every path above.
        SysFreeString(text);
        return name;
    };
    // Starts with an empty undo stack, so that an empty name below means the merge added no step.
    frame_->OnCommand(commandids::kEditClearUndo); // Clear Undo Stack

    // The chooser declines: nothing joins, no step, no temporary character left.
    chosenPath_ = "C:\\models\\ship.md2";
    chosenFilter_ = 3; // "All Supported Files": the importer comes by extension
    recorder_->codes.clear();
    frame_->OnCommand(commandids::kFileMerge);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].flags, 3u) << "the dialog's flag and the handed-over temporary";
    EXPECT_EQ(offers[0].materials, std::vector<std::wstring>{L"Imported"}) << "the chooser sees what was read";
    EXPECT_FALSE(offers[0].sameAsCurrent);
    EXPECT_EQ(md2->calls, std::vector<std::wstring>{L"Import C:\\models\\ship.md2"});
    // All of one temporary character (its schema's loads come first), which goes at the end.
    const std::vector<ULONG>& codes = recorder_->codes;
    // The iterator `codes.end() - 4` below is valid only with at least four events.
    ASSERT_GE(codes.size(), 4u);
    // Just the tail is compared: creation, the two load events and destruction, with anything the
    // schema raised lying before them.
    EXPECT_EQ(std::vector<ULONG>(codes.end() - 4, codes.end()),
              (std::vector<ULONG>{rnRootCreated, rnBeforeLoad, rnLoaded, rnRootDestroyed}));
    // Counts how many events share the first one's root; if that is all of them, a single
    // character raised everything.
    EXPECT_EQ(std::count(recorder_->roots.begin(), recorder_->roots.end(), recorder_->roots.front()),
              std::ptrdiff_t(recorder_->roots.size()));
    EXPECT_NE(recorder_->roots.front(), CurrentRoot().Get());
    EXPECT_EQ(MaterialNames(current), materials);
    EXPECT_EQ(lastUndo(), L"");
    EXPECT_EQ(frame_->RootCount(), roots);
    // The file counts as used once it has been read, even though the chooser declined.
    EXPECT_EQ(frame_->Document().RecentFiles(), std::vector<std::string>{"C:\\models\\ship.md2$Import_md2"});

    // Accepted: the material joins the current character as one "Merge" step.
    accept = true;
    // Cleared first, so the dirty flag found afterwards must come from the merge.
    host_->SetDirty(FALSE);
    frame_->OnCommand(commandids::kFileMerge);
    ASSERT_EQ(offers.size(), 2u);
    std::vector<std::wstring> merged = materials;
    merged.push_back(L"Imported");
    EXPECT_EQ(MaterialNames(current), merged);
    EXPECT_EQ(frame_->Document().Character(), current);
    EXPECT_EQ(lastUndo(), L"Merge");
    EXPECT_EQ(host_->IsDirty(), S_OK) << "a merge changes the document";
    EXPECT_EQ(frame_->RootCount(), roots);
    frame_->OnCommand(commandids::kUndo); // Undo
    // One Undo takes back the whole merge, which shows that it was recorded as a single step.
    EXPECT_EQ(MaterialNames(current), materials);
    EXPECT_EQ(lastUndo(), L"");

    // The second Merge command hands the dialog its extra flag.
    frame_->OnCommand(shell::kCommandSecondMerge);
    ASSERT_EQ(offers.size(), 3u);
    // The same two flags as before, 3, plus 4 for the second command.
    EXPECT_EQ(offers[2].flags, 7u);
    // The material was undone before, so after this merge it is there once again, not twice.
    EXPECT_EQ(MaterialNames(current), merged);

    // A failed read says so and offers nothing.
    md2->status = 7;
    prompts_.clear();
    frame_->OnCommand(commandids::kFileMerge);
    // Still three offers: the chooser isn't opened when there is nothing to choose from.
    EXPECT_EQ(offers.size(), 3u);
    EXPECT_EQ(prompts_, std::vector<std::wstring>{L"An error occurred"});
    EXPECT_EQ(MaterialNames(current), merged);
    EXPECT_EQ(frame_->RootCount(), roots);
}

// The key frames of one track of a bone's key list in an animation.
std::vector<LONG> KeyFramesOf(ICharacter* character, const wchar_t* animation, BYTE bone,
                              HRESULT (STDMETHODCALLTYPE IAnimKeyList::*track)(IUnknown**))
{
    // `track` is a pointer to the getter of one track, so the same walk serves rotation, scaling
    // and translation. If a step fails the result is {-1}, which can't be mistaken for a track
    // without keys.
    std::vector<LONG> frames;
    Bstr name(animation);
    ComPtr<IAnimation> found;
    ComPtr<IAnimKeyList> keys;
    ComPtr<IUnknown> object;
    ComPtr<IKeyFrameList> list;
    LONG count = 0;
    if (FAILED(character->GetAnimByName(name.b, found.put())) || FAILED(found->GetAnimKeyList(bone, keys.put())) ||
        FAILED((keys.Get()->*track)(object.put())) || FAILED(object.As(&list)) || FAILED(list->GetNumFrames(&count)))
        return {-1};
    // Frames are counted from 1, and the last one is included.
    for (LONG frame = 1; frame <= count; ++frame)
        if (list->FrameExists(frame) == S_OK)
            frames.push_back(frame);
    return frames;
}

// Export Selected works on a copy: the check tree thins the copy out, end keys are added, and the
// result is written, while the character being edited stays as it was.
TEST_F(FrameIo, ExportSelectedWritesTheTickedPartOfACopyWithEndKeys)
{
    const FilledCharacter filled = Fill(frame_->Document().Character());
    // The bone's ID is how KeyFramesOf finds the same bone again in the file that is read back.
    BYTE spine = 0;
    filled.spine->get_ID(&spine);
    const std::vector<std::string> before = DumpCurrent();
    const size_t roots = frame_->RootCount();
    std::vector<std::wstring> titles;
    // Every object of the copy is ticked but the material "Cloth".
    const shell::CheckTreeChooser previous = shell::SetCheckTreeChooser([&](shell::CheckTreeRequest& request) {
        titles.push_back(request.title);
        // Walks the whole tree with a stack, starting at the root, and sets an entry for each
        // object it meets.
        std::vector<ComPtr<IUserObject>> pending{ComPtr<IUserObject>(request.tree)};
        while (!pending.empty()) {
            // Moved out before pop_back, which would otherwise release the object while it is
            // still needed.
            const ComPtr<IUserObject> object = std::move(pending.back());
            pending.pop_back();
            request.checks->SetEntry(object.Get(), NameOf(object.Get()) == L"Cloth" ? 0 : 1);
            for (const ComPtr<IUserObject>& child : shell::ChildrenOf(object.Get()))
                pending.push_back(child);
        }
        return true;
    });
    TempPath file("frame_io_selected.ugh");
    chosenPath_ = file.path;
    // Index 1 writes the native format, which the test can load again to look inside.
    chosenFilter_ = 1;
    frame_->OnCommand(commandids::kFileExportSelected);
    // Put back before the checks, since a failing ASSERT below would end the test with the lambda
    // still installed.
    shell::SetCheckTreeChooser(previous);
    EXPECT_EQ(titles, std::vector<std::wstring>{L"Export Selected"});
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_TRUE(dialogs_[0].save);
    EXPECT_EQ(dialogs_[0].title, "Export Selected");
    EXPECT_EQ(DumpDifference(before, DumpCurrent()), "") << "the character being edited stays whole";
    EXPECT_EQ(frame_->RootCount(), roots) << "the copy is gone";

    ComPtr<ICharacter> read;
    ASSERT_EQ(host_->CreateCharacter(nullptr, nullptr, L"character", read.put()), S_OK);
    ASSERT_EQ(host_->LoadCharacter(AnsiToWide(file.path.c_str()).c_str(), 0, read.Get(), FALSE), S_OK);
    ComPtr<IModel> model;
    LONG materials = 0;
    ASSERT_EQ(read->GetModel(model.put()), S_OK);
    model->get_MaterialCount(&materials);
    EXPECT_EQ(materials, 1) << "the unticked material stays out";
    // Walk has 20 frames: rotation had a key at 5, scaling at 10, translation at 1 and 20.
    EXPECT_EQ(KeyFramesOf(read.Get(), L"Walk", spine, &IAnimKeyList::GetRotationList), (std::vector<LONG>{1, 5, 20}));
    EXPECT_EQ(KeyFramesOf(read.Get(), L"Walk", spine, &IAnimKeyList::GetScalingList), (std::vector<LONG>{1, 10, 20}));
    EXPECT_EQ(KeyFramesOf(read.Get(), L"Walk", spine, &IAnimKeyList::GetTranslationList), (std::vector<LONG>{1, 20}));
    // The original still has its single rotation key, so the end keys went into the copy alone.
    EXPECT_EQ(KeyFramesOf(frame_->Document().Character(), L"Walk", spine, &IAnimKeyList::GetRotationList),
              std::vector<LONG>{5});
    host_->DestroyCharacter(read.Get());

    // Cancelling the check tree writes nothing.
    shell::SetCheckTreeChooser([](shell::CheckTreeRequest&) { return false; });
    frame_->OnCommand(commandids::kFileExportSelected);
    shell::SetCheckTreeChooser(previous);
    // The check tree comes before the file dialog, so cancelling it means no second dialog is
    // opened.
    EXPECT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(frame_->RootCount(), roots);
}

// Covers both directions of finding no format: the result is 1 and the message says which kind was
// missing.
TEST_F(FrameIo, OpenWithoutAnImporterSaysSo)
{
    prompts_.clear();
    // Index 9 is out of range and the path has no extension, so neither way of finding an importer
    // succeeds.
    EXPECT_EQ(frame_->OpenFile("C:\\models\\ship", 9, true), 1);
    EXPECT_EQ(prompts_, std::vector<std::wstring>{L"No importer was found for the given file."});
    prompts_.clear();
    // Index 0 leaves the choice to the extension, and no exporter claims ".zzz".
    EXPECT_EQ(frame_->SaveFile(frame_->Document().Character(), "C:\\out\\ship.zzz", 0, false), 1);
    EXPECT_EQ(prompts_, std::vector<std::wstring>{L"No exporter was found for the given file."});
}

} // namespace
