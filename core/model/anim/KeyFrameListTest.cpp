/*
 * Checks key frame lists through their COM interfaces: what kind of list a track class makes, what
 * calls return on a disabled or shortened list, and how keys are copied, loaded in bulk and
 * reached by automation. The fixture makes a list as a child of the model tree, and a test then
 * queries that same object for the further interfaces it needs. The bulk tests give the same keys
 * to two lists, one at a time to the first and in a single call to the second, then compare the
 * two frame by frame, so that creating keys singly serves as the reference.
 */
#include <gtest/gtest.h>

#include "ModelTree.h"
#include "anim/KeyFrameList.h"
#include "com/TypeInfo.h"

#include <cstring>
#include <limits>
#include <vector>

namespace kinovane::testing {
namespace {

class KeyFrameLists : public ModelTree {
protected:
    // The checks inside are EXPECTs because gtest's ASSERT macros return without a value, which a
    // function returning a pointer can't do. A list that couldn't be made comes back null, so
    // callers assert on the result before they use it.
    ComPtr<IKeyFrameList> Make(const wchar_t* name, DWORD classID, LONG frames)
    {
        ComPtr<IUserObject> object;
        EXPECT_EQ(top_->CreateChildByID(name, classID, nullptr, object.put()), S_OK);
        ComPtr<IKeyFrameList> list;
        EXPECT_EQ(object.As(&list), S_OK);
        if (list) {
            EXPECT_EQ(list->SetNumFrames(frames), S_OK);
        }
        return list;
    }
};

TEST_F(KeyFrameLists, EachTrackClassMakesItsKindOfList)
{
    // A rotation key is exposed as a whole 4x4 matrix, hence 16 values, while scale and
    // translation have one value per axis.
    const struct {
        DWORD classID;
        LONG values;
    } cases[] = {{kClassRotateKeyList, 16}, {kClassScaleKeyList, 3}, {kClassTranslateKeyList, 3}};
    for (const auto& c : cases) {
        ComPtr<IKeyFrameList> list = Make(L"Track", c.classID, 8);
        ASSERT_TRUE(list);
        LONG n = 0;
        EXPECT_EQ(list->GetNumValues(&n), S_OK);
        EXPECT_EQ(n, c.values);
        EXPECT_EQ(list->GetNumFrames(&n), S_OK);
        EXPECT_EQ(n, 8);
    }
}

TEST_F(KeyFrameLists, ADisabledListRefusesReadsAndEditsButKeepsItsKeys)
{
    ComPtr<IKeyFrameList> list = Make(L"Move", kClassTranslateKeyList, 10);
    ASSERT_TRUE(list);
    const float key[3] = {1, 2, 3};
    ASSERT_EQ(list->SetValues(4, key, 3), S_OK);
    ComPtr<IKeyFrameListEnable> enable;
    ASSERT_EQ(list.As(&enable), S_OK);
    ASSERT_EQ(enable->put_Enabled(VARIANT_FALSE), S_OK);

    float v[3] = {};
    LONG frame = 0;
    // Interpolating and setting fail with E_FAIL, but FrameExists answers S_FALSE, which is a
    // success code: a caller that tests just for failure sees a frame without a key.
    EXPECT_EQ(list->GetInterpolatedValuesByFrame(4, v, 3), E_FAIL);
    EXPECT_EQ(list->SetValues(5, key, 3), E_FAIL);
    EXPECT_EQ(list->FrameExists(4), S_FALSE);
    // A failed query still writes its out value, -1 for a frame and 0 for a length. Both calls
    // share one variable, so the 0 proves that GetLength wrote over the -1.
    EXPECT_EQ(list->GetFirstFrame(&frame), E_FAIL);
    EXPECT_EQ(frame, -1);
    EXPECT_EQ(list->GetLength(&frame), E_FAIL);
    EXPECT_EQ(frame, 0);

    ASSERT_EQ(enable->put_Enabled(VARIANT_TRUE), S_OK);
    EXPECT_EQ(list->FrameExists(4), S_OK);
    EXPECT_EQ(list->GetValues(4, v, 3), S_OK);
    EXPECT_EQ(v[2], 3);
}

TEST_F(KeyFrameLists, CountsOfNoFramesCountAsOneAndKeysWithoutValuesTakeTheDefault)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float ones[3] = {1, 1, 1};
    const float zeros[3] = {0, 0, 0};
    const struct {
        DWORD classID;
        LONG count;
        const float* defaults;
    } cases[] = {
        {kClassRotateKeyList, 16, identity}, {kClassScaleKeyList, 3, ones}, {kClassTranslateKeyList, 3, zeros}};
    for (const auto& c : cases) {
        ComPtr<IKeyFrameList> list = Make(L"Track", c.classID, 8);
        ASSERT_TRUE(list);
        // The sevens match none of the defaults and the read buffer starts at -1, so equality with
        // the defaults can come neither from the earlier key nor from a buffer left unwritten.
        std::vector<float> some(size_t(c.count), 7.0f);
        std::vector<float> got(size_t(c.count), -1.0f);
        // Null values, or fewer than the key holds, make the default key,
        // also over an existing one.
        for (const float* values : {static_cast<const float*>(nullptr), static_cast<const float*>(some.data())}) {
            ASSERT_EQ(list->CreateFrame(3, some.data(), c.count), S_OK);
            // The two ways to lack values: a null pointer with a full count, and real values one
            // short, such as 15 of the 16 a rotation needs.
            EXPECT_EQ(list->CreateFrame(3, values, values ? c.count - 1 : c.count), S_OK);
            ASSERT_EQ(list->GetValues(3, got.data(), c.count), S_OK);
            EXPECT_EQ(0, std::memcmp(got.data(), c.defaults, sizeof(float) * size_t(c.count))) << c.classID;
        }
        EXPECT_EQ(list->CreateFrame(5, nullptr, 0), S_OK);
        EXPECT_EQ(list->FrameExists(5), S_OK);
        EXPECT_EQ(list->SetValues(6, nullptr, c.count), E_INVALIDARG) << "setting values needs them";

        // Both counts are raised to 1. Frames run from 0 up to and including the count, so frame 1
        // and its key survive, while frame 3 is now outside the list and gives E_INVALIDARG
        // instead of the S_FALSE of a frame without a key.
        for (LONG frames : {0L, -5L}) {
            // Back to 8 frames first, so that the second pass also has a list to shrink.
            ASSERT_EQ(list->SetNumFrames(8), S_OK);
            ASSERT_EQ(list->CreateFrame(1, some.data(), c.count), S_OK);
            EXPECT_EQ(list->SetNumFrames(frames), S_OK) << frames;
            LONG n = 0;
            list->GetNumFrames(&n);
            EXPECT_EQ(n, 1) << frames;
            EXPECT_EQ(list->FrameExists(1), S_OK) << frames;
            EXPECT_EQ(list->FrameExists(3), E_INVALIDARG) << frames;
        }
    }
}

TEST_F(KeyFrameLists, AnUnpairedUnlockIsRefused)
{
    ComPtr<IKeyFrameList> list = Make(L"Turn", kClassRotateKeyList, 4);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->UnlockFrames(), E_UNEXPECTED);
    // One lock allows exactly one unlock, whatever edits are made in between; the second unlock is
    // refused like the one before any lock.
    ASSERT_EQ(list->LockFrames(1), S_OK);
    ASSERT_EQ(list->CreateFrame(2, nullptr, 0), S_OK);
    EXPECT_EQ(list->UnlockFrames(), S_OK);
    EXPECT_EQ(list->UnlockFrames(), E_UNEXPECTED);
}

TEST_F(KeyFrameLists, CopiedListsCarryTheirKeysAndParameters)
{
    ComPtr<IKeyFrameList> list = Make(L"Grow", kClassScaleKeyList, 12);
    ASSERT_TRUE(list);
    const float a[3] = {2, 2, 2}, b[3] = {1, 3, 5};
    // Flags and continuity differ from those of a default key, so reading them back from the copy
    // tells carried parameters from fresh ones.
    const tagKeyParams params{3, 0.5f, 0.25f, 0, 1, 0};
    ASSERT_EQ(list->CreateFrameEx(3, &params, a, 3), S_OK);
    ASSERT_EQ(list->SetValues(11, b, 3), S_OK);
    ComPtr<IUserObject> object;
    ASSERT_EQ(list.As(&object), S_OK);

    ComPtr<IUserObject> copy;
    ASSERT_EQ(top_->CopyChild(L"Copy", object.Get(), nullptr, 3, copy.put()), S_OK);
    ComPtr<IKeyFrameList> copied;
    ASSERT_EQ(copy.As(&copied), S_OK);
    LONG n = 0;
    EXPECT_EQ(copied->GetNumFrames(&n), S_OK);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(copied->GetLength(&n), S_OK);
    EXPECT_EQ(n, 2);
    float v[3] = {};
    // Frame 7 lies halfway between the keys at 3 and 11: t is (7 - 3) / (11 - 3) = 0.5. The first
    // value is 2 + 0.5 * (1 - 2) = 1.5 and the third is 2 + 0.5 * (5 - 2) = 3.5, which takes both
    // keys at their own frames.
    ASSERT_EQ(copied->GetInterpolatedValuesByFrame(7, v, 3), S_OK);
    EXPECT_FLOAT_EQ(v[0], 1.5f);
    EXPECT_FLOAT_EQ(v[2], 3.5f);
    tagKeyParams got{};
    ASSERT_EQ(copied->GetParams(3, &got), S_OK);
    EXPECT_EQ(got.flags, 3u);
    EXPECT_EQ(got.continuity, 0.25f);
}

TEST_F(KeyFrameLists, KeysLoadedTogetherMatchKeysCreatedOneByOne)
{
    // A short value list, parameters, a frame past the end and one before
    // the first: each as CreateFrameEx would take or refuse it.
    const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, c[1] = {9};
    const tagKeyParams params{3, 0.5f, 0.25f, 0, 1, 0};
    // The list has 10 frames, so frame 12 is refused, and the key at 7 after it shows that loading
    // goes on past a refusal. The key at 5 brings one value of the three needed and becomes the
    // default key, zeros for a translation, without an error.
    const CKeyFrameList::LoadedKey keys[] = {
        {-1, nullptr, a, 3}, {0, nullptr, a, 3},  {2, &params, b, 3},
        {5, nullptr, c, 1},  {12, nullptr, b, 3}, {7, nullptr, b, 3},
    };
    ComPtr<IKeyFrameList> one = Make(L"One", kClassTranslateKeyList, 10);
    ComPtr<IKeyFrameList> loaded = Make(L"Loaded", kClassTranslateKeyList, 10);
    ASSERT_TRUE(one && loaded);
    // Holds the first error met while the later keys are still created, which is what LoadKeys has
    // to return for the same keys.
    HRESULT first = S_OK;
    for (const auto& key : keys)
        if (HRESULT hr = one->CreateFrameEx(key.frame, key.params, key.values, key.numValues);
            FAILED(hr) && SUCCEEDED(first))
            first = hr;
    // LoadKeys is called on the implementation object behind the interface pointer.
    // KeyFrameListRecord gives null for an object that is no key frame list, as the last check of
    // this test shows with the top object.
    CKeyFrameList* record = KeyFrameListRecord(loaded.Get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->LoadKeys(keys, std::size(keys)), first);
    EXPECT_TRUE(FAILED(first));

    // These hold key counts, as GetLength gives them, not frame numbers.
    LONG frames[2] = {-1, -1};
    for (int list = 0; list < 2; ++list)
        (list ? loaded : one)->GetLength(&frames[list]);
    EXPECT_GT(frames[0], 0);
    EXPECT_EQ(frames[1], frames[0]);
    // Interpolated values are compared at frames between keys too, so a key in the wrong place
    // shows as well as a wrong value. The buffers start zeroed on both sides, so a call that
    // writes nothing still compares equal.
    for (LONG frame = 0; frame < 10; ++frame) {
        float expected[3] = {}, got[3] = {};
        tagKeyParams expectedParams{}, gotParams{};
        EXPECT_EQ(loaded->FrameExists(frame), one->FrameExists(frame)) << frame;
        one->GetInterpolatedValuesByFrame(frame, expected, 3);
        loaded->GetInterpolatedValuesByFrame(frame, got, 3);
        EXPECT_EQ(std::vector<float>(got, got + 3), std::vector<float>(expected, expected + 3)) << frame;
        one->GetParams(frame, &expectedParams);
        loaded->GetParams(frame, &gotParams);
        EXPECT_EQ(std::memcmp(&gotParams, &expectedParams, sizeof gotParams), 0) << frame;
    }

    ComPtr<IKeyFrameListEnable> enable;
    ASSERT_EQ(loaded.As(&enable), S_OK);
    ASSERT_EQ(enable->put_Enabled(VARIANT_FALSE), S_OK);
    const CKeyFrameList::LoadedKey later = {9, nullptr, a, 3};
    EXPECT_EQ(record->LoadKeys(&later, 1), E_FAIL);
    ASSERT_EQ(enable->put_Enabled(VARIANT_TRUE), S_OK);
    EXPECT_EQ(loaded->FrameExists(9), S_FALSE);
    EXPECT_EQ(KeyFrameListRecord(top_.Get()), nullptr);
}

// An importer's run of rotation keys: each key takes its own sixteen values
// and ends as CreateFrameEx would leave it: a frame given twice keeps the
// later values, a refused key (a value that is no number, a frame outside
// the list) is skipped with the first error while the rest are made.
TEST_F(KeyFrameLists, ARunOfKeysMatchesKeysCreatedOneByOne)
{
    // Frame 3 comes twice, at index 1 with values 16 to 31 and at index 5 with values 80 to 95,
    // which must win. Frame 11 is past the 10 frames, and the step from 3 back to 0 breaks the
    // ascending order early.
    const LONG frames[] = {1, 3, 0, 4, 11, 3, 8};
    std::vector<float> values(std::size(frames) * 16);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 0.01f * float(i);
    // Index 53 is value 5 of the key at index 3, the one for frame 4. It is among the sixteen
    // values a key holds, so the whole key is refused.
    values[3 * 16 + 5] = std::numeric_limits<float>::quiet_NaN();
    ComPtr<IKeyFrameList> one = Make(L"One", kClassRotateKeyList, 10);
    ComPtr<IKeyFrameList> run = Make(L"Run", kClassRotateKeyList, 10);
    ASSERT_TRUE(one && run);
    HRESULT first = S_OK;
    for (std::size_t i = 0; i < std::size(frames); ++i)
        if (HRESULT hr = one->CreateFrameEx(frames[i], nullptr, values.data() + i * 16, 16);
            FAILED(hr) && SUCCEEDED(first))
            first = hr;
    ComPtr<IKeyFrameListRuns> runs;
    ASSERT_EQ(run.As(&runs), S_OK);
    EXPECT_EQ(runs->CreateFrames(LONG(std::size(frames)), frames, values.data(), 16), first);
    // Pins the code itself, so that the two lists can't pass by agreeing on another result.
    EXPECT_EQ(first, E_INVALIDARG);
    for (LONG frame = 0; frame <= 10; ++frame) {
        float expected[16] = {}, got[16] = {};
        EXPECT_EQ(run->FrameExists(frame), one->FrameExists(frame)) << frame;
        one->GetInterpolatedValuesByFrame(frame, expected, 16);
        run->GetInterpolatedValuesByFrame(frame, got, 16);
        EXPECT_EQ(std::vector<float>(got, got + 16), std::vector<float>(expected, expected + 16)) << frame;
    }
    EXPECT_EQ(run->FrameExists(3), S_OK);
    EXPECT_EQ(run->FrameExists(4), S_FALSE) << "its value is no number";

    // Without values every key is the default; wrong counts and missing
    // frames are refused, and a disabled list makes nothing.
    const LONG later[] = {9};
    EXPECT_EQ(runs->CreateFrames(1, later, nullptr, 16), S_OK);
    float identity[16] = {};
    EXPECT_EQ(run->GetValues(9, identity, 16), S_OK);
    EXPECT_EQ(identity[0], 1.0f);
    EXPECT_EQ(identity[1], 0.0f);
    // Each of these calls is wrong in a single argument, so the code it returns belongs to that
    // argument: a negative key count, a negative number of values, and no frames.
    EXPECT_EQ(runs->CreateFrames(-1, later, values.data(), 16), E_INVALIDARG);
    EXPECT_EQ(runs->CreateFrames(1, later, values.data(), -16), E_INVALIDARG);
    EXPECT_EQ(runs->CreateFrames(1, nullptr, values.data(), 16), E_POINTER);
    ComPtr<IKeyFrameListEnable> enable;
    ASSERT_EQ(run.As(&enable), S_OK);
    ASSERT_EQ(enable->put_Enabled(VARIANT_FALSE), S_OK);
    const LONG disabled[] = {2};
    EXPECT_EQ(runs->CreateFrames(1, disabled, values.data(), 16), E_FAIL);
    ASSERT_EQ(enable->put_Enabled(VARIANT_TRUE), S_OK);
    EXPECT_EQ(run->FrameExists(2), S_FALSE);
}

// Runs as an importer gives them, mostly in frame order after the last key:
// a value that is no number or an infinity in the middle, keys given more
// values than a key holds (a bad one among those it holds, or beyond them),
// a frame given again, a run that starts in order and then goes back. Each
// run ends as its keys created one by one.
TEST_F(KeyFrameLists, OrderedRunsMatchKeysCreatedOneByOne)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        DWORD classID;
        LONG numValues;
        // Frames keyed in both lists before the run, so that the run has a last key to follow.
        std::vector<LONG> before;
        std::vector<LONG> run;
        int badKey; // the run key given a value that is no number, -1 none
        float bad;
        int badAt = -1; // which of the key's values, -1 the last given
    } cases[] = {
        {"a NaN midway", kClassRotateKeyList, 16, {}, {1, 2, 3, 4, 5}, 2, nan},
        {"an infinity in the last key", kClassTranslateKeyList, 3, {2}, {3, 4, 9}, 2, -inf},
        {"more values than a key holds", kClassRotateKeyList, 20, {1}, {2, 3, 40}, -1, 0},
        {"a value beyond those a key holds is ignored", kClassTranslateKeyList, 5, {}, {1, 2}, 0, nan},
        {"a NaN among the held values of wider keys", kClassTranslateKeyList, 4, {1}, {2, 3, 4, 5}, 2, nan, 1},
        {"an infinity beyond the held values of the first key", kClassTranslateKeyList, 4, {}, {1, 2, 3}, 0, inf},
        {"a frame again, then back", kClassRotateKeyList, 16, {6}, {7, 8, 8, 9, 3, 10}, -1, 0},
        {"beyond the frames", kClassTranslateKeyList, 3, {}, {38, 39, 40, 41, 42}, -1, 0},
    };
    for (const auto& c : cases) {
        // Forty frames keep frame 40 inside the list and put 41 and 42 of the last case outside
        // it.
        ComPtr<IKeyFrameList> one = Make(L"One", c.classID, 40);
        ComPtr<IKeyFrameList> run = Make(L"Run", c.classID, 40);
        ASSERT_TRUE(one && run);
        // What a key of this class stores, which can be less than the numValues given for each
        // key. Reads below ask for held values, while the run's keys lie numValues apart.
        LONG held = 0;
        ASSERT_EQ(one->GetNumValues(&held), S_OK);
        std::vector<float> values(c.run.size() * size_t(c.numValues));
        // 29 shares no factor with the key widths used, so neighbouring keys get different values.
        // They run from -1 to 2.5 in steps of 0.125, which a float holds exactly.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = 0.125f * float(i % 29) - 1.0f;
        // Key 2 with 4 values a key and badAt 1 gives index 2 * 4 + 1 = 9. With badAt -1 and 16
        // values a key it is the last one, 2 * 16 + 15 = 47.
        if (c.badKey >= 0)
            values[size_t(c.badKey) * size_t(c.numValues) + size_t(c.badAt < 0 ? c.numValues - 1 : c.badAt)] = c.bad;
        // These keys borrow the values of the run's first key, so a case that lists frames here
        // must not spoil key 0: both creations are asserted to succeed.
        for (const LONG frame : c.before) {
            ASSERT_EQ(one->CreateFrame(frame, values.data(), c.numValues), S_OK);
            ASSERT_EQ(run->CreateFrame(frame, values.data(), c.numValues), S_OK);
        }
        HRESULT first = S_OK;
        for (size_t i = 0; i < c.run.size(); ++i)
            if (HRESULT hr = one->CreateFrame(c.run[i], values.data() + i * size_t(c.numValues), c.numValues);
                FAILED(hr) && SUCCEEDED(first))
                first = hr;
        ComPtr<IKeyFrameListRuns> runs;
        ASSERT_EQ(run.As(&runs), S_OK);
        EXPECT_EQ(runs->CreateFrames(LONG(c.run.size()), c.run.data(), values.data(), c.numValues), first) << c.name;
        for (LONG frame = 1; frame <= 40; ++frame) {
            EXPECT_EQ(run->FrameExists(frame), one->FrameExists(frame)) << c.name << ", frame " << frame;
            float expected[16] = {}, got[16] = {};
            EXPECT_EQ(one->GetInterpolatedValuesByFrame(frame, expected, held), S_OK);
            EXPECT_EQ(run->GetInterpolatedValuesByFrame(frame, got, held), S_OK);
            // Bit for bit, so that 0 and -0 count as different. The floats beyond a three-value
            // key are zero in both buffers and compare equal.
            EXPECT_EQ(std::memcmp(got, expected, sizeof got), 0) << c.name << ", frame " << frame;
            LONG nextOne = 0, nextRun = 0;
            // The next key is compared as well as the values, to check that the run leaves the
            // same order of keys behind.
            EXPECT_EQ(run->GetNextFrame(frame, &nextRun), one->GetNextFrame(frame, &nextOne));
            EXPECT_EQ(nextRun, nextOne) << c.name << ", frame " << frame;
        }
    }
}

TEST_F(KeyFrameLists, AutomationReadsTheNameAndEmptiesTheList)
{
    ComPtr<IKeyFrameList> list = Make(L"Sway", kClassTranslateKeyList, 6);
    ASSERT_TRUE(list);
    const float key[3] = {1, 2, 3};
    ASSERT_EQ(list->SetValues(2, key, 3), S_OK);
    ComPtr<IDispatch> automation;
    ASSERT_EQ(list.As(&automation), S_OK);

    VARIANT name;
    VariantInit(&name);
    ASSERT_EQ(GetPropertyByDispatch(automation.Get(), L"Name", &name), S_OK);
    ASSERT_EQ(V_VT(&name), VT_BSTR);
    EXPECT_STREQ(V_BSTR(&name), L"Sway");
    // The caller owns the returned string; VariantClear frees it.
    VariantClear(&name);

    DISPID id = 0;
    // Enabled is set through IKeyFrameListEnable; the automation interface of the list doesn't
    // know the name.
    LPOLESTR unknown[1] = {const_cast<LPOLESTR>(L"Enabled")};
    EXPECT_EQ(automation->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
    LPOLESTR clear[1] = {const_cast<LPOLESTR>(L"ClearFrames")};
    ASSERT_EQ(automation->GetIDsOfNames(IID_NULL, clear, 1, 0, &id), S_OK);
    // ClearFrames is given an argument it must refuse before it acts, so the key at frame 2 has to
    // be there afterwards.
    VARIANT wrong;
    V_VT(&wrong) = VT_UNKNOWN;
    V_UNKNOWN(&wrong) = nullptr;
    DISPPARAMS bad{&wrong, nullptr, 1, 0};
    EXPECT_EQ(automation->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &bad, nullptr, nullptr, nullptr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(list->FrameExists(2), S_OK);
    DISPPARAMS none{};
    ASSERT_EQ(automation->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
    // The count starts at -1 so that the 0 must come from GetLength. Clearing takes the keys but
    // leaves the six frames.
    LONG keys = -1, frames = 0;
    EXPECT_EQ(list->GetLength(&keys), S_OK);
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(list->GetNumFrames(&frames), S_OK);
    EXPECT_EQ(frames, 6);
}

} // namespace
} // namespace kinovane::testing
