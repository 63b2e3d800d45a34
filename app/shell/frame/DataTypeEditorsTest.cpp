// The editors of values by data type: which editor each data type gets, the
// file editors over the file dialog, and the windows the others open.
#include "DataTypeEditors.h"

#include "CharacterRoot.h"
#include "DialogStandIns.h"
#include "PluginTestHost.h"
#include "SchemaTestHelpers.h"
#include "SkeletonTree.h"
#include "FileDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

using shell::DataTypeEditor;
using namespace std::string_literals;

void SetText(IUserObject* object, const wchar_t* name, const wchar_t* text)
{
    // The BSTR belongs to this function, which frees it through VariantClear once the value is
    // set.
    VARIANT value;
    V_VT(&value) = VT_BSTR;
    V_BSTR(&value) = SysAllocString(text);
    EXPECT_EQ(object->SetValueByName(name, &value), S_OK);
    VariantClear(&value);
}

// Each type tests one way of being chosen. JOINT differs from the table in letter case, Transform
// is a Float and so can only be found by name, and virtualkey is no data type at all but a Holder
// object whose name alone decides. Output asks for a save dialog through Function, and Unfiltered
// has an empty filter.
constexpr wchar_t kSchema[] = LR"(<schema>
  <DataTypeFolder name="TestTypes">
    <Text name="JOINT"/>
    <Float name="Transform"/>
    <File name="Pictures" Filter="Pictures (*.png)|*.png|"/>
    <File name="Output" Filter="Text (*.txt)|*.txt|" Function="1"/>
    <File name="Unfiltered" Filter=""/>
  </DataTypeFolder>
  <ClassFolder name="TestClasses">
    <Class name="Holder">
      <Property name="Picture" DataType="datatype:Pictures"/>
      <Property name="Report" DataType="datatype:Output"/>
      <Property name="Loose" DataType="datatype:Unfiltered"/>
      <Property name="Model" DataType="datatype:CharacterFile"/>
    </Class>
  </ClassFolder>
  <Holder name="Holder"/>
  <Folder name="OtherCase"><Holder name="virtualkey"/></Folder>
</schema>)";

// Holds a schema root with one object to edit, and the program's value editors with a recorder in
// place of the window opener, so that an edit leaves an entry in opened_ and no window. Both are
// set through free functions and would outlast the test, which is why SetUp keeps the previous
// ones and TearDown puts them back.
class DataTypeEditors : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_.Attach(new CPluginTestHost());
        ASSERT_EQ(host_->CreateUserInterface(L"UserInterface", L"UserInterface", nullptr, root_.put()), S_OK);
        ASSERT_EQ(root_->MergeSchemaXML(kSchema), S_OK);
        ASSERT_EQ(root_.As(&top_), S_OK);
        holder_ = At(top_.Get(), L"./Schema/Holder");
        ASSERT_TRUE(holder_);
        previousEditor_ = shell::HandInValueEditors();
        // The recorder holds this fixture's address, so it must be taken out before the fixture
        // goes. The subject is kept without a reference, which holds because holder_ lives until
        // TearDown.
        previousOpener_ = shell::SetEditorWindowOpener([this](shell::EditorWindowRequest& request) {
            opened_.push_back({request.dialog, request.subject});
        });
    }
    void TearDown() override
    {
        // The runner a test installs refers to that test's local variables, which are already gone
        // here.
        SetFileDialogRunner(nullptr);
        shell::SetEditorWindowOpener(previousOpener_);
        SetValueEditor(previousEditor_);
        // The references into the tree are dropped before the host destroys the root; root_ itself
        // is needed for that call and goes last.
        holder_ = nullptr;
        top_ = nullptr;
        host_->DestroyRoot(root_.Get());
        root_ = nullptr;
    }

    ComPtr<IUserObject> Type(const wchar_t* path) { return At(top_.Get(), path); }
    // Takes the road through EditValueInProgram and not a direct call of EditWithWindow, so the
    // choice of the editor is tested along with it.
    bool Edit(const wchar_t* typePath, IUserObject* object, const wchar_t* property)
    {
        return EditValueInProgram(host_.Get(), Type(typePath).Get(), object, property, nullptr);
    }

    struct Opened {
        UINT dialog;
        IUnknown* subject;
    };
    ComPtr<CPluginTestHost> host_;
    ComPtr<IUserClassRoot> root_;
    ComPtr<IUserObject> top_, holder_;
    ValueEditor previousEditor_;
    shell::EditorWindowOpener previousOpener_;
    std::vector<Opened> opened_;
};

TEST_F(DataTypeEditors, EachDataTypeGetsTheEditorOfItsNameOrItsBase)
{
    // The rows cover the three ways to a result: a listed name, a base type, and neither, for
    // which Angle stands.
    const struct {
        const wchar_t* path;
        DataTypeEditor editor;
    } cases[] = {
        {L"./Schema/DataTypes/VirtualKey", DataTypeEditor::Accelerator},
        // The schema holds one data type of a name, in one spelling; the
        // choice reads the name in any case.
        {L"./Schema/OtherCase/virtualkey", DataTypeEditor::Accelerator},
        {L"./Schema/DataTypes/Accelerator", DataTypeEditor::Accelerator},
        {L"./Schema/TestTypes/JOINT", DataTypeEditor::Joint},
        {L"./Schema/TestTypes/Transform", DataTypeEditor::Transform},
        {L"./Schema/DataTypes/ScriptCode", DataTypeEditor::Text},
        {L"./Schema/DataTypes/MultiLineText", DataTypeEditor::Text},
        {L"./Schema/DataTypes/TextureFile", DataTypeEditor::TextureFile},
        {L"./Schema/DataTypes/CharacterFile", DataTypeEditor::CharacterFile},
        {L"./Schema/TestTypes/Pictures", DataTypeEditor::File},
        {L"./Schema/DataTypes/File", DataTypeEditor::File},
        {L"./Schema/DataTypes/GlobalSource", DataTypeEditor::ObjectPath},
        {L"./Schema/DataTypes/ObjectPath", DataTypeEditor::ObjectPath},
        {L"./Schema/DataTypes/InstanceRef", DataTypeEditor::ObjectRef},
        {L"./Schema/DataTypes/ScriptSource", DataTypeEditor::ObjectRef},
        {L"./Schema/DataTypes/Angle", DataTypeEditor::None},
    };
    for (const auto& c : cases) {
        const ComPtr<IUserObject> type = Type(c.path);
        // A null type gives None, so without this check a misspelt path would pass in a row that
        // expects None.
        ASSERT_TRUE(type) << std::string(c.path, c.path + wcslen(c.path));
        EXPECT_EQ(shell::ChooseDataTypeEditor(type.Get()), c.editor) << std::string(c.path, c.path + wcslen(c.path));
    }
    EXPECT_EQ(shell::ChooseDataTypeEditor(nullptr), DataTypeEditor::None);
}

TEST_F(DataTypeEditors, TheWindowEditorsOpenForTheEditedObjectAndAJointOnlyForABone)
{
    // For the window editors EditWithWindow asks only that the property is not null; its name
    // plays no part.
    EXPECT_FALSE(Edit(L"./Schema/TestTypes/JOINT", holder_.Get(), L"Picture")) << "the holder is no bone";
    EXPECT_TRUE(opened_.empty());

    EXPECT_TRUE(Edit(L"./Schema/TestTypes/Transform", holder_.Get(), L"Picture"));
    EXPECT_TRUE(Edit(L"./Schema/OtherCase/virtualkey", holder_.Get(), L"Picture"));
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[0].dialog, shell::kEditTransformDialog);
    EXPECT_EQ(opened_[1].dialog, shell::kSetAcceleratorKeyDialog);
    for (const Opened& o : opened_)
        EXPECT_TRUE(SameComObject(o.subject, holder_.Get()));
}

// The top-level windows of this thread whose caption begins with `prefix`.
std::vector<HWND> WindowsCaptioned(const std::wstring& prefix)
{
    // Carries the prefix and the result through the LPARAM, since a callback for Windows cannot
    // capture.
    struct Search {
        const std::wstring& prefix;
        std::vector<HWND> found;
    } search{prefix, {}};
    // The enumeration calls back before it returns, so a pointer to a local is valid throughout.
    // Hidden windows are counted too.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            wchar_t caption[128] = {};
            GetWindowTextW(window, caption, 128);
            if (std::wstring_view(caption).starts_with(s.prefix))
                s.found.push_back(window);
            // FALSE would end the enumeration at the first match, and a second editor would go
            // unseen.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST_F(DataTypeEditors, ASecondJointEditRetargetsTheOpenJointEditor)
{
    StartedCharacter character;
    ComPtr<ISkeleton> skeleton;
    ASSERT_EQ(character.character_->GetSkeleton(skeleton.put()), S_OK);
    const ComPtr<IBone> hip = NewBone(skeleton.Get(), L"Hip", 1);
    const ComPtr<IBone> knee = NewBone(skeleton.Get(), L"Knee", 2, hip.Get());
    ComPtr<IUserObject> hipObject, kneeObject;
    ASSERT_EQ(hip.As(&hipObject), S_OK);
    ASSERT_EQ(knee.As(&kneeObject), S_OK);
    host_->character = character.character_;
    // The program's own windows; TearDown puts the recording opener back.
    shell::HandInEditorWindows();

    // Both edits run before any window is looked at: the second must find the window of the first
    // still open.
    EXPECT_TRUE(Edit(L"./Schema/TestTypes/JOINT", hipObject.Get(), L"JointType"));
    EXPECT_TRUE(Edit(L"./Schema/TestTypes/JOINT", kneeObject.Get(), L"JointType"));
    const std::vector<HWND> editors = WindowsCaptioned(L"Joint Editor");
    std::vector<std::wstring> captions;
    // Each window is destroyed before the expectation, so that a failure leaves no editor open for
    // the next test.
    for (HWND window : editors) {
        wchar_t caption[128] = {};
        GetWindowTextW(window, caption, 128);
        captions.emplace_back(caption);
        DestroyWindow(window);
    }
    // The host belongs to the fixture and outlives the local character, so it lets go of it here.
    host_->character = nullptr;
    // The whole list is compared: a second window would add a caption, and one that stayed on the
    // first bone would read Hip.
    EXPECT_EQ(captions, std::vector<std::wstring>{L"Joint Editor - Knee"})
        << "one Joint Editor, moved to the second bone";
}

TEST_F(DataTypeEditors, TheFileEditorsOfferTheFilterAndStoreTheChosenPath)
{
    const std::filesystem::path existing = std::filesystem::temp_directory_path() / L"kinovane-picture-test.png";
    std::ofstream(existing) << "x";
    struct Asked {
        std::string filter, title, initial;
        bool save;
    };
    std::vector<Asked> asked;
    std::string answer;
    // The s suffix keeps the nulls inside the string; from a plain literal only Characters (*.kch)
    // would remain.
    host_->importFilters = L"Characters (*.kch)\0*.kch\0Meshes (*.x)\0*.x\0"s;
    SetFileDialogRunner([&](OPENFILENAMEA& dialog, bool save) {
        std::string filter;
        // The filter is a run of null-terminated strings closed by an empty one. Joined with bars
        // it can be compared: the parts Pictures (*.png) and *.png become Pictures (*.png)|*.png|.
        for (const char* part = dialog.lpstrFilter; part && *part; part += strlen(part) + 1)
            filter += std::string(part) + "|";
        // The initial name is read before the answer overwrites the same buffer.
        asked.push_back({filter, dialog.lpstrTitle ? dialog.lpstrTitle : "", dialog.lpstrFile, save});
        if (answer.empty())
            return FALSE;
        strcpy(dialog.lpstrFile, answer.c_str());
        return TRUE;
    });
    const std::wstring existingPath = existing.wstring();
    // In the missing-file row the empty answer cancels the dialog, so the value keeps its forward
    // slashes and the edit still counts as handled. The character row names a missing file as
    // well, but there it is offered, with backslashes.
    const struct {
        const char* name;
        const wchar_t* type;
        const wchar_t* property;
        std::wstring before;
        std::string answer;
        bool handled;
        size_t dialogs;
        Asked expected;
        std::wstring after;
    } cases[] = {
        {"an existing file is offered",
         L"./Schema/TestTypes/Pictures",
         L"Picture",
         existingPath,
         "C:\\new.png",
         true,
         1,
         {"Pictures (*.png)|*.png|", "Import File", existing.string(), false},
         L"C:\\new.png"},
        {"a missing file is not offered",
         L"./Schema/TestTypes/Pictures",
         L"Picture",
         L"C:/nowhere/gone.png",
         "",
         true,
         1,
         {"Pictures (*.png)|*.png|", "Import File", "", false},
         L"C:/nowhere/gone.png"},
        {"Function 1 saves",
         L"./Schema/TestTypes/Output",
         L"Report",
         L"",
         "C:\\out.txt",
         true,
         1,
         {"Text (*.txt)|*.txt|", "Export File", "", true},
         L"C:\\out.txt"},
        {"an empty filter opens nothing",
         L"./Schema/TestTypes/Unfiltered",
         L"Loose",
         L"kept",
         "C:\\x",
         false,
         0,
         {},
         L"kept"},
        // The host separates the parts of its list by nulls.
        {"a character file offers the host's import filters, all of them",
         L"./Schema/DataTypes/CharacterFile",
         L"Model",
         L"C:/nowhere/hero.kch",
         "C:\\hero.kch",
         true,
         1,
         {"Characters (*.kch)|*.kch|Meshes (*.x)|*.x|", "Browse Character Files", "C:\\nowhere\\hero.kch", false},
         L"C:\\hero.kch"},
    };
    for (const auto& c : cases) {
        // Emptied for each row, so asked[0] is that row's own dialog.
        asked.clear();
        answer = c.answer;
        SetText(holder_.Get(), c.property, c.before.c_str());
        EXPECT_EQ(Edit(c.type, holder_.Get(), c.property), c.handled) << c.name;
        ASSERT_EQ(asked.size(), c.dialogs) << c.name;
        if (c.dialogs) {
            EXPECT_EQ(asked[0].filter, c.expected.filter) << c.name;
            EXPECT_EQ(asked[0].title, c.expected.title) << c.name;
            EXPECT_EQ(asked[0].initial, c.expected.initial) << c.name;
            EXPECT_EQ(asked[0].save, c.expected.save) << c.name;
        }
        EXPECT_EQ(TextOf(holder_.Get(), c.property), c.after) << c.name;
    }
    std::filesystem::remove(existing);
}

} // namespace
} // namespace kinovane::testing
