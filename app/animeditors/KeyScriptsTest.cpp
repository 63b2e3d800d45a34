/*
 * Checks RunKeyScripts against real key lists, with a native listener answering in place of a
 * script engine. Run collects the rows and calls the runner, which has CStandInLanguage hook the
 * listener to EditKey or EditRotation; the runner then invokes the method for the selected keys,
 * and the listener's answers end up in the keys. The listener keeps its snippets and call counts
 * between runs, and the tests read both the counts and the keys. The first tests work on the keys'
 * own values, the later ones on the bone's place in the world at frame 5.
 */
#include <gtest/gtest.h>

#include "KeyEditorFixture.h"
#include "KeyScripts.h"
#include "com/ComObject.h"
#include "math/Math3d.h"

#include <string>

namespace kinovane::testing {
namespace {

// A native stand-in for the script language: the listener of a kind answers
// EditKey by the snippet "x+N" (x grown by N), "text" (an answer that is no
// number) or anything else (the values as given), and EditRotation by the
// snippet "rz90" (the matrix turned a quarter about Z after itself).
class CStandInListener final : public CComObject<IKinovaneEvents> {
public:
    // Set by Install and read at each call. RemoveAll does not clear them, so a listener that was
    // still attached would go on answering and counting.
    std::string snippet, rotationSnippet, scalingSnippet;
    int calls = 0, rotationCalls = 0;
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        // One listener object is hooked to both methods, so the name sorts the calls. EditRotation
        // brings the frame in parameter 0 and the matrix object in parameter 1, and has no return
        // values.
        if (event->type == eventMethodCall && event->method.Name &&
            std::wstring(event->method.Name) == L"EditRotation" && event->method.numParams >= 2 &&
            V_VT(&event->method.paramValues[1]) == VT_DISPATCH)
            return Turn(event);
        if (event->type != eventMethodCall || !event->method.Name || std::wstring(event->method.Name) != L"EditKey" ||
            event->method.numParams < 4 || event->method.numRetVals < 3 || !event->obj)
            return S_OK;
        // EditKey belongs to the common class KeyFrameList, so the calls of translation and
        // scaling lists arrive alike, and the list's own class picks the snippet.
        const bool scaling = event->obj->DerivesFromName(L"ScaleKeyList") == S_OK;
        if (!scaling && event->obj->DerivesFromName(L"TranslateKeyList") != S_OK)
            return S_OK;
        const std::string& given = scaling ? scalingSnippet : snippet;
        // Left without an answer and not counted: calls holds just the calls that a snippet
        // answered.
        if (given.empty())
            return S_OK;
        ++calls;
        for (int i = 0; i < 3; ++i) {
            VARIANT& answer = event->method.returnValues[i];
            VariantClear(&answer);
            V_VT(&answer) = VT_R4;
            // Parameter 0 is the frame, so value i is parameter i + 1. One that did not come as
            // VT_R4 is answered with -999, which no test expects.
            V_R4(&answer) =
                V_VT(&event->method.paramValues[i + 1]) == VT_R4 ? V_R4(&event->method.paramValues[i + 1]) : -999.0f;
        }
        // "x+1" leaves "1" for stof, so an x of 5 is answered with 6. What follows "x+" must be a
        // number, as stof throws otherwise and onEvent is noexcept.
        if (given.rfind("x+", 0) == 0)
            V_R4(&event->method.returnValues[0]) += std::stof(given.substr(2));
        // Only y turns into a string; x and z stay numbers. One bad answer must be enough to
        // refuse the whole key.
        if (given == "text") {
            VARIANT& answer = event->method.returnValues[1];
            V_VT(&answer) = VT_BSTR;
            V_BSTR(&answer) = SysAllocString(L"not a number");
        }
        // The same two marks that the wrapped listener text sets after a snippet.
        event->preventDefault = 1;
        event->handled = 1;
        return S_OK;
    }
    // The answer goes back through the matrix object itself: the runner keeps a pointer to the
    // same object and reads it after the call. For a snippet other than "rz90" the matrix stays as
    // it came, though the call is counted.
    HRESULT Turn(tagVornEvent* event) noexcept
    {
        ++rotationCalls;
        ComPtr<IMatrix4x4> matrix;
        CMat4 m, turn;
        if (rotationSnippet != "rz90" || !V_DISPATCH(&event->method.paramValues[1]) ||
            FAILED(V_DISPATCH(&event->method.paramValues[1])->QueryInterface(IID_PPV_ARGS(matrix.put()))) ||
            FAILED(matrix->GetMatrix(&m)))
            return S_OK;
        turn.RotationZ(1.5707963f);
        // Rows 0 to 2 of a matrix are its axes and row 3 its position, so a factor on the right
        // acts after m, about the outer axes. On a world matrix that is the world's Z.
        m.Multiply(turn);
        matrix->SetMatrix(&m);
        event->preventDefault = 1;
        event->handled = 1;
        return S_OK;
    }
};

class CStandInLanguage final : public IKeyScriptLanguage {
public:
    CStandInLanguage() { listener.Attach(new CStandInListener()); }
    // Returns false for an empty snippet, on which the runner skips the translation or scaling
    // keys of that kind. Rotation keys are handed over regardless.
    bool Install(IUserObject* character, SHORT kind, const std::string& snippet, const std::string& text) override
    {
        // Kept before the check for an empty snippet, so a test can also see the empty text.
        texts[kind] = text;
        if (snippet.empty())
            return false;
        (kind == kRotationKeys  ? listener->rotationSnippet
         : kind == kScalingKeys ? listener->scalingSnippet
                                : listener->snippet) = snippet;
        // A class listener of the key lists (the method's class) for calls of
        // EditKey; it answers for translation lists only.
        ComPtr<IUserClass> listClass, methodClass;
        ComPtr<IUserObject> classObject, methodObject;
        ComPtr<IUserMethod> method;
        if (FAILED(character->GetClassByName(L"KeyFrameList", listClass.put())) || FAILED(listClass.As(&classObject)) ||
            FAILED(character->GetClassByName(L"KeyFrameList", methodClass.put())) ||
            FAILED(methodClass->ClassGetMethodByName(kind == kRotationKeys ? L"EditRotation" : L"EditKey",
                                                     method.put())) ||
            FAILED(method.As(&methodObject)))
            return false;
        DWORD cookie = 0;
        if (FAILED(classObject->Listen(listener.Get(), eventMethodCall, 1, ltClass, methodObject.Get(), &cookie)))
            return false;
        // A cookie is good only for the object that gave it, so the two are kept together for
        // StopListening.
        installed.emplace_back(classObject, cookie);
        return true;
    }
    void RemoveAll() override
    {
        for (auto& [object, cookie] : installed)
            object->StopListening(cookie);
        installed.clear();
    }
    ComPtr<CStandInListener> listener;
    std::vector<std::pair<ComPtr<IUserObject>, DWORD>> installed;
    std::string texts[3];
};

class KeyScripts : public KeyEditorFixture {
protected:
    // Hands the texts on in the order of the kinds: rotation, translation, scaling. Without a
    // `confirm` a run over the question limit counts as answered no. The rows are rebuilt
    // afterwards so that later reads see the keys as the run left them.
    KeyScriptResult Run(const std::string& rotation, const std::string& translation,
                        std::function<bool(const wchar_t*, const wchar_t*)> confirm = {}, bool world = false,
                        const std::string& scaling = "")
    {
        const std::string texts[3] = {rotation, translation, scaling};
        std::vector<int> rows;
        rows_.CollectRows(0, 0, 0, rows);
        const KeyScriptResult result = RunKeyScripts(Scope(), rows, texts, world, language_, confirm);
        Rebuild();
        return result;
    }
    // The values start at 0 and the result code is dropped, so a read that writes nothing gives 0.
    float X(int bone, LONG frame)
    {
        float values[3] = {};
        List(bone, kTranslationKeys)->GetValues(frame, values, 3);
        return values[0];
    }
    CStandInLanguage language_;
};

TEST_F(KeyScripts, ALocalTranslationOfOneInXMovesEachSelectedKeyAsOneUndoStep)
{
    // A star marks a selected key, and each key's x equals its frame: 5 becomes 6, 25 becomes 26,
    // and 20 stays.
    Keys(2, kTranslationKeys, "5* 20 25*");
    const std::string before = State();
    const KeyScriptResult result = Run("", "x+1");
    EXPECT_EQ(result.selected, 2);
    EXPECT_EQ(result.written, 2);
    EXPECT_EQ(X(2, 5), 6.0f);
    EXPECT_EQ(X(2, 20), 20.0f) << "not selected";
    EXPECT_EQ(X(2, 25), 26.0f);
    EXPECT_EQ(language_.listener->calls, 2);
    EXPECT_NE(language_.texts[kTranslationKeys].find("\r\nx+1\r\nevent.method.xRet = x;"), std::string::npos);
    EXPECT_TRUE(language_.texts[kRotationKeys].empty()) << "an empty snippet: an empty listener";
    EXPECT_EQ(LastUndo(), L"Run Edit Key Scripts");
    // A single step back has to restore both keys, which shows that the run is one unit.
    ASSERT_EQ(handler_->Undo(1), S_OK);
    Rebuild();
    EXPECT_EQ(State(), before);
}

TEST_F(KeyScripts, AnAnswerThatIsNoNumberLeavesItsKeyAndIsCounted)
{
    Keys(2, kTranslationKeys, "5* 25*");
    language_.listener->snippet = "text";
    const KeyScriptResult result = Run("", "text");
    EXPECT_EQ(result.refused, 2);
    EXPECT_EQ(result.written, 0);
    EXPECT_EQ(X(2, 5), 5.0f);
    EXPECT_EQ(X(2, 25), 25.0f);
}

TEST_F(KeyScripts, AfterTheRunAnEditKeyRunsNoSnippet)
{
    Keys(2, kTranslationKeys, "5*");
    Run("", "x+1");
    ASSERT_EQ(language_.listener->calls, 1);
    EXPECT_TRUE(language_.installed.empty());
    ComPtr<IUserClass> listClass;
    ComPtr<IUserMethod> editKey;
    ComPtr<IUserObject> characterObject;
    ASSERT_EQ(character_.As(&characterObject), S_OK);
    ASSERT_EQ(characterObject->GetClassByName(L"KeyFrameList", listClass.put()), S_OK);
    ASSERT_EQ(listClass->ClassGetMethodByName(L"EditKey", editKey.put()), S_OK);
    VARIANT params[4], answers[3];
    // The parameters as the runner lays them out: the frame as VT_I4 in front, then x, y and z as
    // VT_R4.
    for (VARIANT& v : params)
        VariantInit(&v), V_VT(&v) = VT_R4, V_R4(&v) = 1;
    V_VT(&params[0]) = VT_I4, V_I4(&params[0]) = 5;
    for (VARIANT& v : answers)
        VariantInit(&v);
    EXPECT_EQ(
        editKey->Invoke(rows_[KeyListRow(2, kTranslationKeys)].object.Get(), listClass.Get(), params, 4, answers, 3),
        S_OK);
    // The listener still holds "x+1", so if it were attached this call would raise the count to 2.
    EXPECT_EQ(language_.listener->calls, 1) << "the listener is gone";
}

TEST_F(KeyScripts, MoreThanThirtyThousandKeysAskFirst)
{
    // The animation is made long enough for a key on each of the frames 1 to 30001.
    ASSERT_EQ(walk_->put_NumFrames(30001), S_OK);
    Rebuild();
    ComPtr<IKeyFrameList> list = List(1, kRotationKeys);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const tagKeyParams selected{kKeySelected, 0, 0, 0, 0, 0};
    for (LONG frame = 1; frame <= 30001; ++frame)
        ASSERT_EQ(list->CreateFrameEx(frame, &selected, identity, 16), S_OK);
    Rebuild();
    struct Case {
        int keys;
        bool asked, ran;
    } cases[] = {{30001, true, false}, {30000, false, true}};
    // The order matters: the second case removes the last key of the first, going from one above
    // the limit to exactly the limit, where no question is asked.
    for (const Case& c : cases) {
        if (c.keys == 30000) {
            ASSERT_EQ(list->RemoveFrame(30001), S_OK);
        }
        Rebuild();
        bool asked = false;
        // "m = m" is there so that the texts are not all empty, which would end the run before the
        // keys are counted. The answer is no, so the second case can run only if it is never
        // asked.
        const KeyScriptResult result = Run("m = m", "", [&](const wchar_t* caption, const wchar_t* text) {
            asked = true;
            EXPECT_EQ(std::wstring(caption), L"Run Key Scripts");
            EXPECT_EQ(std::wstring(text), L"This operation may take several minutes,  do you want to continue?");
            return false;
        });
        EXPECT_EQ(result.selected, c.keys);
        EXPECT_EQ(asked, c.asked) << c.keys;
        EXPECT_EQ(result.ran, c.ran) << c.keys;
    }
}

TEST_F(KeyScripts, AnEmptyRotationSnippetStillHandsEveryRotationKeyOverAndWritesItBackUnchanged)
{
    // A true rotation, since 0.6 squared plus 0.8 squared is 1. It is compared exactly: outside
    // world space the runner passes the matrix through without calculating.
    const float turned[16] = {0.6f, 0.8f, 0, 0, -0.8f, 0.6f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const tagKeyParams selected{kKeySelected, 0, 0, 0, 0, 0};
    ASSERT_EQ(List(1, kRotationKeys)->CreateFrameEx(4, &selected, const_cast<float*>(turned), 16), S_OK);
    Keys(2, kTranslationKeys, "5*");
    const KeyScriptResult result = Run("", "x+1");
    EXPECT_EQ(result.written, 2) << "the rotation key and the translation key";
    float values[16] = {};
    ASSERT_EQ(List(1, kRotationKeys)->GetValues(4, values, 16), S_OK);
    EXPECT_EQ(std::vector<float>(values, values + 16), std::vector<float>(turned, turned + 16));
    EXPECT_EQ(X(2, 5), 6.0f);
}

// World space: Hips turned a quarter about Z at frame 5 carries Spine, keyed
// 2 along its own x there; the scripts see and answer the world.
class WorldKeyScripts : public KeyScripts {
protected:
    // Bone 1 is Hips and bone 2 Spine. Hips' key is left unselected, so it shapes the world but no
    // run edits it; Spine's translation and rotation keys are selected, and each run also passes
    // over that rotation key.
    void SetUp() override
    {
        KeyScripts::SetUp();
        CMat4 quarter;
        quarter.RotationZ(1.5707963f);
        const tagKeyParams plain{0, 0, 0, 0, 0, 0};
        ASSERT_EQ(List(1, kRotationKeys)->CreateFrameEx(5, &plain, quarter.m, 16), S_OK);
        float at[3] = {2, 0, 0};
        const tagKeyParams selected{kKeySelected, 0, 0, 0, 0, 0};
        ASSERT_EQ(List(2, kTranslationKeys)->CreateFrameEx(5, &selected, at, 3), S_OK);
        const float none[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        ASSERT_EQ(List(2, kRotationKeys)->CreateFrameEx(5, &selected, const_cast<float*>(none), 16), S_OK);
        Rebuild();
    }
    // Built from the keys as they are now, so it is called before and after a run to compare. The
    // matrices are indexed by bone, hence 2 for Spine.
    CMat4 SpineInTheWorld()
    {
        std::vector<tagMatrix> worlds(256, CMat4());
        std::vector<ULONG> map(256);
        EXPECT_EQ(skeleton_->BuildTransformListFrame(5, walk_.Get(), worlds.data(), map.data(), 256), S_OK);
        return worlds[2];
    }
    static void ExpectNear(const CMat4& a, const CMat4& b, const char* what)
    {
        // Quarter turns and inverses in float do not come out exact, so entries may differ by
        // 0.0001.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(a.m[i], b.m[i], 1e-4f) << what << " [" << i << "]";
    }
};

TEST_F(WorldKeyScripts, ATranslationOfOneInXMovesTheBoneOneAlongTheWorldsX)
{
    const CMat4 before = SpineInTheWorld();
    const KeyScriptResult result = Run("", "x+1", {}, true);
    // Spine's translation key and its rotation key, which is written back even with an empty
    // snippet.
    EXPECT_EQ(result.written, 2);
    CMat4 expected = before;
    // Row 3 is the position. Had the 1 been added to the key's own x, the bone would have moved
    // along another axis of the world, as its parent is turned.
    expected(3, 0) += 1;
    ExpectNear(SpineInTheWorld(), expected, "moved along the world's x, not turned");
    ASSERT_EQ(handler_->Undo(1), S_OK);
    ExpectNear(SpineInTheWorld(), before, "undone");
}

TEST_F(WorldKeyScripts, AnswersLeftAsTheyWereLeaveTheKeys)
{
    const CMat4 before = SpineInTheWorld();
    // "x+0" and not an empty snippet, which would leave the translation key unvisited. This way
    // the key goes to world values and back, and its 2 must survive.
    Run("m = m", "x+0", {}, true);
    ExpectNear(SpineInTheWorld(), before, "the same place");
    float at[3] = {};
    ASSERT_EQ(List(2, kTranslationKeys)->GetValues(5, at, 3), S_OK);
    EXPECT_NEAR(at[0], 2, 1e-4f);
    EXPECT_NEAR(at[1], 0, 1e-4f);
}

TEST_F(WorldKeyScripts, AScalingAlongTheWorldsXStretchesTheBonesAxisThatLiesThere)
{
    // Spine lies turned a quarter about Z: its own y runs along the world's x.
    const float one[3] = {1, 1, 1};
    const tagKeyParams selected{kKeySelected, 0, 0, 0, 0, 0};
    // SetUp makes no scaling key, so the test adds a selected one and rebuilds the rows for the
    // run to find it.
    ASSERT_EQ(List(2, kScalingKeys)->CreateFrameEx(5, &selected, const_cast<float*>(one), 3), S_OK);
    Rebuild();
    const KeyScriptResult result = Run("", "", {}, true, "x+1");
    EXPECT_EQ(result.refused, 0);
    float scale[3] = {};
    ASSERT_EQ(List(2, kScalingKeys)->GetValues(5, scale, 3), S_OK);
    EXPECT_NEAR(scale[0], 1, 1e-4f);
    // The answer adds (1, 0, 0) in the world's axes; turned into the bone's axes that is (0, 1,
    // 0), so the scale (1, 1, 1) becomes (1, 2, 1).
    EXPECT_NEAR(scale[1], 2, 1e-4f);
    EXPECT_NEAR(scale[2], 1, 1e-4f);
}

TEST_F(WorldKeyScripts, ARotationTurnsTheBoneInTheWorldWhereItStands)
{
    const CMat4 before = SpineInTheWorld();
    Run("rz90", "", {}, true);
    // Only Spine's rotation key is selected; a second call would mean that Hips' key was taken
    // too.
    EXPECT_EQ(language_.listener->rotationCalls, 1);
    CMat4 turn, expected = before;
    turn.RotationZ(1.5707963f);
    expected.Multiply(turn);
    // Multiplying by the turn also swings the position around the world's origin. The run must
    // turn the bone on the spot, so the old position is put back into the expected matrix.
    for (int i = 0; i < 3; ++i)
        expected(3, i) = before(3, i);
    ExpectNear(SpineInTheWorld(), expected, "turned about the world's Z in place");
}

} // namespace
} // namespace kinovane::testing
