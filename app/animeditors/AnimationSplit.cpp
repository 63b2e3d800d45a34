/*
 * Reads a typed list of frame ranges, cuts an animation into new ones along them, and joins
 * several animations into one. Splitting and joining share the same path: PartsOf finds the
 * character's bones and mesh keys once, and CopyKeys then moves a span of frames to a new place
 * through CopyMeshKeys and CopyBoneKeys. New animations count their frames from 1. Each edit runs
 * inside one CUndoGroup, opened before the first animation is created and ended after the last key
 * is copied. AppendFrameInfo steps through the parts just as AppendAnimations does, so its numbers
 * match the joined frames.
 */
#include "AnimationSplit.h"

#include "ByteCursor.h"
#include "KeyframeRecords.h"
#include "MeshAnimation.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "com/BestEffort.h"
#include "undo/UndoGroup.h"

#include <algorithm>
#include <cstdio>

namespace kinovane::animeditors {

namespace {

// The longest name, counted in bytes where a split list is read and in wide characters where
// animations are joined.
constexpr size_t kNameLimit = 63;
// Frames per second for split animations when the source does not give its own.
constexpr float kDefaultSpeed = 20.0f;

bool IsLineEnd(std::uint8_t c) noexcept
{
    return c == '\r' || c == '\n';
}
bool IsQuote(std::uint8_t c) noexcept
{
    return c == '\'' || c == '"';
}
bool IsDigit(std::uint8_t c) noexcept
{
    return c >= '0' && c <= '9';
}
// ASCII letters and digits only. Bytes from 0x80 up do not match, so an unquoted name ends at an
// accented letter as it does at a space.
bool IsWord(std::uint8_t c) noexcept
{
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// One line of the list, walked byte by byte through the checked cursor.
class CLineReader {
public:
    // Keeps a cursor into the line's bytes without copying them, so the text must outlive the
    // reader.
    explicit CLineReader(std::string_view line) noexcept : cursor_(line.data(), line.size()) {}

    bool AtEnd() const noexcept { return cursor_.Remaining() == 0; }
    // 0 at the end belongs to none of the classes above, but a negated test such as "not a quote"
    // would accept it; the loops therefore ask AtEnd first.
    std::uint8_t Peek() const noexcept { return AtEnd() ? 0 : *cursor_.Here(); }
    template <class Test>
    std::string TakeWhile(Test test)
    {
        std::string taken;
        while (!AtEnd() && test(Peek()))
            taken += char(cursor_.U8());
        return taken;
    }
    template <class Test>
    void SkipWhile(Test test) noexcept
    {
        while (!AtEnd() && test(Peek()))
            cursor_.U8();
    }
    // The run of digits here; 0 without any. Larger numbers stop growing:
    // the caller clamps to the animation's frames anyway.
    LONG Number() noexcept
    {
        LONG value = 0;
        while (!AtEnd() && IsDigit(Peek())) {
            const LONG digit = cursor_.U8() - '0';
            // Tests before multiplying, so the product cannot overflow. At 214748364 a 7 still
            // fits and gives 2147483647, while an 8 sets the value to that maximum. Further digits
            // are still consumed, so the cursor ends up behind the whole number.
            value = value > (0x7fffffff - digit) / 10 ? 0x7fffffff : value * 10 + digit;
        }
        return value;
    }
    std::string Rest()
    {
        return TakeWhile([](std::uint8_t) { return true; });
    }

private:
    CByteCursor cursor_;
};

std::wstring NameOf(const std::string& bytes)
{
    // Cut before the conversion, so the limit counts bytes of the list; a shorter name passes
    // whole.
    return AnsiToWide(std::string_view(bytes).substr(0, kNameLimit));
}

LONG Clamp(LONG frame, LONG numFrames) noexcept
{
    // A frame past the end becomes the last one: 40 in an animation of 30 frames gives 30.
    if (frame < 0 || numFrames < 0)
        return 0;
    return std::min(frame, numFrames);
}

// The line that starts at `at`, counted from 1 as an editor counts them:
// CR LF, LF and a lone CR each end a line.
// Counts on from the line `line` that starts at `from`.
size_t LineNumberAt(std::string_view text, size_t from, size_t line, size_t at) noexcept
{
    // The CR of a CR LF pair is skipped and its LF counted, so the pair adds one: in "A 1
    // 2\r\n\r\nB 3 4" the B line is number 3. Starting from the previous line instead of the top
    // keeps a long list from being scanned again for each line.
    for (size_t i = from; i < at; ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++line;
    return line;
}

// Names the refused line by its number and its first characters.
std::wstring LineError(size_t number, std::string_view line, const wchar_t* what)
{
    // Twenty bytes are enough to recognise the line; the dots are added only when something was
    // cut.
    std::wstring start = AnsiToWide(line.substr(0, 20));
    if (line.size() > 20)
        start += L"...";
    return L"Line " + std::to_wstring(number) + L" (\"" + start + L"\") " + what;
}

// The bones of the character by ID, and the mesh-key lists of its default mesh.
struct CharacterParts {
    ComPtr<ISkeleton> skeleton;
    ComPtr<IMeshAnimation> meshAnimation;
    // Gathered once per edit, so the copying visits just the bones that exist and not each of the
    // 256 possible IDs for every range.
    std::vector<BYTE> boneIDs;
};

CharacterParts PartsOf(ICharacter* character)
{
    CharacterParts parts;
    ComPtr<IMesh> mesh;
    // Without a default mesh, or one with mesh animation, the pointer stays null; MeshKeysOf then
    // gives no list and CopyMeshKeys returns at once, while bone keys are still copied.
    if (SUCCEEDED(character->GetDefaultMesh(mesh.put())) && mesh)
        BestEffort(mesh.As(&parts.meshAnimation));
    if (FAILED(character->GetSkeleton(parts.skeleton.put())) || !parts.skeleton)
        return parts;
    // An int counter, since a BYTE would wrap from 255 to 0 and the loop would not end.
    for (int id = 0; id < 256; ++id) {
        ComPtr<IBone> bone;
        if (SUCCEEDED(parts.skeleton->GetBoneByID(BYTE(id), bone.put())) && bone)
            parts.boneIDs.push_back(BYTE(id));
    }
    return parts;
}

ComPtr<IMeshKeyList> MeshKeysOf(IMeshAnimation* meshAnimation, IAnimation* animation)
{
    ComPtr<IMeshKeyList> list;
    if (!meshAnimation || FAILED(meshAnimation->GetMeshKeyList(animation, list.put())))
        return nullptr;
    return list;
}

// Source frames first .. last land at target frames from `at` on; with
// `forceEnds` the target also gets the source's pose at `first` and `last`
// as keys at its own ends. Values are copied: no key object is shared.
void CopyMeshKeys(IMeshKeyList* source, IMeshKeyList* target, LONG first, LONG last, LONG at, bool forceEnds)
{
    LONG count = 0;
    if (!source || !target || FAILED(source->GetNumVertices(&count)) || count < 0)
        return;
    // At least one element, so data() is a real pointer even for a mesh without vertices.
    std::vector<tagVertex3d> vertices(size_t(std::max<LONG>(count, 1)));
    // Writes whatever `vertices` holds at that moment, so each call must follow a successful read
    // into it.
    auto put = [&](LONG frame) {
        ComPtr<IMeshKey> key;
        BestEffort(target->CreateFrame(frame, vertices.data(), count, key.put()));
    };
    // Only frames that hold a key are copied, keeping their distance from `first`: with first 11
    // and at 1, source frame 12 lands on 2.
    for (LONG frame = first; frame <= last; ++frame)
        if (source->FrameExists(frame) == S_OK && SUCCEEDED(source->GetVertexRange(frame, vertices.data(), 0, count)))
            put(at + frame - first);
    if (!forceEnds)
        return;
    // The pose is computed between the neighbouring keys, so an end that falls between two keys
    // still gets one. This comes after the loop, so the end frames are written last.
    if (SUCCEEDED(source->GetInterpolatedVertexRangeByFrame(first, vertices.data(), 0, count)))
        put(at);
    if (SUCCEEDED(source->GetInterpolatedVertexRangeByFrame(last, vertices.data(), 0, count)))
        put(at + last - first);
}

void CopyBoneKeys(IKeyFrameList* source, IKeyFrameList* target, LONG first, LONG last, LONG at, bool forceEnds)
{
    LONG count = 0;
    if (FAILED(source->GetNumValues(&count)) || count <= 0)
        return;
    // Held to the size of the buffer below; the reads and writes use this reduced count.
    count = std::min<LONG>(count, 16);
    float values[16] = {};
    // The same shift of frames as in CopyMeshKeys, so bone and mesh keys stay in step.
    for (LONG frame = first; frame <= last; ++frame)
        if (source->FrameExists(frame) == S_OK && SUCCEEDED(source->GetValues(frame, values, count)))
            BestEffort(target->SetValues(at + frame - first, values, count));
    if (!forceEnds)
        return;
    if (SUCCEEDED(source->GetInterpolatedValuesByFrame(first, values, count)))
        BestEffort(target->SetValues(at, values, count));
    if (SUCCEEDED(source->GetInterpolatedValuesByFrame(last, values, count)))
        BestEffort(target->SetValues(at + last - first, values, count));
}

// Every key of the source's frames first .. last, from frame `at` of the target.
void CopyKeys(const CharacterParts& parts, IAnimation* source, IAnimation* target, LONG first, LONG last, LONG at,
              bool forceEnds)
{
    CopyMeshKeys(MeshKeysOf(parts.meshAnimation.Get(), source).Get(),
                 MeshKeysOf(parts.meshAnimation.Get(), target).Get(), first, last, at, forceEnds);
    // Each bone has a list for each kind. The loop counts from kRotationKeys to kScalingKeys
    // inclusive, so the kinds must stay consecutive numbers.
    for (BYTE id : parts.boneIDs)
        for (SHORT kind = kRotationKeys; kind <= kScalingKeys; ++kind) {
            ComPtr<IKeyFrameList> from = BoneKeyList(parts.skeleton.Get(), source, id, kind);
            // The target's list is asked for only if the source has one; a kind missing on either
            // side is passed over.
            ComPtr<IKeyFrameList> to = from ? BoneKeyList(parts.skeleton.Get(), target, id, kind) : nullptr;
            if (to)
                CopyBoneKeys(from.Get(), to.Get(), first, last, at, forceEnds);
        }
}

ComPtr<IAnimation> NewAnimation(ICharacter* character, const std::wstring& name)
{
    // Takes the length from the string instead of looking for a terminator; a failed allocation
    // gives null, and no animation is created.
    CBstr text(SysAllocStringLen(name.data(), UINT(name.size())));
    ComPtr<IAnimation> animation;
    if (!text.Get() || FAILED(character->CreateAnimation(text.Get(), animation.put())))
        return nullptr;
    return animation;
}

LONG FramesOf(IAnimation* animation) noexcept
{
    LONG frames = 0;
    // Null, a failed call and a negative count all give 0, so the running sums of the join never
    // go backwards.
    return animation && SUCCEEDED(animation->get_NumFrames(&frames)) ? std::max<LONG>(frames, 0) : 0;
}

} // namespace

bool ParseSplitRanges(std::string_view text, int syntax, LONG numFrames, std::vector<SplitRange>& out,
                      std::wstring& error)
{
    out.clear();
    error.clear();
    // Collected here and moved to `out` at the very end, so a refused line leaves `out` empty
    // instead of half filled.
    std::vector<SplitRange> ranges;
    size_t at = 0, lineStart = 0, lineNumber = 1;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size() && !IsLineEnd(std::uint8_t(text[end])))
            ++end;
        const std::string_view line = text.substr(at, end - at);
        // Counted while `at` still points at the start of this line, before the loop below moves
        // it to the next.
        lineNumber = LineNumberAt(text, lineStart, lineNumber, at);
        lineStart = at;
        // CR LF, LF and empty lines alike: all line ends after a line are passed over.
        for (at = end; at < text.size() && IsLineEnd(std::uint8_t(text[at]));)
            ++at;
        // Can happen only when the text begins with line ends, since later ones are passed over
        // together with the line before them.
        if (line.empty())
            continue;
        if (line.size() > kSplitLineLimit) {
            error = LineError(lineNumber, line, L"is longer than 255 characters.");
            return false;
        }
        CLineReader reader(line);
        SplitRange range;
        if (syntax == kSplitNameFirst) {
            if (IsQuote(reader.Peek())) {
                // Either quote mark opens the name and the first one of either kind closes it, so
                // a quoted name may hold spaces but no quote.
                reader.SkipWhile(IsQuote);
                range.name = NameOf(reader.TakeWhile([](std::uint8_t c) { return !IsQuote(c); }));
                reader.SkipWhile(IsQuote);
            } else {
                // An unquoted name is a single word: "Step2 1-10" gives "Step2", while "Long Jump
                // 1-10" gives "Long", and the search for digits skips the rest.
                range.name = NameOf(reader.TakeWhile(IsWord));
                reader.SkipWhile([](std::uint8_t c) { return !IsWord(c); });
            }
        }
        // Whatever is not a digit separates the numbers, so "1-10" and "1 10" read alike and a
        // minus is never a sign. A number that is absent reads as 0.
        reader.SkipWhile([](std::uint8_t c) { return !IsDigit(c); });
        range.first = Clamp(reader.Number(), numFrames);
        reader.SkipWhile([](std::uint8_t c) { return !IsDigit(c); });
        range.last = Clamp(reader.Number(), numFrames);
        if (syntax != kSplitNameFirst) {
            // Skips to the first letter or digit and takes the remainder of the line, so "21-30
            // Long Jump" keeps its space without quotes.
            reader.SkipWhile([](std::uint8_t c) { return !IsWord(c); });
            range.name = NameOf(reader.Rest());
        }
        // Equal frames pass: 12-12 is a range of one frame, while 12-11 is refused.
        if (range.last < range.first) {
            error = LineError(lineNumber, line, L"ends before its first frame.");
            return false;
        }
        ranges.push_back(std::move(range));
    }
    out = std::move(ranges);
    return true;
}

std::vector<ComPtr<IAnimation>> SplitAnimation(ICharacter* character, IAnimation* source,
                                               const std::vector<SplitRange>& ranges, bool forceEnds)
{
    std::vector<ComPtr<IAnimation>> made;
    ComPtr<IUserObject> object;
    if (!character || !source || FAILED(character->QueryInterface(IID_PPV_ARGS(object.put()))))
        return made;
    float speed = kDefaultSpeed;
    // Set again because the failed call may have written to the variable.
    if (FAILED(source->get_FPS(&speed)))
        speed = kDefaultSpeed;
    const CharacterParts parts = PartsOf(character);
    CUndoGroup group(object.Get(), L"Split Animation");
    for (const SplitRange& range : ranges) {
        ComPtr<IAnimation> animation = NewAnimation(character, range.name);
        // A range whose animation cannot be created is left out and the others go on, so the
        // result may be shorter than `ranges`.
        if (!animation)
            continue;
        // Both ends count: 11-20 makes 20 - 11 + 1 = 10 frames.
        BestEffort(animation->put_NumFrames(range.last - range.first + 1));
        BestEffort(animation->put_FPS(speed));
        CopyKeys(parts, source, animation.Get(), range.first, range.last, 1, forceEnds);
        made.push_back(animation);
    }
    group.End(TRUE);
    return made;
}

std::string AppendFrameInfo(const std::vector<IAnimation*>& parts)
{
    std::string info;
    // The first frame of the next part. Parts of 10 and 20 frames give ;1;10; and ;11;30;, the end
    // being start + frames - 1.
    LONG start = 1;
    for (IAnimation* part : parts) {
        const LONG frames = FramesOf(part);
        CBstr name;
        std::string ansi;
        if (part && SUCCEEDED(part->get_Name(name.put())))
            ansi = WideToAnsi(TextOf(name.Get()).substr(0, kNameLimit));
        char numbers[48];
        std::snprintf(numbers, sizeof numbers, ";%ld;%ld;\r\n", long(start), long(start + frames - 1));
        info += ansi + numbers;
        start += frames;
    }
    return info;
}

ComPtr<IAnimation> AppendAnimations(ICharacter* character, const std::vector<IAnimation*>& parts,
                                    const std::wstring& name, bool forceEnds)
{
    ComPtr<IUserObject> object;
    if (!character || FAILED(character->QueryInterface(IID_PPV_ARGS(object.put()))))
        return nullptr;
    // Summed up front, so the new animation has its full length before the first key is written.
    LONG total = 0;
    for (IAnimation* part : parts)
        total += FramesOf(part);
    const CharacterParts characterParts = PartsOf(character);
    CUndoGroup group(object.Get(), L"Append Animations");
    ComPtr<IAnimation> joined = NewAnimation(character, name.substr(0, kNameLimit));
    if (!joined)
        return nullptr;
    BestEffort(joined->put_NumFrames(total));
    LONG start = 1;
    for (IAnimation* part : parts) {
        const LONG frames = FramesOf(part);
        // Every part takes its frames whether or not it holds keys, so keys
        // land where the frame info says.
        if (frames > 0)
            CopyKeys(characterParts, part, joined.Get(), 1, frames, start, forceEnds);
        start += frames;
    }
    group.End(TRUE);
    return joined;
}

} // namespace kinovane::animeditors
