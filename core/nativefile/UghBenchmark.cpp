// Measures saving and loading ".ugh" files of characters of growing size (a
// skinned mesh, a chain of bones and animations keyed on every bone at every
// frame) beside a plain serializer of the same records in the same run: it
// writes the bones, animations, key tracks and mesh records from plain
// structures into one buffer and the file, and reads a view of the file back
// into plain structures, checking every count and position against the bytes and
// turning rotation keys from their stored angles into matrices and back as
// the character does. Both write and read whole files; each figure is the
// fastest of three runs. Goals: load within 3x and save within 2x of the
// plain serializer, and the cost per byte from 1 MB to 50 MB within 1.5x.
// Not run by the tests.
#include "FileView.h"
#include "KeyFrameListInterface.h"
#include "TextConversion.h"
#include "UghFile.h"
#include "character/Character.h"
#include "com/ComPtr.h"
#include "math/Math3d.h"
#include "mesh/MeshRecords.h"
#include "tree/ProgramServices.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kinovane;

namespace {

using Clock = std::chrono::steady_clock;

// One row of the benchmark. Build relies on two limits: vertex indices are stored as USHORT, so
// vertices must not exceed 65,536, and at least one bone is needed because vertices pick their
// bones modulo the bone count. PlainRead refuses more than 256 bones.
struct Size {
    const char* label;
    LONG vertices;
    LONG bones;
    LONG animations;
    LONG frames;
};

// Owns one character tree for the length of a scope: the constructor creates and starts the root,
// then asks it for the ICharacter interface that Get lends out. The pointer from Get is not to be
// used after this object is gone.
class Character {
public:
    Character()
    {
        auto* record = new CCharacter();
        root_.Attach(static_cast<IUserClassRoot*>(record));
        record->InitRoot(nullptr, L"Character");
        root_->Startup();
        root_.As(&character_);
    }
    ~Character()
    {
        // The interface is let go before Shutdown, while root_ still holds the object; root_
        // itself is released only after this body, so Shutdown runs on a live object.
        character_ = nullptr;
        root_->Shutdown();
    }
    ICharacter* Get() const { return character_.Get(); }

private:
    ComPtr<IUserClassRoot> root_;
    ComPtr<ICharacter> character_;
};

// The caller owns the result and must pass it to SysFreeString.
BSTR Text(const std::wstring& text)
{
    return SysAllocString(text.c_str());
}

// ---- The plain structures and their serializer ----

struct PlainTrack {
    int32_t numFrames = 0;
    // Must be set before PlainReadTrack runs, which uses it to choose between rebuilding a matrix
    // and taking the three floats as they are.
    int values = 3; // per key: 16 for rotation matrices
    // One entry per key, parallel to params; key k's floats start at keyValues[k * values]. Frames
    // count from 1 and rise strictly, or the reader refuses the track.
    std::vector<int32_t> frames;
    std::vector<float> keyValues;
    std::vector<tagKeyParams> params;
};

struct PlainBone {
    std::string name;
    BYTE id = 0;
    // Index into PlainCharacter::bones, not a bone ID; -1 means the bone hangs directly on the
    // skeleton.
    int parent = -1;
    tagMatrix local{};
};

struct PlainAnimation {
    std::string name;
    float fps = 20;
    int32_t frames = 0;
    // The order matters: the file does not store a track's kind, so PlainRead takes indices 0, 3,
    // 6 and so on as rotations and the others as three-float tracks.
    std::vector<PlainTrack> tracks; // rotation, scaling, translation of every bone
};

struct PlainCharacter {
    std::vector<PlainBone> bones;
    std::vector<PlainAnimation> animations;
    std::vector<tagVornVertex> vertices;
    std::vector<tagVornTriangle> faces;
};

// Each object goes as its record header: class, ID, flags, counted name.
constexpr DWORD kPlainMagic = 0x30686775;

// Builds the whole file in memory. Nothing is aligned or tagged, so PlainReader must ask for the
// same types in the same order.
class PlainWriter {
public:
    // The argument's type decides how many bytes go out, which is why counts are cast to DWORD or
    // int32_t at the calls. Arrays bind by reference, so a float[3] is written as 12 bytes.
    template <typename T>
    void Put(const T& value)
    {
        Append(&value, sizeof value);
    }
    void Append(const void* data, size_t size)
    {
        // The offset is taken before the resize, and the destination pointer after it, because
        // growing the vector may move its storage.
        const size_t at = bytes.size();
        bytes.resize(at + size);
        std::memcpy(bytes.data() + at, data, size);
    }
    void Record(DWORD classID, DWORD id, const std::string& name)
    {
        // Four DWORDs, then the name without a terminator: "Bone12" takes 16 + 6 = 22 bytes.
        // PlainReader::Record accepts names of up to 63 characters.
        Put(classID), Put(id), Put(DWORD(0)), Put(DWORD(name.size()));
        Append(name.data(), name.size());
    }
    std::vector<char> bytes;
};

// Writes a track as an empty-named record, the frame count, first and last key frame, floats per
// key, the keys, and then all key parameters in one block. The number of keys is not stored; the
// reader finds it by following the links between keys.
void PlainWriteTrack(PlainWriter& out, const PlainTrack& track)
{
    const size_t count = track.frames.size();
    out.Record(58, 0, "");
    // A track without keys writes -1 for both, and a first frame of -1 keeps the reader's loop
    // from starting.
    out.Put(track.numFrames), out.Put(count ? track.frames.front() : -1), out.Put(count ? track.frames.back() : -1);
    // Three for rotations too, since their matrices are reduced to angles before they are written.
    out.Put(int32_t(3));
    for (size_t k = 0; k < count; ++k) {
        const float* v = track.keyValues.data() + k * size_t(track.values);
        float xyz[3] = {v[0], v[1], v[2]};
        if (track.values == 16) {
            CMat4 m;
            std::memcpy(m.m, v, sizeof m.m);
            // This conversion is part of the timed save, so the plain figure carries the same kind
            // of work as the character's own rotation keys.
            const CVec3 angles = m.GetEulerAngles(0);
            xyz[0] = angles.x, xyz[1] = angles.y, xyz[2] = angles.z;
        }
        // Each key names its successor and the last one names -1: frames 1, 2, 3 go out as (1, 2),
        // (2, 3), (3, -1).
        out.Put(track.frames[k]), out.Put(k + 1 < count ? track.frames[k + 1] : -1);
        out.Put(xyz);
    }
    out.Append(track.params.data(), count * sizeof(tagKeyParams));
}

// The order of fields here is the format; a change must be mirrored in PlainRead. The buffer is
// cleared first, so a writer can be used again.
void PlainWrite(const PlainCharacter& c, PlainWriter& out)
{
    out.bytes.clear();
    out.Put(kPlainMagic);
    out.Put(DWORD(c.bones.size())), out.Put(DWORD(c.animations.size()));
    for (const PlainBone& bone : c.bones) {
        out.Record(43, bone.id, bone.name);
        out.Put(bone.id), out.Put(bone.parent), out.Put(bone.local);
    }
    for (const PlainAnimation& animation : c.animations) {
        out.Record(41, 0, animation.name);
        out.Put(animation.fps), out.Put(animation.frames), out.Put(DWORD(animation.tracks.size()));
        for (const PlainTrack& track : animation.tracks)
            PlainWriteTrack(out, track);
    }
    out.Put(DWORD(c.faces.size())), out.Put(DWORD(c.vertices.size()));
    out.Append(c.faces.data(), c.faces.size() * sizeof(tagVornTriangle));
    out.Append(c.vertices.data(), c.vertices.size() * sizeof(tagVornVertex));
}

// Copies values out of a buffer it does not own. at_ never passes size_, so the subtraction size_
// - at_ cannot wrap below zero.
class PlainReader {
public:
    PlainReader(const char* data, size_t size) : data_(data), size_(size) {}
    template <typename T>
    bool Get(T& value)
    {
        return Bytes(&value, sizeof value);
    }
    bool Bytes(void* out, size_t size)
    {
        // Compared with what is left rather than as at_ + size, which could overflow for a huge
        // size. A refused read leaves the position unchanged.
        if (size > size_ - at_)
            return false;
        std::memcpy(out, data_ + at_, size);
        at_ += size;
        return true;
    }
    bool Record(std::string& name)
    {
        DWORD header[4];
        // The name length is checked against both the limit and the bytes left before the name is
        // touched. The class, ID and flags are passed over; only the name is handed back.
        if (!Get(header) || header[3] > 63 || header[3] > size_ - at_)
            return false;
        name.assign(data_ + at_, header[3]);
        at_ += header[3];
        return true;
    }
    size_t Remaining() const { return size_ - at_; }

private:
    const char* data_;
    size_t size_;
    size_t at_ = 0;
};

// Appends to the track, so frames and keyValues must be empty on entry. On failure the track may
// be left half filled.
bool PlainReadTrack(PlainReader& in, PlainTrack& track)
{
    std::string name;
    int32_t first = 0, last = 0, perKey = 0;
    if (!in.Record(name) || !in.Get(track.numFrames) || !in.Get(first) || !in.Get(last) || !in.Get(perKey) ||
        perKey != 3 || track.numFrames < 0 || track.numFrames > (1 << 20))
        return false;
    // Follows the links from the first frame until a key names -1. Each next frame must be greater
    // than the current one and within numFrames, so the loop ends after at most numFrames keys; a
    // key at frame 5 that names 3 is refused.
    for (int32_t expected = first; expected != -1;) {
        int32_t frame = 0, next = 0;
        float xyz[3];
        if (!in.Get(frame) || !in.Get(next) || !in.Get(xyz) || frame != expected || frame < 1 ||
            frame > track.numFrames || (next != -1 && (next <= frame || next > track.numFrames)))
            return false;
        track.frames.push_back(frame);
        if (track.values == 16) {
            CMat4 m;
            // Turns the stored angles back into the matrix form that the track holds in memory,
            // the reverse of the step in PlainWriteTrack.
            m.RotationXYZ(xyz[0], xyz[1], xyz[2]);
            track.keyValues.insert(track.keyValues.end(), m.m, m.m + 16);
        } else {
            track.keyValues.insert(track.keyValues.end(), xyz, xyz + 3);
        }
        expected = next;
    }
    // The block of parameters follows the last key, and its length is known only now, from the
    // keys just read.
    track.params.resize(track.frames.size());
    return in.Bytes(track.params.data(), track.params.size() * sizeof(tagKeyParams));
}

// Expects an empty PlainCharacter and may leave it partly filled when it answers false.
bool PlainRead(const char* data, size_t size, PlainCharacter& c)
{
    PlainReader in(data, size);
    DWORD magic = 0, bones = 0, animations = 0;
    // The animation count is bounded by the bytes left before anything is resized: each animation
    // takes more than one byte, so a larger count cannot be genuine and would only cause a huge
    // allocation. Track counts are checked the same way.
    if (!in.Get(magic) || magic != kPlainMagic || !in.Get(bones) || !in.Get(animations) || bones > 256 ||
        animations > in.Remaining())
        return false;
    c.bones.resize(bones);
    for (PlainBone& bone : c.bones)
        if (!in.Record(bone.name) || !in.Get(bone.id) || !in.Get(bone.parent) || !in.Get(bone.local))
            return false;
    c.animations.resize(animations);
    for (PlainAnimation& animation : c.animations) {
        DWORD tracks = 0;
        if (!in.Record(animation.name) || !in.Get(animation.fps) || !in.Get(animation.frames) || !in.Get(tracks) ||
            tracks > in.Remaining())
            return false;
        animation.tracks.resize(tracks);
        for (size_t t = 0; t < tracks; ++t) {
            animation.tracks[t].values = t % 3 == 0 ? 16 : 3;
            if (!PlainReadTrack(in, animation.tracks[t]))
                return false;
        }
    }
    DWORD faces = 0, vertices = 0;
    // Dividing the bytes left avoids the overflow that multiplying a count by its record size
    // could bring. Each count is checked alone here; whether both arrays fit together is settled
    // by the Bytes calls below.
    if (!in.Get(faces) || !in.Get(vertices) || faces > in.Remaining() / sizeof(tagVornTriangle) ||
        vertices > in.Remaining() / sizeof(tagVornVertex))
        return false;
    c.faces.resize(faces);
    c.vertices.resize(vertices);
    return in.Bytes(c.faces.data(), faces * sizeof(tagVornTriangle)) &&
           in.Bytes(c.vertices.data(), vertices * sizeof(tagVornVertex));
}

// Serializing happens inside the call, so the timed figure covers building the buffer as well as
// writing it.
bool PlainSave(const PlainCharacter& c, const std::string& path)
{
    PlainWriter out;
    PlainWrite(c, out);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A short write counts as a failure. So does a buffer of 4 GB or more, whose size the DWORD
    // cast would cut down so that it no longer equals the bytes written.
    const bool ok =
        WriteFile(file, out.bytes.data(), DWORD(out.bytes.size()), &written, nullptr) && written == out.bytes.size();
    CloseHandle(file);
    return ok;
}

bool PlainLoad(const std::string& path, PlainCharacter& c)
{
    // The view has to live until PlainRead returns, since the reader works directly on its bytes.
    // Everything is copied into c, which therefore outlives the view.
    CFileView view;
    return SUCCEEDED(view.Open(AnsiToWide(path.c_str()).c_str())) &&
           PlainRead(reinterpret_cast<const char*>(view.Data()), view.Size(), c);
}

// ---- The character ----

// Fills the character and its plain twin alike.
void Build(ICharacter* character, const Size& size, PlainCharacter& plain)
{
    ComPtr<ISkeleton> skeleton;
    character->GetSkeleton(skeleton.put());
    std::vector<ComPtr<IBone>> bones;
    std::vector<BYTE> ids;
    for (LONG b = 0; b < size.bones; ++b) {
        CMat4 local;
        // Every bone gets a slightly different rotation, 0.01 more per bone, and the same offset
        // of 1 in element 13.
        local.RotationXYZ(0.01f * float(b), 0.0f, 0.0f);
        local.m[13] = 1.0f;
        ComPtr<IBone> bone;
        BSTR name = Text(L"Bone" + std::to_wstring(b));
        // Short chains: every fifth bone starts again at the skeleton.
        if (b % 5 == 0)
            skeleton->CreateBone(name, 0, &local, bone.put());
        else
            bones.back()->CreateBone(name, 0, &local, bone.put());
        SysFreeString(name);
        // The ID is read back rather than assumed, because the vertices and the key lists below
        // refer to bones by it.
        BYTE id = 0;
        bone->get_ID(&id);
        ids.push_back(id);
        bones.push_back(bone);
        // The parent is an index: bone 7 gets 6, while bone 5 starts a new chain and gets -1.
        plain.bones.push_back({"Bone" + std::to_string(b), id, b % 5 == 0 ? -1 : int(b - 1), local});
    }

    ComPtr<IMesh> mesh;
    character->GetDefaultMesh(mesh.put());
    // Vertices lie in a grid with 250 to a row, so vertex 1003 sits at x = 3, y = 4.
    const LONG side = 250;
    std::vector<tagVornVertex> vertices(size_t(size.vertices));
    for (LONG i = 0; i < size.vertices; ++i) {
        tagVornVertex& v = vertices[size_t(i)];
        v.x = float(i % side), v.y = float(i / side), v.z = 0.001f * float(i);
        // Each vertex is tied to two neighbouring bones, wrapping at the end: with 10 bones,
        // vertex 9 uses the IDs of bones 9 and 0.
        v.matrixIndex[0] = ids[size_t(i) % ids.size()];
        v.matrixIndex[1] = ids[size_t(i + 1) % ids.size()];
        v.blend0 = 0.6f;
    }
    std::vector<tagVornTriangle> faces;
    // The bound makes sure the cell's far corner, i + side + 1, exists. The last vertex of a row
    // is skipped because a cell there would join two rows. 5,000 vertices make 19 x 249 cells, or
    // 9,462 triangles.
    for (LONG i = 0; i + side + 1 < size.vertices; ++i) {
        if (i % side == side - 1)
            continue;
        tagVornTriangle f;
        InitTriangleRecord(f);
        // Vertex 0 gives the triangles (0, 1, 250) and (1, 251, 250), which share the edge 1-250
        // and wind the same way. The second reuses f, so its other fields match the first.
        f.index[0] = USHORT(i), f.index[1] = USHORT(i + 1), f.index[2] = USHORT(i + side);
        faces.push_back(f);
        f.index[0] = USHORT(i + 1), f.index[1] = USHORT(i + side + 1), f.index[2] = USHORT(i + side);
        faces.push_back(f);
    }
    mesh->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0);
    plain.vertices = vertices;
    plain.faces = faces;

    for (LONG a = 0; a < size.animations; ++a) {
        ComPtr<IAnimation> animation;
        BSTR name = Text(L"Take" + std::to_wstring(a));
        character->CreateAnimation(name, animation.put());
        SysFreeString(name);
        animation->put_NumFrames(size.frames);
        PlainAnimation plainAnimation{"Take" + std::to_string(a), 20, size.frames, {}};
        for (BYTE id : ids) {
            ComPtr<IAnimKeyList> list;
            // A bone without a key list is left out of both the character and the twin, which
            // keeps the two comparable.
            if (FAILED(animation->GetAnimKeyList(id, list.put())) || !list)
                continue;
            ComPtr<IUnknown> tracks[3];
            list->GetRotationList(tracks[0].put());
            list->GetScalingList(tracks[1].put());
            list->GetTranslationList(tracks[2].put());
            // The index follows the order in which the lists were fetched: 0 is rotation with 16
            // floats per key, 1 scaling and 2 translation with three each.
            for (int t = 0; t < 3; ++t) {
                PlainTrack plainTrack;
                plainTrack.numFrames = size.frames;
                plainTrack.values = t == 0 ? 16 : 3;
                ComPtr<IKeyFrameList> track;
                if (!tracks[t] || FAILED(tracks[t].As(&track)))
                    continue;
                for (LONG frame = 1; frame <= size.frames; ++frame) {
                    plainTrack.frames.push_back(frame);
                    // The twin stores default parameters for every key, although the character's
                    // keys are created without any.
                    plainTrack.params.push_back({});
                    if (t == 0) {
                        CMat4 m;
                        m.RotationXYZ(0.01f * float(frame), 0.02f * float(id), 0.0f);
                        track->CreateFrame(frame, m.m, 16);
                        plainTrack.keyValues.insert(plainTrack.keyValues.end(), m.m, m.m + 16);
                    } else {
                        const float xyz[3] = {1.0f + 0.001f * float(frame), 1.0f, float(id)};
                        track->CreateFrame(frame, xyz, 3);
                        plainTrack.keyValues.insert(plainTrack.keyValues.end(), xyz, xyz + 3);
                    }
                }
                plainAnimation.tracks.push_back(std::move(plainTrack));
            }
        }
        plain.animations.push_back(std::move(plainAnimation));
    }
}

// Answers 0 if the file's attributes cannot be read.
size_t FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return size_t(data.nFileSizeLow) | (size_t(data.nFileSizeHigh) << 32);
}

// Seconds of the fastest of three runs; `run` answers whether it worked.
template <typename Run>
double Fastest(Run run, bool& ok)
{
    // Larger than any real run, so the first measurement always replaces it.
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        // run() stands first so that it is called even after an earlier failure; the other order
        // would skip it and time nothing. One failed run leaves ok false for good.
        ok = run() && ok;
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

} // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Loading reports problems through message boxes unless told otherwise.
    SetMessageReporter([](HWND, const wchar_t*, const wchar_t*, UINT) { return IDOK; });
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "kinovane_ugh_bench.ugh";
    const std::string plainPath = std::string(folder) + "kinovane_ugh_bench.plain";

    // Kept from smallest to largest, because the closing cost comparison uses the first and last
    // rows. Keys number bones x animations x 3 x frames: 3,000, 300,000 and 600,000.
    const Size sizes[] = {
        {"1 MB (5,000 vertices, 10 bones, 1 x 100 frames)", 5000, 10, 1, 100},
        {"26 MB (50,000 vertices, 100 bones, 10 x 100 frames)", 50000, 100, 10, 100},
        {"50 MB (50,000 vertices, 100 bones, 20 x 100 frames)", 50000, 100, 20, 100},
    };
    std::printf(".ugh save and load beside a plain serializer of the same records (fastest of 3 runs)\n");
    std::printf("%-54s %9s %9s %9s %9s %7s %7s %12s %12s\n", "character", "save ms", "plain ms", "load ms", "plain ms",
                "save x", "load x", "save ns/KB", "load ns/KB");
    double worstSave = 0, worstLoad = 0, firstSave = 0, firstLoad = 0, lastSave = 0, lastLoad = 0;
    bool allOk = true;
    for (const Size& size : sizes) {
        Character source;
        PlainCharacter plain;
        Build(source.Get(), size, plain);
        bool ok = true;
        const double save =
            Fastest([&] { return WriteUghFile(path.c_str(), source.Get(), nullptr, nullptr) == 0; }, ok);
        const double plainSave = Fastest([&] { return PlainSave(plain, plainPath); }, ok);
        // Taken after the saves, when the file is complete. Both costs per KB are based on this
        // file's size, not on the plain one's.
        const size_t bytes = FileSize(path);
        double load = 1e30;
        // Written out instead of using Fastest, because each load needs a fresh character whose
        // construction and destruction must stay off the clock.
        for (int i = 0; i < 3; ++i) {
            Character target; // made and freed outside the time
            const auto start = Clock::now();
            ok = ReadUghFile(path.c_str(), target.Get(), nullptr, nullptr) == 0 && ok;
            load = std::min(load, std::chrono::duration<double>(Clock::now() - start).count());
        }
        double plainLoad = 1e30;
        for (int i = 0; i < 3; ++i) {
            PlainCharacter loaded;
            const auto start = Clock::now();
            // The load comes first in the condition, so it runs whatever happened before.
            // Comparing the face count catches a load that succeeds with the wrong amount of data.
            ok = PlainLoad(plainPath, loaded) && loaded.faces.size() == plain.faces.size() && ok;
            plainLoad = std::min(plainLoad, std::chrono::duration<double>(Clock::now() - start).count());
        }
        allOk = allOk && ok;
        const double kb = double(bytes) / 1024.0;
        // Nanoseconds per KB: 0.05 s for a 1,024 KB file gives about 48,828.
        const double savePerKB = save * 1e9 / kb, loadPerKB = load * 1e9 / kb;
        std::printf("%-54s %9.1f %9.1f %9.1f %9.1f %7.2f %7.2f %12.0f %12.0f%s\n", size.label, save * 1e3,
                    plainSave * 1e3, load * 1e3, plainLoad * 1e3, save / plainSave, load / plainLoad, savePerKB,
                    loadPerKB, ok ? "" : "  (a save or load failed)");
        worstSave = std::max(worstSave, save / plainSave);
        worstLoad = std::max(worstLoad, load / plainLoad);
        // Zero means no row has been recorded yet. The comma keeps both assignments under the if;
        // as two statements, the load figure would be overwritten by every row.
        if (firstSave == 0)
            firstSave = savePerKB, firstLoad = loadPerKB;
        lastSave = savePerKB, lastLoad = loadPerKB;
    }
    std::printf("\nsave at most %.2fx the plain serializer (goal 2x: %s); load at most %.2fx (goal 3x: %s)\n",
                worstSave, worstSave <= 2 ? "met" : "NOT met", worstLoad, worstLoad <= 3 ? "met" : "NOT met");
    // A ratio of 1 means that time grows in step with file size; above 1, large files cost more
    // per byte than small ones.
    std::printf("cost per byte from the smallest to the largest file: save %.2fx, load %.2fx (goal within 1.5x: "
                "%s)\n",
                lastSave / firstSave, lastLoad / firstLoad,
                lastSave <= 1.5 * firstSave && lastLoad <= 1.5 * firstLoad ? "met" : "NOT met");
    DeleteFileA(path.c_str());
    DeleteFileA(plainPath.c_str());
    // Every Character lives inside the loop, so its interfaces have been released by the time COM
    // is closed.
    CoUninitialize();
    // The exit code tells only whether all saves and loads worked; a missed speed goal is printed
    // but still returns 0.
    return allOk ? 0 : 1;
}
