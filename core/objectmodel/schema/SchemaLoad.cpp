// Reading schema XML into a root: from texts, streams, files, folders and the
// program's resources; the extension records of guid-carrying documents; and
// the localised overlay.
#include "classes/UserClassRoot.h"

#include "tree/Locks.h"
#include "tree/ProgramServices.h"
#include "schema/SchemaText.h"
#include "XmlDocument.h"
#include "CreateFromDll.h"
#include "FileHandle.h"
#include "WholeFile.h"
#include "StreamRead.h"

#include <memory>
#include <string>
#include <vector>

namespace kinovane {

namespace {

// The creation flags every loader passes: insert events, pass-along, undo
// units, and bit 0x8.
constexpr DWORD kLoaderCreateFlags = 15;
// The type of the resources that hold the built-in schemas.
constexpr WORD kSchemaResourceType = 24; // RT_MANIFEST
// A recorded version is cut to this length before it is compared or handed back.
constexpr size_t kMaxRecordVersionLength = 31;
// The version reported for a document without a guid, and for one whose guid has no record yet,
// whatever version the document itself states.
constexpr const char* kFirstVersion = "0.0.0";

HRESULT ReadFileBytes(const std::wstring& path, std::vector<char>& bytes) noexcept
{
    // Other readers may share the file, but nobody can open it for writing while it is being read.
    const CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid())
        return HRESULT_FROM_WIN32(GetLastError());
    // A schema is taken whole or not at all.
    return ReadWholeFile(file.Get(), bytes, MAXDWORD);
}

// A path that begins with '@' is relative to the program folder.
std::wstring ResolveSchemaPath(const wchar_t* path)
{
    // "@ui\a.xml" becomes the program folder followed by "ui\a.xml". The first character is read
    // unchecked, so callers turn away a null path beforehand.
    if (path[0] == L'@')
        return ProgramFolder() + (path + 1);
    return path;
}

// On success `bytes` points into the loaded program's own resource data, so callers neither free
// nor change it, and they need `length` to know where it ends.
bool FindSchemaResource(UINT id, const char*& bytes, size_t& length) noexcept
{
    // A null name means the module the process was started from, so the schemas are sought there
    // even when this code runs inside a DLL.
    HMODULE program = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(kSchemaResourceType));
    HGLOBAL loaded = found ? LoadResource(program, found) : nullptr;
    bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    length = found ? SizeofResource(program, found) : 0;
    return bytes != nullptr;
}

// The "*.xml" files of a folder below the program folder, in the order in
// which the file system lists them.
std::vector<std::wstring> SchemaFilesIn(const wchar_t* folder)
{
    std::vector<std::wstring> files;
    // The pattern is appended directly, so `folder` must end with a backslash: "ui\" gives
    // "ui\*.xml". A null folder means the program folder itself.
    const std::wstring base = ProgramFolder() + (folder ? folder : L"");
    WIN32_FIND_DATAW found;
    const CFindHandle search(FindFirstFileW((base + L"*.xml").c_str(), &found));
    // A missing folder and a folder without a match both give an empty list, not an error.
    if (!search.Valid())
        return files;
    do {
        // A folder can be named "x.xml" too and would match the pattern.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.push_back(base + found.cFileName);
    } while (FindNextFileW(search.Get(), &found));
    return files;
}

void SetText(IUserObject* object, const wchar_t* name, std::string_view text)
{
    VARIANT value;
    V_VT(&value) = VT_BSTR;
    const std::wstring wide = AnsiToWide(text);
    // The string belongs to this function, and VariantClear frees it once the value has been
    // passed on. The outcome of the set is not reported.
    V_BSTR(&value) = SysAllocStringLen(wide.data(), UINT(wide.size()));
    object->SetValueByName(const_cast<LPWSTR>(name), &value);
    VariantClear(&value);
}

std::string TextValue(IUserObject* object, const wchar_t* name)
{
    BSTR text = nullptr;
    object->GetValueStringByName(const_cast<LPWSTR>(name), &text);
    // An absent value leaves `text` null; SysStringLen gives 0 for null, so the result is an empty
    // string.
    std::string ansi = WideToAnsi(std::wstring_view(text ? text : L"", SysStringLen(text)));
    SysFreeString(text);
    return ansi;
}

// Takes back what a failed parse appended to a collecting document.
void DropAppended(CXmlDocument& document, CXmlElement* lastBefore, size_t attributesBefore)
{
    // Children are taken from the end until the one that was last before the parse is reached.
    // With a null `lastBefore` the document had none, so all of them go.
    while (document.GetLastChild() && document.GetLastChild() != lastBefore)
        document.UnlinkChild(document.GetLastChild());
    // New attributes stand behind the old ones, so trimming the list to its former count removes
    // just those of the failed text.
    while (document.GetAttributeCount() > attributesBefore)
        document.RemoveAttribute(document.GetAttributeAt(document.GetAttributeCount() - 1));
}

// A language of "language.txt" becomes part of a folder path: only a plain
// name will do.
bool IsPlainLanguageName(const std::wstring& language) noexcept
{
    // Dots, slashes, backslashes and colons all fail here, so "de-AT" passes while "..\de" cannot
    // lead out of the localize folder.
    for (wchar_t c : language)
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' ||
              c == L'-'))
            return false;
    // The loop has nothing to object to in an empty name, so it is refused here.
    return !language.empty();
}

} // namespace

// ---- Documents of one source ----

HRESULT CUserClassRoot::ApplyRegisteredDocument(CXmlDocument& document, DWORD mask, DWORD value, bool move,
                                                BSTR* version) noexcept
{
    // Cleared at once, so that the caller finds null after an early return.
    if (version)
        *version = nullptr;
    std::string applied = kFirstVersion;
    // Registration comes before applying, because it delivers the version recorded until now and
    // may raise the record. With 1.0 recorded and a document of 2.0, the record becomes 2.0 and
    // `applied` is 1.0.
    RegisterSchemaExtension(document, applied);
    CUserObject* schema = nullptr;
    {
        // The lock covers only the reading of the pointer; it is released before the document is
        // applied.
        CTreeLockGuard lock;
        schema = schema_;
    }
    if (!schema)
        return E_FAIL;
    const HRESULT result = ApplySchema(document, schema, kLoaderCreateFlags, mask, value, move, applied.c_str());
    // The version is handed out even when applying failed. The caller owns the string and frees it
    // with SysFreeString.
    if (version) {
        const std::wstring wide = AnsiToWide(applied);
        *version = SysAllocStringLen(wide.data(), UINT(wide.size()));
    }
    return result;
}

HRESULT CUserClassRoot::ParseAndApplySchema(const char* bytes, size_t length, DWORD mask, DWORD value, bool move,
                                            BSTR* version) noexcept
{
    if (version)
        *version = nullptr;
    // Null with a length of zero is accepted and parsed as an empty text.
    if (!bytes && length)
        return E_INVALIDARG;
    return ComBoundary([&] {
        auto document = std::make_unique<CXmlDocument>();
        // The whole text is parsed before anything is registered, so a rejected one changes
        // neither the tree nor the extension records.
        if (const int parsed = document->Parse(bytes ? bytes : "", length, true); parsed != xmlOk) {
            WriteLogF(L"Schema XML rejected (reader result %d); nothing was applied", parsed);
            return E_FAIL;
        }
        return ApplyRegisteredDocument(*document, mask, value, move, version);
    });
}

HRESULT CUserClassRoot::LoadSchemaFile(const wchar_t* path, DWORD mask, DWORD value, bool move, BSTR* version) noexcept
{
    if (version)
        *version = nullptr;
    // ResolveSchemaPath reads the first character, so null has to be caught before it.
    if (!path)
        return E_INVALIDARG;
    return ComBoundary([&] {
        std::vector<char> bytes;
        const std::wstring file = ResolveSchemaPath(path);
        if (FAILED(ReadFileBytes(file, bytes)))
            return E_FAIL;
        auto document = std::make_unique<CXmlDocument>();
        // The file is parsed here and not through ParseAndApplySchema, so that the log line can
        // name it.
        if (const int parsed = document->Parse(bytes.data(), bytes.size(), true); parsed != xmlOk) {
            WriteLogF(L"Schema file %ls rejected (reader result %d); nothing was applied", file.c_str(), parsed);
            return E_FAIL;
        }
        return ApplyRegisteredDocument(*document, mask, value, move, version);
    });
}

HRESULT CUserClassRoot::MergeSchemaResource(UINT id, DWORD mask, DWORD value, bool move, BSTR* version) noexcept
{
    if (version)
        *version = nullptr;
    const char* bytes = nullptr;
    size_t length = 0;
    // The resource bytes are parsed in place, without a copy; an unknown id ends here with nothing
    // changed.
    if (!FindSchemaResource(id, bytes, length))
        return E_FAIL;
    return ParseAndApplySchema(bytes, length, mask, value, move, version);
}

// ---- Documents collected from several sources ----

CXmlElement* CUserClassRoot::MergeSchemaBuffer(const char* bytes, size_t length, CXmlDocument& document,
                                               CXmlElement* lastChild) noexcept
{
    // Getting back the same `lastChild` tells the caller that no element was added.
    if (!bytes && length)
        return lastChild;
    try {
        // These values must be taken before the parse, which appends to the same document;
        // DropAppended needs them to find the old end.
        const size_t elementsBefore = document.GetChildCount();
        const size_t attributesBefore = document.GetAttributeCount();
        CXmlElement* const lastBefore = document.GetLastChild();
        if (const int parsed = document.Parse(bytes ? bytes : "", length, true); parsed != xmlOk) {
            // A schema that does not parse adds nothing, not the part before the fault.
            DropAppended(document, lastBefore, attributesBefore);
            WriteLogF(L"Schema XML rejected (reader result %d); it was left out", parsed);
            return lastChild;
        }
        std::string version = kFirstVersion;
        RegisterSchemaExtension(document, version);
        // A schema with root attributes but no elements is still registered above, yet has nothing
        // to stamp.
        if (document.GetChildCount() != elementsBefore) {
            // Stamping starts behind `lastChild`, or at the first child when collecting begins, so
            // `lastChild` must be the document's last element before this call. After a.xml added
            // FromA, b.xml stamps only FromB; a wrong position would overwrite the versions of
            // earlier files.
            for (CXmlElement* element = lastChild ? lastChild->GetNextSibling() : document.GetFirstChild(); element;
                 element = element->GetNextSibling()) {
                // A "_mod_version" written in the schema text itself gives way to the recorded
                // version.
                if (CXmlAttribute* marked = element->FindAttribute("_mod_version"))
                    marked->value = version;
                else
                    element->AddAttribute("_mod_version", version.c_str());
            }
            lastChild = document.GetLastChild();
        }
        // The record attributes of this schema go, so that the next one's can be read.
        for (const char* name : {"name", "guid", "version", "desc"})
            if (CXmlAttribute* record = document.FindAttribute(name))
                document.RemoveAttribute(record);
        return lastChild;
    } catch (const std::bad_alloc&) {
        return lastChild;
    }
}

CXmlElement* CUserClassRoot::MergeSchemaFile(const wchar_t* path, CXmlDocument& document,
                                             CXmlElement* lastChild) noexcept
{
    if (!path)
        return lastChild;
    try {
        std::vector<char> bytes;
        const std::wstring file = ResolveSchemaPath(path);
        // A file that cannot be read is left out without a log line, and collecting goes on with
        // the next.
        if (FAILED(ReadFileBytes(file, bytes)))
            return lastChild;
        return MergeSchemaBuffer(bytes.data(), bytes.size(), document, lastChild);
    } catch (const std::bad_alloc&) {
        return lastChild;
    }
}

CXmlElement* CUserClassRoot::MergeSchemaResourceDom(UINT id, CXmlDocument& document, CXmlElement* lastChild) noexcept
{
    const char* bytes = nullptr;
    size_t length = 0;
    if (!FindSchemaResource(id, bytes, length))
        return lastChild;
    return MergeSchemaBuffer(bytes, length, document, lastChild);
}

CXmlElement* CUserClassRoot::MergeSchemaFolderDom(const wchar_t* folder, CXmlDocument& document,
                                                  CXmlElement* lastChild) noexcept
{
    try {
        // Each result is the starting point for the next file, which keeps the stamps of the files
        // apart. A rejected file returns the position unchanged.
        for (const std::wstring& file : SchemaFilesIn(folder))
            lastChild = MergeSchemaFile(file.c_str(), document, lastChild);
    } catch (const std::bad_alloc&) {
    }
    return lastChild;
}

HRESULT CUserClassRoot::LoadSchemaFolder(const wchar_t* folder) noexcept
{
    return ComBoundary([&] {
        auto document = std::make_unique<CXmlDocument>();
        MergeSchemaFolderDom(folder, *document, nullptr);
        // A folder that is missing, empty or holds only rejected files counts as success with
        // nothing to apply.
        if (!document->GetFirstChild())
            return S_OK;
        CUserObject* schema = nullptr;
        {
            CTreeLockGuard lock;
            schema = schema_;
        }
        if (!schema)
            return E_FAIL;
        // Each top-level element keeps the version of the file it came from.
        return ApplySchema(*document, schema, kLoaderCreateFlags, 0, 0, false, nullptr);
    });
}

// ---- Extension records ----

int CUserClassRoot::RegisterSchemaExtension(CXmlDocument& document, std::string& version) noexcept
{
    try {
        // Set before any early return, so callers get a usable version also for a document without
        // a guid.
        version = kFirstVersion;
        const CXmlAttribute* guid = document.FindAttribute("guid");
        ComPtr<IUserObject> folder;
        if (!guid || FAILED(GetObjectByPath(const_cast<LPWSTR>(L"./Schema/Extensions"), folder.put())))
            return 0;
        const std::wstring wideGuid = AnsiToWide(guid->value);
        const CXmlAttribute* documentVersion = document.FindAttribute("version");
        ComPtr<IUserObject> record;
        // Anything but S_OK, including the answer for no more children, ends the walk and leads to
        // a new record below.
        for (HRESULT hr = folder->GetFirstChild(record.put()); hr == S_OK;) {
            BSTR recorded = nullptr;
            record->GetValueStringByName(const_cast<LPWSTR>(L"GUID"), &recorded);
            // The guids are compared as text, so the same guid written without its braces would
            // count as another extension.
            const bool same =
                NamesEqual(std::wstring_view(recorded ? recorded : L"", SysStringLen(recorded)), wideGuid);
            SysFreeString(recorded);
            if (same) {
                // The old version is read before the record is updated, because the caller needs
                // to know what was there before.
                version = std::string(CutText(TextValue(record.Get(), L"Version"), kMaxRecordVersionLength));
                // The record only moves up: with 2.0 recorded, a document of 1.0 or one without a
                // version leaves it alone.
                if (documentVersion && CompareVersions(version, documentVersion->value) < 0)
                    SetText(record.Get(), L"Version", documentVersion->value);
                return 1;
            }
            // The sibling goes into a pointer of its own, since `record` must stay alive while it
            // is asked for the next one.
            ComPtr<IUserObject> next;
            hr = record->GetNextSibling(next.put());
            record = next;
        }
        const std::wstring name = AnsiToWide(document.GetAttribute("name"));
        ComPtr<IUserObject> made;
        // For a new record `version` stays "0.0.0", although the record itself gets the document's
        // version. The next load of the same guid then finds that one.
        if (SUCCEEDED(folder->CreateChildByName(name.c_str(), const_cast<LPWSTR>(L"Extension"), nullptr, made.put()))) {
            SetText(made.Get(), L"Desc", document.GetAttribute("desc"));
            SetText(made.Get(), L"GUID", guid->value);
            SetText(made.Get(), L"Version", documentVersion ? std::string_view(documentVersion->value) : "");
            // FindObject gives a plain pointer that holds no reference, so it is used only while
            // the tree is locked.
            CTreeLockGuard lock;
            if (CUserObject* madeRecord = FindObject(made.Get()))
                madeRecord->SetGuid(wideGuid);
        }
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// ---- The localised overlay ----

HRESULT CUserClassRoot::LoadLocalizedSchema() noexcept
{
    return ComBoundary([&] {
        std::wstring folder;
        {
            // The folder is copied under the lock, which is then free again during the file reads
            // and the load.
            CTreeLockGuard lock;
            folder = extensionFolder_;
        }
        if (folder.empty())
            return S_OK;
        std::vector<char> bytes;
        // The result is ignored on purpose of the check below: a missing file leaves `bytes`
        // empty, which means no language.
        ReadFileBytes(ProgramFolder() + L"language.txt", bytes);
        std::string language;
        // Blanks are dropped wherever they stand, so " de " and "d e" both give "de".
        for (char c : bytes)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                language += c;
        // Without a language there is no overlay.
        if (language.empty())
            return S_OK;
        const std::wstring wideLanguage = AnsiToWide(language);
        // The name has to be checked before it becomes part of the path below.
        if (!IsPlainLanguageName(wideLanguage)) {
            WriteLogF(L"language.txt names no plain language (\"%ls\"); no overlay was loaded", wideLanguage.c_str());
            return E_INVALIDARG;
        }
        for (wchar_t& c : folder)
            if (c == L'/')
                c = L'\\';
        return LoadSchemaFolder((folder + L"\\localize\\" + wideLanguage + L"\\").c_str());
    });
}

// ---- IUserClassRoot ----

STDMETHODIMP CUserClassRoot::MergeSchemaXML(LPCWSTR xml) noexcept
{
    if (!xml)
        return E_INVALIDARG;
    std::string text;
    // The conversion allocates outside ComBoundary, and an exception leaving a noexcept method
    // would end the process.
    try {
        text = WideToAnsi(xml);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return ParseAndApplySchema(text.data(), text.size(), 0, 0, false, nullptr);
}

STDMETHODIMP CUserClassRoot::MergeSchemaXMLFile(LPCWSTR file) noexcept
{
    if (!file)
        return E_INVALIDARG;
    return LoadSchemaFile(file, 0, 0, false, nullptr);
}

STDMETHODIMP CUserClassRoot::MergeSchemaXMLFromStream(IStream* pstm, ULONG size) noexcept
{
    if (!pstm)
        return E_INVALIDARG;
    // One byte more than announced leaves room for the terminator. The nothrow form turns a huge
    // `size` into an error code instead of an exception.
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[size_t(size) + 1]);
    if (!bytes)
        return E_OUTOFMEMORY;
    const ReadError error = ReadStreamBytes(pstm, bytes.get(), size, "a schema text");
    // Only a real read error stops here. A stream that ends early goes on with what it gave, and
    // the parser decides whether that is a complete schema.
    if (error.fault == ReadFault::Io)
        return ReadErrorResult(error);
    // Only what the stream gave is parsed: a short stream is a truncated text.
    const size_t read = error.Failed() ? error.at : size_t(size);
    // `read` is at most `size`, so the terminator lands inside the extra byte at the latest.
    bytes[read] = '\0';
    return ParseAndApplySchema(bytes.get(), read, 0, 0, false, nullptr);
}

} // namespace kinovane
