// Schema XML from files, folders, resources and streams, and the localised
// overlay named by "language.txt".
#include "SchemaTestHelpers.h"

#include "LogCapture.h"
#include "XmlDocument.h"
#include "CreateFromDll.h"

#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// Files below the program folder, in a folder of this process, removed at the end.
class CScratchFiles {
public:
    // The process id in the folder name keeps two runs at the same time apart: stem "schema-files"
    // in process 1234 gives "schema-files-1234\". Nothing is made on disk before the first Write.
    explicit CScratchFiles(const wchar_t* stem)
        : relative_(std::wstring(stem) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"\\")
    {
    }
    ~CScratchFiles()
    {
        // Files go before folders, because RemoveDirectoryW fails on a folder that still holds
        // something.
        for (auto it = files_.rbegin(); it != files_.rend(); ++it)
            DeleteFileW(it->c_str());
        // Folders were recorded parent first, so walking backwards removes "ui\localize\de" before
        // "ui\localize" before "ui".
        for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
            RemoveDirectoryW(it->c_str());
    }
    // A copy would hold the same paths, and its destructor would delete files the other object
    // still uses.
    CScratchFiles(const CScratchFiles&) = delete;
    CScratchFiles& operator=(const CScratchFiles&) = delete;

    // The folder relative to the program folder, ending with a backslash.
    const std::wstring& Relative() const { return relative_; }

    // Writes `text` to a file at `path` below the folder, making folders as needed.
    void Write(const std::wstring& path, const std::string& text)
    {
        std::wstring full = ProgramFolder() + relative_;
        // CreateDirectoryW makes one level at a time, so the base folder has to exist before those
        // below it.
        MakeFolder(full);
        // For "ui\localize\de\menu.xml" this makes "ui", "ui\localize" and "ui\localize\de"; what
        // follows the last backslash is the file name.
        for (size_t slash = path.find(L'\\'); slash != std::wstring::npos; slash = path.find(L'\\', slash + 1))
            MakeFolder(full + path.substr(0, slash));
        full += path;
        HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // A failed assertion leaves only this method; the calling test runs on, and the path is
        // not recorded for deletion.
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
        CloseHandle(file);
        files_.push_back(full);
    }

private:
    void MakeFolder(const std::wstring& folder)
    {
        // The call fails for a folder that is already there, so a second Write records nothing
        // twice and a folder made by someone else is not removed.
        if (CreateDirectoryW(folder.c_str(), nullptr))
            folders_.push_back(folder);
    }

    std::wstring relative_;
    std::vector<std::wstring> files_;
    std::vector<std::wstring> folders_;
};

using SchemaFiles = TreeTest;

// The guid makes the loader keep an extension record for this text, under the name "PackA".
constexpr const char* kPackA =
    "<schema name=\"PackA\" guid=\"{0A0A0A0A-0000-0000-0000-000000000001}\" version=\"2.0\" desc=\"first\">"
    "<Folder name=\"FromA\"/></schema>";

TEST_F(SchemaFiles, FolderCollectsEveryFileAndLeavesOutBrokenOnes)
{
    CScratchFiles files(L"schema-files");
    files.Write(L"a.xml", kPackA);
    files.Write(L"b.xml", "<schema><Folder name=\"FromB\"/></schema>");
    files.Write(L"broken.xml", "<schema><Folder name=\"Broken\"/><Folder");
    files.Write(L"other.txt", "<schema><Folder name=\"NotXml\"/></schema>");
    CLogCapture log;
    // The folder is passed without the program folder, which the loader puts in front itself.
    ASSERT_EQ(rootRecord_->LoadSchemaFolder(files.Relative().c_str()), S_OK);
    EXPECT_TRUE(Exists(top_.Get(), L"./Schema/FromA"));
    EXPECT_TRUE(Exists(top_.Get(), L"./Schema/FromB"));
    EXPECT_FALSE(Exists(top_.Get(), L"./Schema/Broken")) << "a file that does not parse adds nothing";
    EXPECT_FALSE(Exists(top_.Get(), L"./Schema/NotXml"));
    // The one rejection logged is that of broken.xml; other.txt does not match "*.xml" and is not
    // even opened.
    EXPECT_EQ(log.Count(L"reader result"), 1u);
    ComPtr<IUserObject> record = At(top_.Get(), L"./Schema/Extensions/PackA");
    EXPECT_EQ(TextOf(record.Get(), L"Version"), L"2.0");
    EXPECT_EQ(TextOf(record.Get(), L"Desc"), L"first");

    // Collected again, the file's elements carry the version recorded before.
    CXmlDocument document;
    // The first load left a record with this guid and version 2.0, so the merge stamps 2.0. A guid
    // seen for the first time would give "0.0.0".
    CXmlElement* last =
        rootRecord_->MergeSchemaFile((ProgramFolder() + files.Relative() + L"a.xml").c_str(), document, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetAttribute("_mod_version"), "2.0");
    EXPECT_EQ(document.FindAttribute("guid"), nullptr) << "the record attributes go, for the next file";
    // Twelve bytes are the whole of the cut-off text. The position passed in comes back, and the
    // child count below shows that nothing was added.
    EXPECT_EQ(rootRecord_->MergeSchemaBuffer("<schema><Fol", 12, document, last), last);
    EXPECT_EQ(document.GetChildCount(), 1u);
    EXPECT_EQ(rootRecord_->MergeSchemaResourceDom(9999, document, last), last);
}

TEST_F(SchemaFiles, SingleFilesResourcesAndStreams)
{
    CScratchFiles files(L"schema-single");
    files.Write(L"b.xml", "<schema><Folder name=\"FromFile\"/></schema>");
    files.Write(L"broken.xml", "<schema><Folder name=\"Broken\">");
    EXPECT_EQ(root_->MergeSchemaXMLFile((L"@" + files.Relative() + L"b.xml").c_str()), S_OK);
    EXPECT_TRUE(Exists(top_.Get(), L"./Schema/FromFile")) << "'@' starts at the program folder";
    // A file that cannot be opened and one that does not parse both end in E_FAIL; the caller
    // cannot tell them apart.
    EXPECT_EQ(root_->MergeSchemaXMLFile((L"@" + files.Relative() + L"missing.xml").c_str()), E_FAIL);
    EXPECT_EQ(root_->MergeSchemaXMLFile((L"@" + files.Relative() + L"broken.xml").c_str()), E_FAIL);
    EXPECT_FALSE(Exists(top_.Get(), L"./Schema/Broken"));
    EXPECT_EQ(root_->MergeSchemaXMLFile(nullptr), E_INVALIDARG);

    EXPECT_EQ(rootRecord_->MergeSchemaResource(9999, 0, 0, false, nullptr), E_FAIL);

    const std::string text = "<schema><Folder name=\"FromStream\"/></schema>";
    ComPtr<IStream> stream;
    // TRUE hands the memory block to the stream, which frees it on its last release.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
    stream->Write(text.data(), ULONG(text.size()), nullptr);
    const LARGE_INTEGER start{};
    // Writing left the position at the end, where a read would give nothing.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(root_->MergeSchemaXMLFromStream(stream.Get(), ULONG(text.size() + 100)), S_OK)
        << "a stream shorter than announced gives what it has";
    EXPECT_TRUE(Exists(top_.Get(), L"./Schema/FromStream"));
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    // Three bytes less cut "</schema>" to "</sche", so the text no longer parses.
    EXPECT_EQ(root_->MergeSchemaXMLFromStream(stream.Get(), ULONG(text.size() - 3)), E_FAIL);
    EXPECT_EQ(root_->MergeSchemaXMLFromStream(nullptr, 10), E_INVALIDARG);
}

TEST_F(SchemaFiles, LanguageOverlayComesFromTheNamedFolder)
{
    CScratchFiles files(L"schema-localized");
    // The overlay replaces the caption of an object that exists already, so the base schema with
    // "File" has to be in place first.
    ASSERT_EQ(root_->MergeSchemaXML(LR"(<schema>
      <ClassFolder name="Classes"><Class name="Labelled"><Property name="Caption" DataType="datatype:Text"/></Class></ClassFolder>
      <Labelled name="Menu" Caption="File"/>
    </schema>)"),
              S_OK);
    files.Write(L"ui\\localize\\de\\menu.xml", "<schema><Labelled name=\"Menu\" Caption=\"Datei\"/></schema>");
    // This file lies in the program folder itself, outside the scratch folder, so the test deletes
    // it by hand.
    const std::wstring languageFile = ProgramFolder() + L"language.txt";
    struct Case {
        const char* language; // null: no language.txt
        HRESULT result;
        const wchar_t* caption;
    };
    // The case that loads the overlay comes last, since "Datei" stays in the tree from then on and
    // the others expect "File". The two rejected names hold characters that could lead to another
    // folder; the blanks and line end around "de" are dropped.
    const Case cases[] = {
        {nullptr, S_OK, L"File"},        {"", S_OK, L"File"},          {"..\\de", E_INVALIDARG, L"File"},
        {"de/x", E_INVALIDARG, L"File"}, {" de \r\n", S_OK, L"Datei"},
    };
    // The folder of this root's overlay, with the separators the host uses.
    std::wstring extension = files.Relative() + L"ui";
    for (wchar_t& c : extension)
        if (c == L'\\')
            c = L'/';
    // This check has to run before SetExtensionFolder gives the root a folder.
    EXPECT_EQ(rootRecord_->LoadLocalizedSchema(), S_OK) << "a root without an extension folder has no overlay";
    ASSERT_EQ(rootRecord_->SetExtensionFolder(extension.c_str()), S_OK);
    for (const Case& c : cases) {
        // Without this, the case with no file would read one left by an earlier run.
        DeleteFileW(languageFile.c_str());
        if (c.language) {
            HANDLE file = CreateFileW(languageFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD written = 0;
            WriteFile(file, c.language, DWORD(strlen(c.language)), &written, nullptr);
            CloseHandle(file);
        }
        // A new capture for each case keeps the rejection of one case out of the count of the
        // next.
        CLogCapture log;
        EXPECT_EQ(rootRecord_->LoadLocalizedSchema(), c.result) << (c.language ? c.language : "(none)");
        EXPECT_EQ(TextOf(At(top_.Get(), L"./Schema/Menu").Get(), L"Caption"), c.caption);
        EXPECT_EQ(log.Count(L"language.txt"), c.result == E_INVALIDARG ? 1u : 0u);
    }
    DeleteFileW(languageFile.c_str());
}

} // namespace
} // namespace kinovane::testing
