// The BVH plug-in through the real DLL: the public motion samples, small
// files for the reader's rules and refusals, both flavours written and read
// back, and what assimp reads in them.
#include "BvhFormats.h"
#include "CharacterFixture.h"
#include "CreateFromDll.h"
#include "EveryPrefix.h"
#include "FormatHandlers.h"
#include "FormatPluginHarness.h"
#include "KeyFrameListInterface.h"
#include "ReferenceFile.h"
#include "ScratchFolder.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace kinovane;
using namespace kinovane::testing;

// Gives each test a freshly registered plug-in, a scratch folder and a reporter that collects
// messages instead of showing a box. The reporter is the one of this test program, so tests that
// check messages_ closely create a CBvhImport here rather than go through the DLL.
class BvhPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plugin_.Loaded()) << "Plugins\\FmtBvh.dll with RegisterEventHandlers and GetSchema";
        ASSERT_EQ(plugin_.Register(TRUE), 0);
        // The old reporter is kept and put back in TearDown: the setting is a static that outlives
        // the test, and the lambda captures this fixture.
        before_ =
            bvh::BvhErrorReport().Replace([this](HWND, const std::string& message) { messages_.push_back(message); });
    }
    void TearDown() override { bvh::BvhErrorReport().Replace(before_); }

    int Import(const std::string& path, ICharacter* target, const wchar_t* importer = L"Import_bvh")
    {
        return plugin_.Import(importer, path, target);
    }
    // Writes the text byte for byte, line ends included, and returns the full path that Import
    // takes.
    std::string Write(const std::string& name, const std::string& text)
    {
        folder_.Write(name, std::vector<BYTE>(text.begin(), text.end()));
        return folder_.Path(name);
    }

    CFormatPluginHarness plugin_{L"FmtBvh.dll"};
    CScratchFolder folder_;
    std::vector<std::string> messages_;
    bvh::BvhErrorReporter before_;
};

LONG BoneTotal(ICharacter* character)
{
    ComPtr<ISkeleton> skeleton;
    character->GetSkeleton(skeleton.put());
    // Starts at -1, so that a call which sets nothing cannot pass for an empty skeleton.
    LONG total = -1;
    skeleton->get_BoneTotal(&total);
    return total;
}

// Looks the animation up by the name the importer derives from the file name, so "small.bvh" is
// asked for as "small". Callers test the pointer where a miss is possible.
ComPtr<IAnimation> OnlyAnimation(ICharacter* character, const wchar_t* name)
{
    ComPtr<IAnimation> animation;
    Bstr text(name);
    character->GetAnimByName(text.b, animation.put());
    return animation;
}

ComPtr<IBone> Bone(ICharacter* character, const wchar_t* name)
{
    ComPtr<ISkeleton> skeleton;
    ComPtr<IBone> bone;
    Bstr text(name);
    character->GetSkeleton(skeleton.put());
    skeleton->GetBoneByName(text.b, bone.put());
    return bone;
}

// The values of a bone's list (0 rotation, 1 translation, 2 scaling) at a
// frame; empty when it has no key there.
std::vector<float> KeyAt(IBone* bone, IAnimation* animation, int list, LONG frame)
{
    ComPtr<IUnknown> found, unknown;
    // A missing bone or key list gives the same empty answer as a missing key, so an assertion
    // that no key exists should use a bone known to be there.
    if (!bone || FAILED(bone->GetAnimKeyList(animation, found.put())) || !found)
        return {};
    const ComPtr<IAnimKeyList> keys = kit::Ask<IAnimKeyList>(found.Get());
    if (list == 0)
        keys->GetRotationList(unknown.put());
    else if (list == 1)
        keys->GetTranslationList(unknown.put());
    else
        keys->GetScalingList(unknown.put());
    const ComPtr<IKeyFrameList> frames = kit::Ask<IKeyFrameList>(unknown.Get());
    if (!frames || frames->FrameExists(frame) != S_OK)
        return {};
    // Rotation keys are whole 4 by 4 matrices, the other two kinds are X, Y and Z.
    std::vector<float> values(list == 0 ? 16 : 3);
    frames->GetValues(frame, values.data(), LONG(values.size()));
    return values;
}

// Checks the registered schema text, and the order in which the handlers reach the host.
TEST_F(BvhPlugin, OffersTwoImportersAndTwoExportersInItsOrder)
{
    const std::string text = plugin_.SchemaText();
    for (const char* part : {"<Importer name=\"Import_bvh\" Desc=\"BioVision BVH Files\" FileExtension=\".bvh\"",
                             "<Importer name=\"Import_poser_bvh\" Desc=\"Poser BVH Files\"",
                             "<Exporter name=\"Export_bvh\" Desc=\"BioVision BVH Files\"",
                             "<Exporter name=\"Export_poser_bvh\" Desc=\"Poser BVH Files\"",
                             "guid=\"{7DB4F5CA-A8C1-4E82-B0B9-77993FF5D4CC}\""})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    const auto& calls = plugin_.Host().calls;
    const wchar_t* order[] = {L"./Schema/Importers/Import_bvh", L"./Schema/Exporters/Export_bvh",
                              L"./Schema/Exporters/Export_poser_bvh", L"./Schema/Importers/Import_poser_bvh"};
    // The host records two calls for each handler, so the loop below looks at the even entries
    // only.
    ASSERT_EQ(calls.size(), 2 * std::size(order)) << "a handler and its class each";
    for (std::size_t i = 0; i < std::size(order); ++i)
        EXPECT_EQ(calls[2 * i].sourcePath, order[i]) << i;
    // The format object describes itself differently from the schema, which says "BioVision BVH
    // Files" for the same exporter.
    bvh::CBvhExport bioVision;
    EXPECT_STREQ(bioVision.GetDescription(), "BioVision Files");
}

// Checks bone count, frame count and rate of real motion captures, and that none of them causes a
// message.
TEST_F(BvhPlugin, ReadsThePublicSamples)
{
    const struct {
        const char* file;
        const wchar_t* animation;
        LONG bones, frames;
        float fps;
    } samples[] = {
        {"BVH/01_01.bvh", L"01_01", 31, 2752, 120.0f},
        {"BVH/01_03.bvh", L"01_03", 31, 4511, 120.0f},
        {"BVH/Boxing_Toes.bvh", L"Boxing_Toes", 21, 3069, 100.0f},
    };
    for (const auto& sample : samples) {
        OwnedCharacter character;
        ASSERT_EQ(Import(ReferenceSamplePath(sample.file), character.Get()), 0) << sample.file;
        EXPECT_EQ(BoneTotal(character.Get()), sample.bones) << sample.file;
        const ComPtr<IAnimation> animation = OnlyAnimation(character.Get(), sample.animation);
        ASSERT_TRUE(animation) << sample.file;
        LONG frames = 0;
        float fps = 0;
        animation->get_NumFrames(&frames);
        animation->get_FPS(&fps);
        EXPECT_EQ(frames, sample.frames) << sample.file;
        // A rounded frame time does not give a whole rate: 1 / .0083333 is about 120.0005, hence
        // the tolerance.
        EXPECT_NEAR(fps, sample.fps, 0.01f) << sample.file << ": the frame time has no leading zero";
    }
    EXPECT_TRUE(messages_.empty());
}

const char* const kSmall = "HIERARCHY\r\n"
                           "ROOT Hips\r\n"
                           "{\r\n"
                           "\tOFFSET 0 5 0\r\n"
                           "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\r\n"
                           "\tJOINT LeftArm:1\r\n"
                           "\t{\r\n"
                           "\t\tOFFSET 1 0 0\r\n"
                           "\t\tCHANNELS 3 Zrotation Xrotation Yrotation\r\n"
                           "\t\tEnd Site\r\n"
                           "\t\t{\r\n"
                           "\t\t\tOFFSET 0 1 0\r\n"
                           "\t\t}\r\n"
                           "\t}\r\n"
                           "}\r\n"
                           "MOTION\r\n"
                           "Frames: 2\r\n"
                           "Frame Time: .04\r\n"
                           "1 2 3 90 0 0 0 0 0\r\n"
                           "\r\n"
                           "0 0 0 0 0 0 0 45 30\r\n";

// Follows each value of the small file to its place: offsets into the bones' matrices, channels
// into keys, and the frame time into the rate.
TEST_F(BvhPlugin, BonesTakeTheirOffsetsAndEachFrameItsKeys)
{
    OwnedCharacter character;
    ASSERT_EQ(Import(Write("small.bvh", kSmall), character.Get()), 0);
    const ComPtr<IBone> hips = Bone(character.Get(), L"Hips"), arm = Bone(character.Get(), L"LeftArm");
    ASSERT_TRUE(hips && arm) << "a name is cut at its ':'";
    tagMatrix local{};
    hips->get_LocalMatrix(&local);
    // Element 13 is the Y translation of a row vector matrix, here the 5 of "OFFSET 0 5 0".
    EXPECT_EQ(local.m[13], 5.0f);
    const ComPtr<IAnimation> animation = OnlyAnimation(character.Get(), L"small");
    ASSERT_TRUE(animation);
    float fps = 0;
    animation->get_FPS(&fps);
    EXPECT_FLOAT_EQ(fps, 25.0f);

    // The key holds the channel values as they stand in the file; the offset of 5 in Y is neither
    // added nor taken away.
    EXPECT_EQ(KeyAt(hips.Get(), animation.Get(), 1, 1), (std::vector<float>{1, 2, 3})) << "not made relative";
    const std::vector<float> turn = KeyAt(hips.Get(), animation.Get(), 0, 1);
    ASSERT_EQ(turn.size(), 16u);
    EXPECT_NEAR(turn[0], 0.0f, 1e-6);
    // The first row of a turn about Z is cos, sin, 0, 0, so 90 degrees gives 0 and 1. A column
    // vector matrix would have -1 here.
    EXPECT_NEAR(turn[1], 1.0f, 1e-6) << "90 degrees about Z, row vectors";
    // The arm owns the last three columns, "0 45 30" in frame 2, which its CHANNELS line makes Z
    // 0, X 45 and Y 30.
    const std::vector<float> both = KeyAt(arm.Get(), animation.Get(), 0, 2);
    ASSERT_EQ(both.size(), 16u) << "the empty line between frames is no frame";
    // Y by 30 turns first, then X by 45: G = Ry x Rx.
    CMat4 expected, x;
    expected.RotationY(30 * 3.14159265f / 180);
    x.RotationX(45 * 3.14159265f / 180);
    // Two turns about different axes do not commute, so this product would differ if the importer
    // applied the channels in the opposite order.
    expected.Multiply(x);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(both[std::size_t(i)], expected.m[i], 1e-5) << i;
    EXPECT_TRUE(KeyAt(arm.Get(), animation.Get(), 1, 1).empty()) << "no position channel, no translation key";

    OwnedCharacter poser;
    ASSERT_EQ(Import(folder_.Path("small.bvh"), poser.Get(), L"Import_poser_bvh"), 0);
    // The two importers share their reader, so the same file must give identical dumps.
    EXPECT_EQ(Dump(poser.Top(), true), Dump(character.Top(), true)) << "both importers read alike";
}

// Guards against a fixed line buffer: a reader that cut or split the line would miss the values
// behind the blanks.
TEST_F(BvhPlugin, ALineOfAnyLengthIsReadWhole)
{
    std::string text = kSmall;
    const std::string frame = "1 2 3 90 0 0 0 0 0";
    // The first value also changes from 1 to 7, which shows that the key comes from the widened
    // line.
    text.replace(text.find(frame), frame.size(), std::string(5000, ' ') + "7 2 3 90 0 0 0 0 0");
    OwnedCharacter character;
    ASSERT_EQ(Import(Write("wide.bvh", text), character.Get()), 0);
    EXPECT_EQ(KeyAt(Bone(character.Get(), L"Hips").Get(), OnlyAnimation(character.Get(), L"wide").Get(), 1, 1),
              (std::vector<float>{7, 2, 3}));
}

// Without "Frame Time:" the hierarchy part runs to the end of the text, and the frame lines are
// passed over as unknown lines.
TEST_F(BvhPlugin, AFileWithoutFrameTimeHasTwentyFramesASecondAndNoKeys)
{
    std::string text = kSmall;
    text.erase(text.find("Frame Time:"), std::strlen("Frame Time: .04\r\n"));
    OwnedCharacter character;
    ASSERT_EQ(Import(Write("still.bvh", text), character.Get()), 0);
    const ComPtr<IAnimation> animation = OnlyAnimation(character.Get(), L"still");
    ASSERT_TRUE(animation);
    float fps = 0;
    animation->get_FPS(&fps);
    EXPECT_EQ(fps, 20.0f);
    // In the complete file the same bone has a translation key at frame 1, so the empty result
    // comes from the missing line alone.
    EXPECT_TRUE(KeyAt(Bone(character.Get(), L"Hips").Get(), animation.Get(), 1, 1).empty());
}

// Two lines follow the two announced frames. The last has no line end and must be counted all the
// same.
TEST_F(BvhPlugin, LinesBeyondTheAnnouncedFramesAreLeftWithANote)
{
    OwnedCharacter character;
    ASSERT_EQ(
        Import(Write("long.bvh", std::string(kSmall) + "9 9 9 9 9 9 9 9 9\r\n8 8 8 8 8 8 8 8 8"), character.Get()), 0);
    LONG frames = 0;
    OnlyAnimation(character.Get(), L"long")->get_NumFrames(&frames);
    EXPECT_EQ(frames, 2);
    // One note for the whole file, not one for each line left over.
    ASSERT_EQ(plugin_.Host().output.size(), 1u);
    EXPECT_NE(plugin_.Host().output[0].find(L"2 lines"), std::wstring::npos) << WideToAnsi(plugin_.Host().output[0]);
}

// Each case breaks one rule of the reader and names the exact message with its line, counted
// without empty lines.
TEST_F(BvhPlugin, DamagedFilesAreRefusedWithTheirLineAndChangeNothing)
{
    const std::string small = kSmall;
    // Changes the first occurrence only. The searched text must be in the small file, since
    // std::string::replace throws when given npos.
    auto replace = [&](const std::string& what, const std::string& with) {
        std::string text = small;
        text.replace(text.find(what), what.size(), with);
        return text;
    };
    std::string deep = "HIERARCHY\nROOT A\n{\n";
    for (int i = 0; i < 256; ++i)
        deep += "End Site\n{\n";
    std::string many = "HIERARCHY\nROOT A\n{\n";
    for (int i = 0; i < 255; ++i)
        many += "JOINT J" + std::to_string(i) + "\n{\n}\n";
    const struct Case {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"a brace before any ROOT", "}\nHIERARCHY\nROOT A\n", "Unexpected } (line number: 1)"},
        {"OFFSET outside a block", "HIERARCHY\nOFFSET 0 0 0\n", "Unexpected OFFSET (line number: 2)"},
        {"CHANNELS outside a block", "CHANNELS 1 Xrotation\n", "Unexpected CHANNELS (line number: 1)"},
        {"JOINT outside a block", "HIERARCHY\n\n\nJOINT A\n", "Unexpected JOINT (line number: 2)"},
        {"End Site outside a block", "End Site\n", "Unexpected End Site (line number: 1)"},
        {"ten channels",
         replace("CHANNELS 3 Zrotation Xrotation Yrotation",
                 "CHANNELS 10 Xposition Yposition Zposition Zrotation Xrotation Yrotation Xscale Yscale Zscale "
                 "Xrotation"),
         "More than 9 channels (line number: 9)"},
        {"CHANNELS in an End Site", replace("OFFSET 0 1 0", "CHANNELS 1 Xrotation"),
         "CHANNELS inside End Site (line number: 12)"},
        {"257 open levels", deep, "More than 256 levels (line number: 514)"},
        {"256 bones", many, "More than 255 bones (line number: 766)"},
        {"a frame short of a value", replace("1 2 3 90 0 0 0 0 0", "1 2 3 90 0 0 0 0"),
         "A frame with fewer values than channels (line number: 19)"},
        {"a value that is no number", replace("0 0 0 0 45", "0 0 0 0 4,5"),
         "A value that is not a number (line number: 20)"},
        {"fewer frame lines than Frames:", replace("Frames: 2", "Frames: 3"),
         "Fewer frames than Frames: announces (line number: 20)"},
        {"more frames than the file can hold", replace("Frames: 2", "Frames: 2000000000"),
         "Frames: announces more frames than the file holds (line number: 17)"},
        {"an offset that is no number", replace("OFFSET 0 5 0", "OFFSET 0 nan 0"),
         "OFFSET needs three numbers (line number: 4)"},
    };
    for (const Case& c : cases) {
        // The fixture collects messages over the whole test, so each case must start from an empty
        // list.
        messages_.clear();
        OwnedCharacter character;
        // A complete dump is compared before and after, because a refusal must not leave a few
        // bones or an empty animation behind.
        const std::vector<std::string> before = Dump(character.Top(), true);
        // The format object of this program: its reporter is the one replaced.
        bvh::CBvhImport importer;
        EXPECT_EQ(importer.Import(Write("damaged.bvh", c.text).c_str(), character.Get(), nullptr, nullptr), -1)
            << c.what;
        // Comparing the whole list also checks that the error is told exactly once.
        EXPECT_EQ(messages_, std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(Dump(character.Top(), true), before) << c.what;
    }
    OwnedCharacter character;
    // A file that cannot be opened is an I/O fault, which has its own result and does not take the
    // -1 of a damaged file.
    EXPECT_EQ(Import(folder_.Path("missing.bvh"), character.Get()), 2);
}

// A cut in the hierarchy may still be a file of its own (one without
// motion is read as bones alone); one that leaves the motion short of a
// value or a frame is refused; one inside the last value reads a shorter
// number. A refused cut is told once and changes nothing.
TEST_F(BvhPlugin, EveryCutIsRefusedCleanlyOrReadAsAFileOfItsOwn)
{
    const std::string text = kSmall;
    // The first length that contains all of "Frame Time:". From here on the motion part is
    // expected, so a cut can no longer pass as bones alone.
    const std::size_t motion = text.find("Frame Time:") + std::strlen("Frame Time:");
    // The position of the "3" in the final "30". A cut there leaves the last frame one value
    // short, while one character more reads as 3 and completes it.
    const std::size_t lastValue = text.rfind(' ') + 1;
    ExpectEveryPrefix(
        TextBytes(text),
        [&](std::span<const std::uint8_t> bytes) {
            messages_.clear();
            OwnedCharacter character;
            // Taken anew for each prefix, because each one gets a character of its own.
            const std::vector<std::string> before = Dump(character.Top(), true);
            bvh::CBvhImport importer;
            const std::string path = Write("cut.bvh", std::string(bytes.begin(), bytes.end()));
            const int code = importer.Import(path.c_str(), character.Get(), nullptr, nullptr);
            if (code == 0)
                return true;
            EXPECT_EQ(code, -1) << bytes.size();
            EXPECT_EQ(messages_.size(), 1u) << bytes.size();
            // An empty list is reported by the size check above; testing for it here as well keeps
            // messages_[0] from being read when there is none.
            EXPECT_TRUE(messages_.empty() || messages_[0].find(" (line number: ") != std::string::npos) << messages_[0];
            EXPECT_EQ(Dump(character.Top(), true), before) << bytes.size();
            return false;
        },
        [] { return 0; },
        [&](std::size_t length) {
            // At exactly `motion` characters the frame time has no number, so that length already
            // belongs to the refused range.
            return length < motion       ? PrefixAnswer::Either
                   : length <= lastValue ? PrefixAnswer::Refused
                                         : PrefixAnswer::Accepted;
        });
}

// Checks the text itself: names, offsets, channel lists, frame count and rate, for a character
// built by hand.
TEST_F(BvhPlugin, WritesBothFlavoursWithCleanUniqueNamesAndTheFirstAnimationsRate)
{
    OwnedCharacter character;
    ICharacter* c = character.Get();
    ComPtr<ISkeleton> skeleton;
    c->GetSkeleton(skeleton.put());
    CMat4 local;
    local.Identity();
    // All three bones get this Y offset. The expected text has it for the arm, but 0 0 0 for the
    // root.
    local.m[13] = 2.0f;
    ComPtr<IBone> root, arm, twin;
    // Blank and dot both turn into "_", which makes "L Arm.1" equal to the twin's name; the twin
    // is then expected as "L_Arm_1_2".
    Bstr rootName(L"Root"), armName(L"L Arm.1"), twinName(L"L_Arm_1");
    ASSERT_EQ(skeleton->CreateBone(rootName.b, 0, &local, root.put()), S_OK);
    ASSERT_EQ(root->CreateBone(armName.b, 0, &local, arm.put()), S_OK);
    ASSERT_EQ(root->CreateBone(twinName.b, 0, &local, twin.put()), S_OK);
    ComPtr<IAnimation> slow, fast;
    Bstr slowName(L"Slow"), fastName(L"Fast");
    ASSERT_EQ(c->CreateAnimation(slowName.b, slow.put()), S_OK);
    ASSERT_EQ(c->CreateAnimation(fastName.b, fast.put()), S_OK);
    // The first animation sets the rate for the file: 0.4 s and 0.667 s make 1.067 s, which at 25
    // frames a second is 26.67 and is written as 27 frames.
    slow->put_FPS(25.0f);
    slow->put_NumFrames(10);
    fast->put_FPS(30.0f);
    fast->put_NumFrames(20);
    const std::vector<std::string> before = Dump(character.Top(), true);

    const std::string bioVision = bvh::BvhText(c, 0), poser = bvh::BvhText(c, 1);
    // Writing must leave the character as it was, in both variants.
    EXPECT_EQ(Dump(character.Top(), true), before);
    for (const char* part :
         {"HIERARCHY\r\nROOT Root\r\n{\r\n\tOFFSET 0 0 0\r\n\tCHANNELS 6 Xposition Yposition Zposition Zrotation "
          "Xrotation Yrotation\r\n\tJOINT L_Arm_1\r\n\t{\r\n\t\tOFFSET 0 2 0\r\n\t\tCHANNELS 3 Zrotation Xrotation "
          "Yrotation\r\n\t\tEnd Site\r\n\t\t{\r\n\t\t\tOFFSET 0 0 0\r\n\t\t}\r\n\t}\r\n\tJOINT L_Arm_1_2\r\n",
          // 10 frames at 25 and 20 frames at 30 last 0.4 s and about 0.67 s at 25 frames a second.
          "MOTION\r\nFrames: 27\r\nFrame Time: 0.040000\r\n0 0 0 0 0 0 0 0 0 0 0 0 \r\n"})
        EXPECT_NE(bioVision.find(part), std::string::npos) << part << "\n in \n" << bioVision;
    EXPECT_NE(poser.find("\t\tCHANNELS 9 Xposition Yposition Zposition Zrotation Xrotation Yrotation Xscale Yscale "
                         "Zscale\r\n"),
              std::string::npos);
    // Nine values for each of the three bones. Scale columns are 1 at rest, where position and
    // rotation are 0.
    EXPECT_NE(poser.find("\r\n0 0 0 0 0 0 1 1 1 0 0 0 0 0 0 1 1 1 0 0 0 0 0 0 1 1 1 \r\n"), std::string::npos);

    OwnedCharacter none;
    // A rate of 30 gives 1 / 30, written with six decimals as 0.033333.
    EXPECT_NE(bvh::BvhText(none.Get(), 0).find("MOTION\r\nFrames: 0\r\nFrame Time: 0.033333\r\n"), std::string::npos)
        << "no animation: 30 frames a second";
}

// Exports a real motion and imports it again, for each exporter, comparing rotation matrices and
// not the angles in the text.
TEST_F(BvhPlugin, A01_01WrittenInEitherFlavourComesBackWithTheSameAngles)
{
    OwnedCharacter source;
    ASSERT_EQ(Import(ReferenceSamplePath("BVH/01_01.bvh"), source.Get()), 0);
    const ComPtr<IAnimation> original = OnlyAnimation(source.Get(), L"01_01");
    for (const wchar_t* exporter : {L"Export_bvh", L"Export_poser_bvh"}) {
        const std::string path = folder_.Path("again.bvh");
        ASSERT_EQ(plugin_.Export(exporter, path, source.Get()), 0) << WideToAnsi(exporter);
        OwnedCharacter copy;
        // Both flavours go through the default importer, which takes the channels from the names
        // in the file and needs no hint about the variant.
        ASSERT_EQ(Import(path, copy.Get()), 0) << WideToAnsi(exporter);
        EXPECT_EQ(BoneTotal(copy.Get()), 31);
        // The copy's animation is named after the written file, not after the source's animation.
        const ComPtr<IAnimation> again = OnlyAnimation(copy.Get(), L"again");
        ASSERT_TRUE(again);
        LONG frames = 0;
        again->get_NumFrames(&frames);
        EXPECT_EQ(frames, 2752);
        // About 1e-3 degrees, as a matrix element.
        const float tolerance = 2e-5f;
        // Bones from different branches of the body, at the first frame, one in between and the
        // last.
        for (const wchar_t* name : {L"Hips", L"LeftArm", L"RightFoot", L"Head", L"RThumb"})
            for (const LONG frame : {1L, 700L, 2752L}) {
                const std::vector<float> a = KeyAt(Bone(source.Get(), name).Get(), original.Get(), 0, frame);
                const std::vector<float> b = KeyAt(Bone(copy.Get(), name).Get(), again.Get(), 0, frame);
                ASSERT_EQ(a.size(), 16u) << WideToAnsi(name);
                ASSERT_EQ(b.size(), 16u) << WideToAnsi(name);
                for (int i = 0; i < 16; ++i)
                    EXPECT_NEAR(a[std::size_t(i)], b[std::size_t(i)], tolerance)
                        << WideToAnsi(exporter) << " " << WideToAnsi(name) << " frame " << frame << " element " << i;
            }
        // The root's positions are compared for equality, without the tolerance the rotations
        // need, since they go through no conversion of angles.
        EXPECT_EQ(KeyAt(Bone(source.Get(), L"Hips").Get(), original.Get(), 1, 9),
                  KeyAt(Bone(copy.Get(), L"Hips").Get(), again.Get(), 1, 9));
    }
}

// A reader's counts of a sample against our reading: "channels" (assimp's
// channels, one per ROOT and JOINT; its 34 bones count the End Sites) or
// "joints" (three's bones less the End Sites) against our bones, and the
// keys of a channel or track against our frames.
void HoldAgainstReference(const char* sample, const wchar_t* animation, const char* bones, const char* frames)
{
    const std::string path = ReferenceFilePath();
    if (path.empty())
        GTEST_SKIP() << "run by the reference check";
    std::map<std::string, long long> counts = ReadReferenceCounts(path);
    // Asked for first, because operator[] on a map would add a missing name with a count of 0 and
    // blur the cause of the failure.
    ASSERT_TRUE(counts.count(bones) && counts.count(frames)) << path;
    // These tests run without the BvhPlugin fixture and so have to load and register the plug-in
    // themselves.
    CFormatPluginHarness plugin(L"FmtBvh.dll");
    ASSERT_EQ(plugin.Register(TRUE), 0);
    OwnedCharacter character;
    ASSERT_EQ(plugin.Import(L"Import_bvh", ReferenceSamplePath(sample), character.Get()), 0);
    EXPECT_EQ(BoneTotal(character.Get()), counts[bones]) << sample;
    LONG numFrames = 0;
    OnlyAnimation(character.Get(), animation)->get_NumFrames(&numFrames);
    EXPECT_EQ(numFrames, counts[frames]) << sample;
}

TEST(BvhReference, Reads01_01LikeAssimp)
{
    // Here assimp's channel count stands for the bones, since its own bone count includes the End
    // Sites.
    HoldAgainstReference("BVH/01_01.bvh", L"01_01", "channels", "keys");
}
TEST(BvhReference, Reads01_01LikeThree)
{
    // The same sample against a second, independent reader, whose joints are already counted
    // without End Sites.
    HoldAgainstReference("BVH/01_01.bvh", L"01_01", "joints", "frames");
}
TEST(BvhReference, ReadsBoxingToesLikeThree)
{
    // A sample with another skeleton and rate, 21 bones at 100 frames a second.
    HoldAgainstReference("BVH/Boxing_Toes.bvh", L"Boxing_Toes", "joints", "frames");
}

// Our BioVision export of 01_01, for assimp and three to read back.
TEST(BvhReference, Writes01_01Again)
{
    // In this test the reference path is where the export goes, not a file of counts to read.
    const std::string path = ReferenceFilePath();
    if (path.empty())
        GTEST_SKIP() << "run by the reference check";
    CFormatPluginHarness plugin(L"FmtBvh.dll");
    ASSERT_EQ(plugin.Register(TRUE), 0);
    OwnedCharacter character;
    // The character comes from our own import, so what the other readers find depends on reader
    // and writer together.
    ASSERT_EQ(plugin.Import(L"Import_bvh", ReferenceSamplePath("BVH/01_01.bvh"), character.Get()), 0);
    ASSERT_EQ(plugin.Export(L"Export_bvh", path, character.Get()), 0);
}

} // namespace
