#include <gtest/gtest.h>

#include "CharacterRoot.h"
#include "KeyFrameListInterface.h"
#include "MeshAnimation.h"
#include "TestHost.h"
#include "TestTree.h"
#include "UserEventRaiser.h"
#include "ViewStandIn.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"
#include "tree/ObjectFlags.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace kinovane::testing {
namespace {

// Lower-case hexadecimal without a prefix or leading zeros, so zero is written as "0" and full
// opacity as "ffffffff".
std::string Hex(ULONG value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
    return text;
}

// Copies character by character with no code page, which suits the plain ASCII names used in these
// tests.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// A view that answers the reads of the draw hook and writes down every call,
// naming meshes and animations by their object names.
class CRecordingView final : public CViewBase {
public:
    ULONG time = 0;
    SHORT renderMode = 3;
    // Chosen so that the flags added by the character show up in the result: 0x141 with 0x70000200
    // added is 0x70000341, the value the expected strings carry.
    ULONG displayFlags = 0x141;
    // The states as the view holds them before a draw. The restoring calls must bring back exactly
    // these values, which kRestore spells out.
    std::map<ULONG, ULONG> states{{1, 1}, {6, 0xFFFFFFFF}, {7, 0}};
    ICharacter* expectedCharacter = nullptr;
    std::vector<std::string> calls;
    // Kept apart from the call text so that the expected strings stay short. It is never reset, so
    // one check at the end of a test covers all its draws.
    bool otherCharacterOrMatrix = false;

    std::string Calls() const
    {
        std::string text;
        for (const std::string& call : calls)
            text += (text.empty() ? "" : " ") + call;
        return text;
    }

    STDMETHODIMP get_Time(ULONG* pVal) noexcept override
    {
        calls.push_back("Time");
        *pVal = time;
        return S_OK;
    }
    STDMETHODIMP GetRenderMode(SHORT pane, SHORT* pmode) noexcept override
    {
        // The call is written down before the pane is checked, so a refused pane still leaves its
        // "Mode(7)" in the record.
        calls.push_back("Mode(" + std::to_string(pane) + ")");
        if (pane < 0 || pane > 3)
            return E_INVALIDARG;
        *pmode = renderMode;
        return S_OK;
    }
    STDMETHODIMP GetDisplayFlags(SHORT pane, ULONG mask, ULONG* pflags) noexcept override
    {
        calls.push_back("Flags(" + std::to_string(pane) + "," + Hex(mask) + ")");
        *pflags = displayFlags & mask;
        return S_OK;
    }
    STDMETHODIMP GetRenderState(ULONG state, ULONG* pvalue) noexcept override
    {
        calls.push_back("Get" + std::to_string(state));
        *pvalue = states[state];
        return S_OK;
    }
    STDMETHODIMP SetRenderState(ULONG state, ULONG value) noexcept override
    {
        calls.push_back("Set" + std::to_string(state) + "=" + Hex(value));
        // Remembering the value makes the view behave like a real one across draws: a state left
        // changed by one draw would be read, saved and restored wrongly by the next, and the
        // strings would differ.
        states[state] = value;
        return S_OK;
    }
    STDMETHODIMP RenderCharacter(SHORT pane, ICharacter* pchar, IMesh* pmesh, tagMatrix* pmtxWorld, ULONG Time,
                                 IAnimation* pAnim, SHORT mode, ULONG flags) noexcept override
    {
        const CMat4 identity;
        // Compares the matrix byte by byte with an identity, after ruling out a null pointer.
        if (pchar != expectedCharacter || !pmtxWorld || std::memcmp(pmtxWorld, &identity, sizeof identity) != 0)
            otherCharacterOrMatrix = true;
        calls.push_back("Draw(" + std::to_string(pane) + "," + NameOfAny(pmesh) + "," + std::to_string(Time) + "," +
                        NameOfAny(pAnim) + "," + std::to_string(mode) + "," + Hex(flags) + ")");
        return S_OK;
    }

private:
    // Asks the object for its IUserObject to get at the name. A null pointer, or an object without
    // that interface, is written as "-", which is how a draw without an animation appears.
    static std::string NameOfAny(IUnknown* object)
    {
        ComPtr<IUserObject> user;
        if (!object || FAILED(object->QueryInterface(IID_PPV_ARGS(user.put()))))
            return "-";
        return Narrow(NameOf(user.Get()));
    }
};

// The host's selection and user interface as the draw hook reads them.
class CSelectionHost final : public CTestHost {
public:
    ComPtr<IAnimation> animation;
    ComPtr<IMesh> mesh;
    ComPtr<IUserObject> userInterface;

    // The copy is detached so that the caller receives a reference of its own while the host keeps
    // its selection. An empty selection gives a null pointer with E_FAIL; the other two getters
    // work the same way.
    STDMETHODIMP GetSelAnimation(IAnimation** ppAnim) noexcept override
    {
        *ppAnim = ComPtr<IAnimation>(animation).Detach();
        return *ppAnim ? S_OK : E_FAIL;
    }
    STDMETHODIMP GetSelMesh(IMesh** ppMesh) noexcept override
    {
        *ppMesh = ComPtr<IMesh>(mesh).Detach();
        return *ppMesh ? S_OK : E_FAIL;
    }
    STDMETHODIMP GetUserInterface(IUserObject** ppUI) noexcept override
    {
        *ppUI = ComPtr<IUserObject>(userInterface).Detach();
        return *ppUI ? S_OK : E_FAIL;
    }
};

// The defaults describe an onion skin that is switched on, so SetOnionSkin({}) enables it and
// SetOnionSkin({false}) changes only the switch.
struct OnionPreferences {
    bool enabled = true;
    LONG numFrames = 2;
    LONG direction = 2; // both
    LONG display = 0;   // keys
    float startOpacity = 0.4f;
    float endOpacity = 0.1f;
};

// Holds a started character together with the view, the host and the preference objects that the
// tests change. The host is filled with the user interface during set-up, but its selection starts
// empty, so a test that wants an onion skin must select an animation itself.
class CharacterDrawing : public CharacterRoot {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below use its character.
        CharacterRoot::SetUp();
        view_.Attach(new CRecordingView());
        view_->expectedCharacter = character_.Get();
        host_.Attach(new CSelectionHost());

        // A character with two meshes, two bones and a 20-frame animation of
        // 10 frames a second, at frame 6.
        ComPtr<IModel> model;
        ASSERT_EQ(character_->GetModel(model.put()), S_OK);
        ASSERT_EQ(model->GetDefaultMesh(body_.put()), S_OK);
        BSTR name = SysAllocString(L"Hat");
        ASSERT_EQ(model->CreateMesh(name, hat_.put()), S_OK);
        SysFreeString(name);
        ASSERT_EQ(character_->GetSkeleton(skeleton_.put()), S_OK);
        // CreateBone takes a pointer to a non-const matrix, hence the cast below.
        const CMat4 identity;
        for (const auto& [boneName, id] : {std::pair{L"Hip", BYTE(1)}, std::pair{L"Knee", BYTE(2)}}) {
            ComPtr<IBone> bone;
            name = SysAllocString(boneName);
            ASSERT_EQ(skeleton_->CreateBone(name, id, const_cast<CMat4*>(&identity), bone.put()), S_OK);
            SysFreeString(name);
        }
        name = SysAllocString(L"Walk");
        ASSERT_EQ(character_->CreateAnimation(name, walk_.put()), S_OK);
        SysFreeString(name);
        // At 10 frames a second a frame lasts 100 ms, and the expected strings place frame n at n
        // times 100 ms: frame 5 at 500, frame 18 at 1800.
        ASSERT_EQ(walk_->put_FPS(10.0f), S_OK);
        ASSERT_EQ(walk_->put_NumFrames(20), S_OK);
        ASSERT_EQ(walk_->put_CurrentFrame(6), S_OK);

        // Comes after the host is made, because it hands the host the top object of the new tree.
        StartUserInterface();
    }
    void TearDown() override
    {
        // References into the two trees are dropped before the trees are shut down. The host goes
        // first, since it holds the selection and the user interface as well.
        host_ = nullptr;
        view_ = nullptr;
        walk_ = nullptr;
        skeleton_ = nullptr;
        body_ = nullptr;
        hat_ = nullptr;
        viewPreferences_ = nullptr;
        onionPreferences_ = nullptr;
        uiTop_ = nullptr;
        // The root can still be empty here, because the test framework runs TearDown even when an
        // assertion stopped SetUp early.
        if (uiRoot_)
            uiRoot_->Shutdown();
        CharacterRoot::TearDown();
    }

    // A user-interface root holding the view and onion-skin preferences.
    void StartUserInterface()
    {
        // The raw pointer and uiRoot_ refer to the same object. Only uiRoot_ owns it; the raw one
        // gives access to InitRoot and to the class helpers.
        uiRecord_ = new CUserClassRoot();
        uiRoot_.Attach(static_cast<IUserClassRoot*>(uiRecord_));
        ASSERT_EQ(uiRecord_->InitRoot(nullptr, L"UserInterface"), S_OK);
        ASSERT_EQ(uiRoot_->Startup(), S_OK);
        ASSERT_EQ(uiRoot_.As(&uiTop_), S_OK);
        // The classes and their properties are defined before the preference objects are created
        // from them.
        ComPtr<IUserClass> folder = DefineClassIn(uiRecord_, L"PreferenceFolder");
        ComPtr<IUserClass> viewClass = DefineClassIn(uiRecord_, L"ViewPreferences");
        AddPropertyIn(uiTop_.Get(), viewClass.Get(), L"AnimationType", L"Long");
        ComPtr<IUserClass> onionClass = DefineClassIn(uiRecord_, L"OnionSkinPreferences");
        for (const wchar_t* property : {L"NumFrames", L"Direction", L"Display"})
            AddPropertyIn(uiTop_.Get(), onionClass.Get(), property, L"Long");
        AddPropertyIn(uiTop_.Get(), onionClass.Get(), L"Enabled", L"Bool");
        AddPropertyIn(uiTop_.Get(), onionClass.Get(), L"StartOpacity", L"Float");
        AddPropertyIn(uiTop_.Get(), onionClass.Get(), L"EndOpacity", L"Float");
        ComPtr<IUserObject> schema, preferences;
        ASSERT_EQ(uiTop_->GetChildByName(L"Schema", schema.put()), S_OK);
        ASSERT_EQ(schema->CreateChild(L"Preferences", folder.Get(), nullptr, preferences.put()), S_OK);
        // The drawing code asks for this object in lower case, as "./schema/preferences/view", so
        // the vertex animation test also relies on a path lookup that ignores case.
        ASSERT_EQ(preferences->CreateChild(L"View", viewClass.Get(), nullptr, viewPreferences_.put()), S_OK);
        ASSERT_EQ(preferences->CreateChild(L"OnionSkin", onionClass.Get(), nullptr, onionPreferences_.put()), S_OK);
        host_->userInterface = uiTop_;
    }

    void SetLong(IUserObject* object, const wchar_t* name, LONG value)
    {
        Var v(value);
        ASSERT_EQ(object->SetValueByName(name, &v), S_OK) << Narrow(name);
    }
    void SetFloat(IUserObject* object, const wchar_t* name, float value)
    {
        Var v;
        // The type is set by hand so that the value goes in as a 32-bit float, matching the
        // property's Float type.
        V_VT(&v) = VT_R4;
        V_R4(&v) = value;
        ASSERT_EQ(object->SetValueByName(name, &v), S_OK) << Narrow(name);
    }
    void SetOnionSkin(const OnionPreferences& p)
    {
        Var enabled;
        V_VT(&enabled) = VT_BOOL;
        V_BOOL(&enabled) = p.enabled ? VARIANT_TRUE : VARIANT_FALSE;
        ASSERT_EQ(onionPreferences_->SetValueByName(L"Enabled", &enabled), S_OK);
        SetLong(onionPreferences_.Get(), L"NumFrames", p.numFrames);
        SetLong(onionPreferences_.Get(), L"Direction", p.direction);
        SetLong(onionPreferences_.Get(), L"Display", p.display);
        SetFloat(onionPreferences_.Get(), L"StartOpacity", p.startOpacity);
        SetFloat(onionPreferences_.Get(), L"EndOpacity", p.endOpacity);
    }

    // One key of a bone's track: 0 rotation, 1 scaling, 2 translation.
    void BoneKey(LONG boneID, LONG type, LONG frame)
    {
        ComPtr<IAnimKeyList> list;
        // The key list is found by the bone's ID, 1 for Hip and 2 for Knee, so the bones must
        // exist before a key is made.
        ASSERT_EQ(walk_->GetAnimKeyList(boneID, list.put()), S_OK);
        ComPtr<IUnknown> trackObject;
        ASSERT_EQ(list->GetFrameList(type, trackObject.put()), S_OK);
        ComPtr<IKeyFrameList> track;
        ASSERT_EQ(trackObject.As(&track), S_OK);
        // An identity matrix laid out as 16 floats, used for all three kinds of track. The tests
        // look only at the frame numbers of the keys, not at their values.
        const float values[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        ASSERT_EQ(track->CreateFrame(frame, values, 16), S_OK);
    }

    // Calls the drawing hook directly, without the render walk of the tree, so that a test sees
    // the hook's own result, such as E_FAIL or E_INVALIDARG.
    HRESULT DrawPane(SHORT pane)
    {
        tagVornEvent event{};
        event.size = sizeof event;
        event.Render = {host_.Get(), view_.Get(), pane, 6};
        return static_cast<CUserObject*>(record_)->Draw(&event);
    }

    CUserClassRoot* uiRecord_ = nullptr;
    ComPtr<IUserClassRoot> uiRoot_;
    ComPtr<IUserObject> uiTop_, viewPreferences_, onionPreferences_;
    ComPtr<CRecordingView> view_;
    ComPtr<CSelectionHost> host_;
    ComPtr<IMesh> body_, hat_;
    ComPtr<ISkeleton> skeleton_;
    ComPtr<IAnimation> walk_;
};

// What every draw starts with: the view's time, mode and flags of pane 1.
constexpr const char* kReads = "Time Mode(1) Flags(1,ffffffff)";
// The three reads must all stand before the first change; otherwise a changed value would be saved
// in place of the view's own.
constexpr const char* kSaveAndSet = "Get1 Get7 Get6 Set1=0 Set7=1";
// The states come back in the reverse order of their saving, with the values that the recording
// view started with.
constexpr const char* kRestore = "Set6=ffffffff Set7=0 Set1=1";

// The closing draws of pane 1, one for each mesh in folder order. The 3 is the view's render mode,
// and 70000341 is its flags 0x141 with the character's 0x70000200 added.
std::string Current(ULONG time, const char* animation)
{
    return std::string("Draw(1,Mesh,") + std::to_string(time) + "," + animation + ",3,70000341) Draw(1,Hat," +
           std::to_string(time) + "," + animation + ",3,70000341)";
}

TEST_F(CharacterDrawing, WithoutASelectedAnimationEveryMeshIsDrawnAtTheViewsTime)
{
    // The onion skin is on, yet no state call may appear, because the host has no selected
    // animation. The "-" in the expected text stands for the null animation.
    SetOnionSkin({});
    view_->time = 1234;
    // The render walk of the tree reaches the character's own drawing.
    ComPtr<IUserEventRaiser> raiser;
    ASSERT_EQ(root_.As(&raiser), S_OK);
    ASSERT_EQ(raiser->FireRender(host_.Get(), view_.Get(), 1, 6), S_OK);
    EXPECT_EQ(view_->Calls(), std::string(kReads) + " " + Current(1234, "-"));
    EXPECT_FALSE(view_->otherCharacterOrMatrix);
}

// Runs four sets of preferences over the same keys and compares the complete record of each draw.
// A mesh is selected, but AnimationType was never set, so the neighbours come from the bone keys.
TEST_F(CharacterDrawing, OnionSkinOverlaysComeBeforeTheCurrentFrame)
{
    host_->animation = walk_;
    host_->mesh = body_;
    view_->time = 600;
    // Keys of the skeleton spread over bones and tracks: 1 (Knee scaling),
    // 5 (Hip rotation), 9 (Knee translation).
    BoneKey(2, 1, 1);
    BoneKey(1, 0, 5);
    BoneKey(2, 2, 9);
    const std::string reads = kReads;
    const struct {
        const char* what;
        OnionPreferences preferences;
        LONG current;
        // The colour repeats one byte four times, the step's opacity times 255 rounded: 0.4 gives
        // 102 or 66 in hex, 0.1 gives 25.5 or 1a, 0.5 gives 127.5 or 80. With key display at frame
        // 6, the first step holds keys 5 and 9 and the second only key 1. Held to five frames from
        // frame 17, the steps reach 18 to 22; frames 21 and 22 lie past the end at 20, so their
        // colours are set with nothing drawn.
        std::string overlays; // between the saved states and their restoring
    } cases[] = {
        {"frames both ways from the first frame: the backward ones fall before it",
         {true, 2, 2, 1, 0.4f, 0.1f},
         1,
         "Set6=66666666 Draw(1,Mesh,200,Walk,3,0) Draw(1,Hat,200,Walk,3,0) "
         "Set6=1a1a1a1a Draw(1,Mesh,300,Walk,3,0) Draw(1,Hat,300,Walk,3,0)"},
        {"neighbouring bone keys both ways; none beyond the last key",
         {true, 2, 2, 0, 1.0f, 0.0f},
         6,
         "Set6=ffffffff Draw(1,Mesh,500,Walk,3,0) Draw(1,Mesh,900,Walk,3,0) Draw(1,Hat,500,Walk,3,0) "
         "Draw(1,Hat,900,Walk,3,0) Set6=0 Draw(1,Mesh,100,Walk,3,0) Draw(1,Hat,100,Walk,3,0)"},
        {"backward frames only, three steps faded evenly",
         {true, 3, 1, 1, 1.0f, 0.0f},
         10,
         "Set6=ffffffff Draw(1,Mesh,900,Walk,3,0) Draw(1,Hat,900,Walk,3,0) "
         "Set6=80808080 Draw(1,Mesh,800,Walk,3,0) Draw(1,Hat,800,Walk,3,0) "
         "Set6=0 Draw(1,Mesh,700,Walk,3,0) Draw(1,Hat,700,Walk,3,0)"},
        {"a frame count beyond five is held to five",
         {true, 40, 0, 1, 0.5f, 0.5f},
         17,
         "Set6=80808080 Draw(1,Mesh,1800,Walk,3,0) Draw(1,Hat,1800,Walk,3,0) "
         "Set6=80808080 Draw(1,Mesh,1900,Walk,3,0) Draw(1,Hat,1900,Walk,3,0) "
         "Set6=80808080 Draw(1,Mesh,2000,Walk,3,0) Draw(1,Hat,2000,Walk,3,0) Set6=80808080 Set6=80808080"},
    };
    for (const auto& c : cases) {
        SetOnionSkin(c.preferences);
        ASSERT_EQ(walk_->put_CurrentFrame(c.current), S_OK);
        // Only the calls of this case may be compared, so those of the case before are thrown
        // away.
        view_->calls.clear();
        ASSERT_EQ(DrawPane(1), S_OK) << c.what;
        EXPECT_EQ(view_->Calls(),
                  reads + " " + kSaveAndSet + " " + c.overlays + " " + kRestore + " " + Current(600, "Walk"))
            << c.what;
    }
    EXPECT_FALSE(view_->otherCharacterOrMatrix);
}

TEST_F(CharacterDrawing, AVertexAnimationTakesItsNeighboursFromTheSelectedMeshsKeys)
{
    host_->animation = walk_;
    host_->mesh = hat_;
    SetLong(viewPreferences_.Get(), L"AnimationType", 1);
    SetOnionSkin({true, 2, 2, 0, 1.0f, 0.0f});
    // Bone keys that a vertex animation does not look at.
    BoneKey(1, 0, 5);
    // With bone keys at 5 and 7 around frame 6, a draw that looked at the wrong keys would show
    // the times 500 and 700.
    BoneKey(1, 0, 7);
    ComPtr<IMeshAnimation> keyed;
    ASSERT_EQ(hat_.As(&keyed), S_OK);
    ComPtr<IMeshKeyList> keys;
    ASSERT_EQ(keyed->CreateMeshKeyList(walk_.Get(), keys.put()), S_OK);
    // Around frame 6 the first step takes keys 2 and 8. The second finds nothing before 2 and
    // draws only 12. Both meshes are drawn at these times, although only the hat has the keys.
    for (LONG frame : {2, 8, 12}) {
        ComPtr<IMeshKey> key;
        ASSERT_EQ(keys->CreateFrame(frame, nullptr, 0, key.put()), S_OK) << frame;
    }
    ASSERT_EQ(DrawPane(1), S_OK);
    const std::string overlays = "Set6=ffffffff Draw(1,Mesh,200,Walk,3,0) Draw(1,Mesh,800,Walk,3,0) "
                                 "Draw(1,Hat,200,Walk,3,0) Draw(1,Hat,800,Walk,3,0) "
                                 "Set6=0 Draw(1,Mesh,1200,Walk,3,0) Draw(1,Hat,1200,Walk,3,0)";
    EXPECT_EQ(view_->Calls(),
              std::string(kReads) + " " + kSaveAndSet + " " + overlays + " " + kRestore + " " + Current(0, "Walk"));
}

TEST_F(CharacterDrawing, TheOnionSkinNeedsASkeletonAndIsSkippedWhenOff)
{
    host_->animation = walk_;
    SetOnionSkin({false});
    ASSERT_EQ(DrawPane(2), S_OK);
    // No state call appears at all: with the onion skin off, the view's states are not even read.
    EXPECT_EQ(view_->Calls(), "Time Mode(2) Flags(2,ffffffff) Draw(2,Mesh,0,Walk,3,70000341) "
                              "Draw(2,Hat,0,Walk,3,70000341)");

    // Without preferences the onion skin keeps its default: off.
    host_->userInterface = nullptr;
    view_->calls.clear();
    ASSERT_EQ(DrawPane(2), S_OK);
    EXPECT_EQ(view_->Calls(), "Time Mode(2) Flags(2,ffffffff) Draw(2,Mesh,0,Walk,3,70000341) "
                              "Draw(2,Hat,0,Walk,3,70000341)");

    host_->userInterface = uiTop_;
    SetOnionSkin({});
    ComPtr<IUserObject> skeleton;
    ASSERT_EQ(skeleton_.As(&skeleton), S_OK);
    // The system flag is cleared before the removal, which has to succeed for the rest of the
    // test. The fixture's own reference keeps the skeleton alive, yet the character must no longer
    // hand it out.
    ASSERT_EQ(skeleton->SetFlags(kFlagSystem, 0), S_OK);
    ASSERT_EQ(skeleton->RemoveSelf(), S_OK);
    view_->calls.clear();
    EXPECT_EQ(DrawPane(2), E_FAIL);
    // Only the opening reads are recorded, so the failure came before a state was changed and
    // before the current frame was drawn.
    EXPECT_EQ(view_->Calls(), "Time Mode(2) Flags(2,ffffffff)");

    // A pane the view refuses draws nothing.
    view_->calls.clear();
    // The recording view accepts panes 0 to 3. Its E_INVALIDARG comes back unchanged from the
    // draw, and the flags are not asked for.
    EXPECT_EQ(DrawPane(7), E_INVALIDARG);
    EXPECT_EQ(view_->Calls(), "Time Mode(7)");
}

} // namespace
} // namespace kinovane::testing
