/*
 * Runs ExportMeshPose against real character objects and a fake host, and checks what reaches the
 * save. Each case builds two identical characters, one standing as the current character and the
 * other as the duplicate the host hands out, so changes to either can be told apart. The fake host
 * and the fake dialog record their calls, and the tests compare those records with the returned
 * HRESULT. The host is a template over its interface, which gives one variant that can pose a mesh
 * and one that cannot. Filter-list conversion and the toolbar's refusals are tested as well.
 */
#include <gtest/gtest.h>

#include "EditCharacter2.h"
#include "SkeletonTree.h"
#include "character/Character.h"
#include "commands/BoneWalk.h"
#include "commands/MeshPoseExport.h"
#include "commands/ToolbarState.h"

#include <cstring>
#include <memory>
#include <string>

namespace kinovane::testing {
namespace {

// A started character with a hip and a knee and one animation, "Walk", in
// which the hip turns a quarter about Z at frame 3.
class CharacterUnderTest {
public:
    CharacterUnderTest()
    {
        // Attach takes over the reference without adding one; record_ stays a plain pointer for
        // InitRoot and is valid only as long as root_ holds the object.
        record_ = new CCharacter();
        root_.Attach(static_cast<IUserClassRoot*>(record_));
        EXPECT_EQ(record_->InitRoot(nullptr, L"Character"), S_OK);
        EXPECT_EQ(root_->Startup(), S_OK);
        EXPECT_EQ(root_.As(&character), S_OK);
        EXPECT_EQ(character->GetSkeleton(skeleton.put()), S_OK);
        CMat4 hipLocal, kneeLocal;
        hipLocal.Translation(0, 1, 0);
        kneeLocal.Translation(0, -2, 0);
        BSTR hipName = SysAllocString(L"Hip"), kneeName = SysAllocString(L"Knee"), walk = SysAllocString(L"Walk");
        EXPECT_EQ(skeleton->CreateBone(hipName, 1, &hipLocal, hip.put()), S_OK);
        // The knee is created under the hip, so its matrix is relative to it: (0, -2, 0) below a
        // hip at (0, 1, 0) puts it at (0, -1, 0) in the rest pose.
        EXPECT_EQ(hip->CreateBone(kneeName, 2, &kneeLocal, knee.put()), S_OK);
        EXPECT_EQ(character->CreateAnimation(walk, animation.put()), S_OK);
        SysFreeString(hipName), SysFreeString(kneeName), SysFreeString(walk);
        ComPtr<IAnimKeyList> keys;
        ComPtr<IUnknown> track;
        ComPtr<IKeyFrameList> rotation;
        EXPECT_EQ(animation->GetAnimKeyList(1, keys.put()), S_OK);
        EXPECT_EQ(keys->GetRotationList(track.put()), S_OK);
        EXPECT_EQ(track.As(&rotation), S_OK);
        // The key is written for bone 1 only, so any movement of the knee in the pose comes from
        // its parent. All 16 floats of the matrix are passed as one key value.
        CMat4 quarter;
        quarter.RotationZ(90 * kDegreesToRadians);
        EXPECT_EQ(rotation->SetValues(3, quarter.m, 16), S_OK);
    }
    ~CharacterUnderTest()
    {
        // The interfaces obtained from the character are let go before Shutdown; root_ itself is
        // released afterwards, when the members are destroyed.
        hip = knee = nullptr;
        skeleton = nullptr;
        animation = nullptr;
        character = nullptr;
        root_->Shutdown();
    }
    LONG AnimationCount()
    {
        LONG count = -1;
        EXPECT_EQ(character->get_AnimationCount(&count), S_OK);
        return count;
    }

    ComPtr<ICharacter> character;
    ComPtr<ISkeleton> skeleton;
    ComPtr<IBone> hip, knee;
    ComPtr<IAnimation> animation;

private:
    CCharacter* record_ = nullptr;
    ComPtr<IUserClassRoot> root_;
};

// The host's part of the command: it hands out the characters, poses the
// copy's mesh and records what it is asked to save and destroy.
template <typename Host>
class CExportHost final : public CTestHostOf<Host> {
public:
    // Both characters are borrowed from the fixtures of the test, which must therefore outlive the
    // host. A null current plays a host without a character.
    ICharacter* current = nullptr;
    ICharacter* copy = nullptr;
    // A failure code here makes the pose call fail and leaves the mesh as it was.
    HRESULT poseResult = S_OK;
    // What the host saw.
    int duplicates = 0, poses = 0, saves = 0, destroyed = 0;
    LONG posedFrame = 0;
    std::wstring savedPath;
    LONG savedFilter = 0;
    // Starts at -1, so that a save that never happened cannot pass for one with zero animations.
    LONG savedAnimations = -1;
    CMat4 savedHip, savedKnee;
    LONG savedVertices = -1;

    STDMETHODIMP GetCharacter(ICharacter** out) noexcept override
    {
        *out = current;
        // The caller receives a reference of its own, since it will release the pointer; the host
        // keeps none.
        if (current)
            current->AddRef();
        return current ? S_OK : E_FAIL;
    }
    STDMETHODIMP GetExportFilterList(BSTR* out) noexcept override
    {
        *out = SysAllocString(L"Kinovane (*.ugh)|*.ugh|Wavefront (*.obj)|*.obj|");
        return S_OK;
    }
    STDMETHODIMP DuplicateCharacter(ICharacter* source, ICharacter** out) noexcept override
    {
        // Nothing is really duplicated: the prepared second character is handed out, and the count
        // shows whether the command got this far.
        ++duplicates;
        EXPECT_EQ(source, current);
        *out = copy;
        copy->AddRef();
        return S_OK;
    }
    STDMETHODIMP SaveCharacter(LPCWSTR path, LONG filter, ICharacter* character) noexcept override
    {
        // The state is read at the moment of saving, not after the command, so the test also
        // proves that the mesh was posed, the bones moved and the animations removed before the
        // save.
        ++saves;
        EXPECT_EQ(character, copy);
        savedPath = path;
        savedFilter = filter;
        character->get_AnimationCount(&savedAnimations);
        ComPtr<ISkeleton> skeleton;
        ComPtr<IBone> hip, knee;
        character->GetSkeleton(skeleton.put());
        skeleton->GetBoneByID(1, hip.put());
        skeleton->GetBoneByID(2, knee.put());
        savedHip = LocalMatrixOf(hip.Get());
        savedKnee = LocalMatrixOf(knee.Get());
        ComPtr<IMesh> mesh;
        character->GetDefaultMesh(mesh.put());
        mesh->GetVertexCount(&savedVertices);
        return S_OK;
    }
    STDMETHODIMP DestroyCharacter(ICharacter* character) noexcept override
    {
        // Only counts the call. The fixture still owns the character and shuts it down itself.
        ++destroyed;
        EXPECT_EQ(character, copy);
        return S_OK;
    }

    // The second interface, when the host has it.
    STDMETHODIMP CreateHelpText(IVornHelpText**) noexcept { return E_NOTIMPL; }
    // These methods carry no override because with IEditCharacter as the base there is nothing for
    // them to override and the keyword would not compile. With IEditCharacter2 they are bound by
    // matching signatures alone, so a changed signature must be followed here by hand.
    STDMETHODIMP DisplayHelpText(LPCWSTR, LONG) noexcept { return E_NOTIMPL; }
    STDMETHODIMP CreateVisualPluginFromDll(BSTR, BSTR, IVisualPlugin**) noexcept { return E_NOTIMPL; }
    STDMETHODIMP GetMeshPoseByFrame(LONG frame, IAnimation*, IMesh* mesh) noexcept
    {
        // Counted before the result is looked at, so a failing pose is recorded too.
        ++poses;
        posedFrame = frame;
        if (SUCCEEDED(poseResult)) {
            // One triangle replaces the mesh data, so the 3 vertices found later at the save show
            // that the copy's own mesh was posed.
            tagVornVertex v[3] = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
            tagVornTriangle f = Face(0, 1, 2);
            mesh->SetData(v, 3, &f, 1, 0);
        }
        return poseResult;
    }
    STDMETHODIMP GetMeshPoseByTime(ULONG, IAnimation*, IMesh*) noexcept { return E_NOTIMPL; }
    STDMETHODIMP Reserved1() noexcept { return S_OK; }
    STDMETHODIMP Reserved2() noexcept { return S_OK; }
    STDMETHODIMP Reserved3() noexcept { return S_OK; }
    STDMETHODIMP Reserved4() noexcept { return S_OK; }
    STDMETHODIMP AddImportPlugin(void*) noexcept { return E_NOTIMPL; }
    STDMETHODIMP AddExportPlugin(void*) noexcept { return E_NOTIMPL; }
};

using CFullHost = CExportHost<IEditCharacter2>;
using CPlainHost = CExportHost<IEditCharacter>;

// The dialog, standing in: it records what it was given and answers a path
// and the second filter, or a cancel.
struct Browser {
    bool cancel = false;
    int calls = 0;
    std::string filters, extension, title;
    LONG initialIndex = 0;

    // The returned function captures this, so the Browser must stay alive and in place while the
    // command runs.
    SaveFileBrowser Get()
    {
        return [this](HWND, const char* list, const char* ext, const char* caption, char* path, LONG* index) -> BOOL {
            ++calls;
            // The list ends at two nulls in a row, so a plain string copy would stop after the
            // first entry. The loop halts on the first null of that pair, and adding 2 keeps both:
            // for "a\0b\0\0" it stops at offset 3 and copies 5 characters.
            const char* end = list;
            while (*end || *(end + 1))
                ++end;
            filters.assign(list, size_t(end - list) + 2);
            extension = ext, title = caption;
            // Read before the index is overwritten below, so it holds the value the command passed
            // in.
            initialIndex = *index;
            // A cancel leaves path and index as they came.
            if (cancel)
                return FALSE;
            std::strcpy(path, "C:\\poses\\walk.ugh");
            *index = 2;
            return TRUE;
        };
    }
};

TEST(SaveFileFilters, TheHostsListBecomesNullSeparatedPairs)
{
    BSTR list = SysAllocString(L"Kinovane (*.ugh)|*.ugh|Wavefront (*.obj)|*.obj;*.OBJX|");
    const std::string filters = AnsiFilterList(list);
    SysFreeString(list);
    // The length is given explicitly because a string built from the literal alone would end at
    // its first null. The 55 characters include the two closing nulls.
    EXPECT_EQ(filters, std::string("Kinovane (*.ugh)\0*.ugh\0Wavefront (*.obj)\0*.obj;*.OBJX\0\0", 55));
    // Indices count the pairs from 1, and 0 means no match. "objx" finds the second pattern of the
    // second pair although that is written in capitals.
    const struct {
        const char* extension;
        LONG index;
    } cases[] = {{"ugh", 1}, {"UGH", 1}, {"objx", 2}, {"png", 0}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FilterIndexOfExtension(filters.data(), c.extension), c.index) << c.extension;
    // A null list becomes an empty one, still closed by two nulls; the export depends on this when
    // the host supplies no filters.
    EXPECT_EQ(AnsiFilterList(nullptr), std::string("\0\0", 2));
}

TEST(MeshPoseExport, ThePosedCopyIsSavedWithoutAnimationsAndTheCharacterStays)
{
    CMat4 hipRest, kneeRest, hipPosed, kneePosed;
    hipRest.Translation(0, 1, 0);
    kneeRest.Translation(0, -2, 0);
    hipPosed.Translation(0, 1, 0);
    // The quarter turn of the hip carries the knee from (0, -1, 0) to (2, 1, 0).
    kneePosed.Translation(2, 0, 0);
    // The cancelled and failed rows leave the matrices at their defaults, as these are compared
    // only when a save is expected.
    const struct {
        bool moveBones;
        bool cancel;
        HRESULT poseResult;
        HRESULT result;
        int saves, destroyed;
        CMat4 hip, knee; // of the copy, as saved
        const char* what;
    } cases[] = {
        {false, false, S_OK, S_OK, 1, 1, hipRest, kneeRest, "bones kept"},
        {true, false, S_OK, S_OK, 1, 1, hipPosed, kneePosed, "bones moved to the pose"},
        {true, true, S_OK, S_FALSE, 0, 0, {}, {}, "cancelled"},
        {false, false, E_FAIL, E_FAIL, 0, 1, {}, {}, "the pose failed"},
    };
    for (const auto& c : cases) {
        // Declared before the host, so the host with its borrowed pointers goes first when the
        // case ends.
        CharacterUnderTest current, copy;
        ComPtr<CFullHost> host;
        host.Attach(new CFullHost());
        host->current = current.character.Get();
        host->copy = copy.character.Get();
        host->poseResult = c.poseResult;
        Browser browser;
        browser.cancel = c.cancel;

        EXPECT_EQ(ExportMeshPose(host.Get(), nullptr, current.animation.Get(), 3, c.moveBones, browser.Get()), c.result)
            << c.what;
        EXPECT_EQ(browser.calls, 1) << c.what;
        EXPECT_EQ(browser.title, "Export Mesh Pose") << c.what;
        EXPECT_EQ(browser.extension, "ugh") << c.what;
        EXPECT_EQ(browser.initialIndex, -1) << c.what;
        EXPECT_EQ(browser.filters, std::string("Kinovane (*.ugh)\0*.ugh\0Wavefront (*.obj)\0*.obj\0\0", 48)) << c.what;
        // A cancel must come before the duplication, so that row expects neither a copy nor a
        // destroy, whereas the failed pose expects one of each and no save.
        EXPECT_EQ(host->duplicates, c.cancel ? 0 : 1) << c.what;
        EXPECT_EQ(host->saves, c.saves) << c.what;
        EXPECT_EQ(host->destroyed, c.destroyed) << c.what;
        if (c.saves) {
            EXPECT_EQ(host->posedFrame, 3) << c.what;
            EXPECT_EQ(host->savedPath, L"C:\\poses\\walk.ugh") << c.what;
            EXPECT_EQ(host->savedFilter, 2) << c.what;
            EXPECT_EQ(host->savedAnimations, 0) << c.what;
            EXPECT_EQ(host->savedVertices, 3) << c.what << ": the posed mesh";
            ExpectMatrixNear(host->savedHip, c.hip, std::string(c.what) + " hip");
            ExpectMatrixNear(host->savedKnee, c.knee, std::string(c.what) + " knee");
        }
        // The current character is untouched.
        EXPECT_EQ(current.AnimationCount(), 1) << c.what;
        ExpectMatrixNear(LocalMatrixOf(current.hip.Get()), hipRest, std::string(c.what) + " current hip", 0);
        ExpectMatrixNear(LocalMatrixOf(current.knee.Get()), kneeRest, std::string(c.what) + " current knee", 0);
    }
}

TEST(MeshPoseExport, NothingIsAskedWithoutACharacterAndAHostThatCannotPoseSavesNothing)
{
    CharacterUnderTest current, copy;
    Browser browser;
    ComPtr<CFullHost> empty;
    empty.Attach(new CFullHost());
    // The missing character is noticed before the dialog opens, hence S_FALSE with no browser
    // call.
    EXPECT_EQ(ExportMeshPose(empty.Get(), nullptr, current.animation.Get(), 3, true, browser.Get()), S_FALSE);
    EXPECT_EQ(browser.calls, 0);
    EXPECT_EQ(empty->duplicates, 0);
    EXPECT_EQ(ExportMeshPose(nullptr, nullptr, current.animation.Get(), 3, true, browser.Get()), E_INVALIDARG);

    ComPtr<CPlainHost> plain;
    plain.Attach(new CPlainHost());
    plain->current = current.character.Get();
    plain->copy = copy.character.Get();
    // This host lacks IEditCharacter2, which is queried only after the copy exists and its default
    // mesh is found. The command therefore fails late, with the copy already made and still to be
    // destroyed.
    EXPECT_EQ(ExportMeshPose(plain.Get(), nullptr, current.animation.Get(), 3, true, browser.Get()), E_NOINTERFACE);
    EXPECT_EQ(plain->saves, 0);
    EXPECT_EQ(plain->destroyed, 1) << "the copy is destroyed on every path";
}

// A host whose user-interface root cannot be had.
class CNoInterfaceHost final : public CTestHost {};

TEST(ToolbarState, RefusesAMissingHostOrInterfaceRoot)
{
    // The two refusals have different codes: a null host is an invalid argument, while a host that
    // gives no interface root yields E_NOTIMPL.
    EXPECT_EQ(UpdateMainToolbarState(nullptr), E_INVALIDARG);
    ComPtr<CNoInterfaceHost> host;
    host.Attach(new CNoInterfaceHost());
    EXPECT_EQ(UpdateMainToolbarState(host.Get()), E_NOTIMPL);
}

} // namespace
} // namespace kinovane::testing
