#include "FbxRecords.h"

#include "ByteCursor.h"
#include "ByteWriter.h"
#include "CheckedSize.h"

#include <windows.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace kinovane::fbx {

namespace {

// "Kaydara FBX Binary", two spaces and a zero, then 0x1A 0x00.
constexpr char kMagic[] = "Kaydara FBX Binary  ";
constexpr std::size_t kMagicSize = sizeof kMagic; // with its zero
constexpr std::size_t kHeaderSize = kMagicSize + 2 + 4;
constexpr std::size_t kEmptyRecordSize = 13;
// The footer's fixed bytes, as files of this version end.
constexpr std::uint8_t kFooterId[16] = {0xFA, 0xBC, 0xAB, 0x09, 0xD0, 0xC8, 0xD4, 0x66,
                                        0xB1, 0x76, 0xFB, 0x83, 0x1C, 0xF7, 0x26, 0x7E};
constexpr std::uint8_t kFooterEnd[16] = {0xF8, 0x5A, 0x8C, 0x6A, 0xDE, 0xF5, 0xD9, 0x7E,
                                         0xEC, 0xE9, 0x0C, 0xE3, 0x75, 0x8F, 0x29, 0x0B};

std::size_t ElementSize(char type) noexcept
{
    switch (type) {
    case 'b':
    case 'c': // a byte array, as some 7.5 writers name it
        return 1;
    case 'i':
    case 'f':
        return 4;
    case 'l':
    case 'd':
        return 8;
    default:
        return 0;
    }
}

template <class T>
FbxValue ArrayValue(char type, const std::vector<T>& elements)
{
    FbxValue value;
    value.type = type;
    if (elements.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("FBX array");
    value.count = std::uint32_t(elements.size());
    value.bytes.Resize(elements.size() * sizeof(T));
    if (!elements.empty())
        std::memcpy(value.bytes.data(), elements.data(), value.bytes.size());
    return value;
}

class Writer {
public:
    Writer(std::vector<std::uint8_t>& bytes, FbxDeflate deflate) : bytes_(bytes), out_(bytes), deflate_(deflate) {}

    void Record(const FbxRecord& record)
    {
        const std::size_t start = bytes_.size();
        out_.U32(0);
        out_.U32(std::uint32_t(record.values.size()));
        out_.U32(0);
        if (record.name.size() > 255)
            throw std::length_error("FBX record name");
        out_.U8(std::uint8_t(record.name.size()));
        out_.Bytes(record.name.data(), record.name.size());
        const std::size_t valuesStart = bytes_.size();
        for (const FbxValue& value : record.values)
            Value(value);
        Patch(start + 8, bytes_.size() - valuesStart);
        for (const FbxRecord& child : record.children)
            Record(child);
        // A record with children, or with nothing at all, closes its list
        // with an empty record.
        if (record.block || !record.children.empty() || record.values.empty())
            bytes_.resize(bytes_.size() + kEmptyRecordSize, 0);
        Patch(start, bytes_.size());
    }

private:
    void Patch(std::size_t at, std::size_t value)
    {
        if (value > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("FBX files of this version end at 4 GB");
        for (int i = 0; i < 4; ++i)
            bytes_[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    }

    void Value(const FbxValue& value)
    {
        out_.U8(std::uint8_t(value.type));
        switch (value.type) {
        case 'C':
            out_.U8(std::uint8_t(value.integer));
            return;
        case 'Y':
            out_.I16(std::int16_t(value.integer));
            return;
        case 'I':
            out_.I32(std::int32_t(value.integer));
            return;
        case 'L':
            out_.Put(value.integer);
            return;
        case 'F':
            out_.Put(float(value.real));
            return;
        case 'D':
            out_.Put(value.real);
            return;
        case 'S':
        case 'R':
            if (value.bytes.size() > std::numeric_limits<std::uint32_t>::max())
                throw std::length_error("FBX text");
            out_.U32(std::uint32_t(value.bytes.size()));
            out_.Bytes(value.bytes.data(), value.bytes.size());
            return;
        default:
            Array(value);
        }
    }

    void Array(const FbxValue& value)
    {
        out_.U32(value.count);
        const bool deflate =
            deflate_ == FbxDeflate::Always || (deflate_ == FbxDeflate::Large && value.bytes.size() >= kFbxDeflateFrom);
        if (!deflate) {
            out_.U32(0);
            out_.U32(std::uint32_t(value.bytes.size()));
            out_.Bytes(value.bytes.data(), value.bytes.size());
            return;
        }
        // The fastest level: the arrays of a large mesh deflate four times
        // faster than at the default level, for files a fifth larger.
        uLongf packed = compressBound(uLong(value.bytes.size()));
        std::vector<std::uint8_t> buffer(packed);
        if (compress2(buffer.data(), &packed, value.bytes.data(), uLong(value.bytes.size()), Z_BEST_SPEED) != Z_OK)
            throw std::bad_alloc();
        out_.U32(1);
        out_.U32(std::uint32_t(packed));
        out_.Bytes(buffer.data(), packed);
    }

    std::vector<std::uint8_t>& bytes_;
    CByteWriter out_;
    FbxDeflate deflate_;
};

FbxArena* CurrentArena() noexcept;

constexpr char kNotInflated[] = "an FBX array that does not inflate to its count";

// Deflated arrays inflated beside the read of the records. The record
// tree is read on the caller's thread while up to two helpers of the
// system's thread pool inflate the arrays it has met so far, each into the
// place its value keeps for it, and the caller takes what is left once the
// tree is read: zlib is a third of a small file's read and most of a mesh's
// (its tables, decoding and checksum), and the arrays are independent of
// each other and of the tree. The results are read only once every array is
// inflated, and the first array in the file's order that fails decides the
// outcome, as it does when the arrays are inflated one by one as read. Only
// memory of an arena is handed over: it stays in place until the arena
// ends, whatever becomes of the value that holds it meanwhile.
class InflateBeside {
public:
    enum class Outcome : std::uint8_t { Done, Corrupt, OutOfMemory };
    struct Job {
        const std::uint8_t* from;
        std::uint32_t stored;
        std::uint8_t* to;
        std::size_t size, room;
        std::size_t at; // where the read stood past the stored bytes
        Outcome outcome;
    };

    // The first array in file order whose inflation failed (Done when
    // none did).
    struct Failure {
        Outcome outcome = Outcome::Done;
        std::size_t at = 0;
    };

    // Null when no helper can be had (a single processor), and then the
    // caller inflates every array itself. Throws std::bad_alloc.
    static InflateBeside* Start()
    {
        if (Helpers() == 0)
            return nullptr;
        return new InflateBeside();
    }

    // Queues an array; false when the queue is full, and then the caller
    // inflates it itself. Throws std::bad_alloc.
    bool Add(const Job& job)
    {
        const std::uint32_t count = state_.load(std::memory_order_relaxed) & kCountMask;
        if (count >= kChunkSize * kChunks)
            return false;
        Chunk*& chunk = chunks_[count / kChunkSize];
        if (!chunk)
            chunk = new Chunk;
        (*chunk)[count % kChunkSize] = job;
        state_.fetch_add(1);
        if (!helping_)
            Call();
        else if (sleepers_.load() > 0 && count + 1 - taken_.load() >= kWakeFrom)
            WakeByAddressSingle(&state_);
        return true;
    }

    // Inflates what no helper has taken with `inflate` (which throws
    // nothing), waits for what the helpers took, and gives the first
    // failure.
    template <class Inflate>
    Failure Finish(Inflate&& inflate)
    {
        const std::uint32_t count = state_.fetch_or(kFinished) & kCountMask;
        WakeByAddressAll(&state_);
        while (Job* job = Claim()) {
            job->outcome = inflate(*job);
            done_.fetch_add(1);
        }
        for (std::uint32_t done = done_.load(); done != count; done = done_.load())
            WaitOnAddress(&done_, &done, sizeof done, INFINITE);
        Failure failure;
        for (std::uint32_t i = 0; i < count && failure.outcome == Outcome::Done; ++i) {
            const Job& job = (*chunks_[i / kChunkSize])[i % kChunkSize];
            failure = {job.outcome, job.at};
        }
        return failure;
    }

    // The caller's hold; the queue goes once the helpers have let go too.
    void LetGo() noexcept
    {
        if (holders_.fetch_sub(1) == 1)
            delete this;
    }

private:
    static constexpr std::uint32_t kChunkSize = 256, kChunks = 256;
    // A sleeping helper is woken once this many arrays wait: each wake is a
    // call into the system on the reader's thread, which takes a short
    // array's time.
    static constexpr std::uint32_t kWakeFrom = 4;
    static constexpr std::uint32_t kFinished = 0x80000000u, kCountMask = kFinished - 1;
    using Chunk = std::array<Job, kChunkSize>;

    InflateBeside() = default;
    ~InflateBeside()
    {
        for (Chunk* chunk : chunks_)
            delete chunk;
    }

    // Helpers beside the caller: none on a single processor, else up to two
    // (three threads share a small file's arrays well; more wait to start
    // longer than they help).
    static std::uint32_t Helpers() noexcept
    {
        static const std::uint32_t helpers =
            std::min<std::uint32_t>(2, GetActiveProcessorCount(ALL_PROCESSOR_GROUPS) - 1);
        return helpers;
    }

    // The helpers, asked for at the first array: each holds the queue and
    // the module its code is in until it returns.
    void Call()
    {
        helping_ = true;
        for (std::uint32_t i = 0; i < Helpers(); ++i) {
            HMODULE module = nullptr;
            if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                    reinterpret_cast<LPCWSTR>(&InflateBeside::Help), &module))
                return;
            holders_.fetch_add(1);
            if (!TrySubmitThreadpoolCallback(&InflateBeside::Help, this, nullptr)) {
                holders_.fetch_sub(1);
                FreeLibrary(module);
                return;
            }
        }
    }

    // The next queued array nobody has taken, or null for none yet.
    Job* Claim() noexcept
    {
        std::uint32_t taken = taken_.load();
        while (taken < (state_.load() & kCountMask))
            if (taken_.compare_exchange_weak(taken, taken + 1))
                return &(*chunks_[taken / kChunkSize])[taken % kChunkSize];
        return nullptr;
    }

    static void CALLBACK Help(PTP_CALLBACK_INSTANCE instance, void* context)
    {
        HMODULE module = nullptr;
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCWSTR>(&InflateBeside::Help), &module))
            FreeLibraryWhenCallbackReturns(instance, module);
        auto* queue = static_cast<InflateBeside*>(context);
        queue->Work();
        queue->LetGo();
    }

    // Takes arrays until the caller has finished queueing and none is left.
    void Work() noexcept
    {
        z_stream stream{};
        bool ready = false;
        for (;;) {
            if (Job* job = Claim()) {
                if (!ready)
                    ready = inflateInit(&stream) == Z_OK;
                job->outcome = ready ? InflateJob(stream, *job) : Outcome::OutOfMemory;
                done_.fetch_add(1);
                if (state_.load() & kFinished)
                    WakeByAddressSingle(&done_);
                continue;
            }
            std::uint32_t seen = state_.load();
            if (seen & kFinished)
                break;
            sleepers_.fetch_add(1);
            if (state_.load() == seen && taken_.load() >= (seen & kCountMask))
                WaitOnAddress(&state_, &seen, sizeof seen, INFINITE);
            sleepers_.fetch_sub(1);
        }
        if (ready)
            inflateEnd(&stream);
    }

public:
    // One array through a stream of the caller's: its size exactly, its
    // output kept within the job's room.
    static Outcome InflateJob(z_stream& stream, const Job& job) noexcept
    {
        if (inflateReset(&stream) != Z_OK)
            return Outcome::Corrupt;
        stream.next_in = const_cast<Bytef*>(job.from);
        stream.avail_in = uInt(job.stored);
        stream.next_out = job.to;
        stream.avail_out = uInt(job.room);
        const int result = inflate(&stream, Z_FINISH);
        if (result == Z_MEM_ERROR)
            return Outcome::OutOfMemory;
        return result == Z_STREAM_END && stream.total_out == job.size ? Outcome::Done : Outcome::Corrupt;
    }

private:
    std::array<Chunk*, kChunks> chunks_{};
    // The queued arrays' count, with kFinished once the caller queues no more.
    std::atomic<std::uint32_t> state_{0};
    std::atomic<std::uint32_t> taken_{0}, done_{0}, sleepers_{0};
    std::atomic<std::uint32_t> holders_{1};
    bool helping_ = false;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes, std::vector<FbxRecordSpan>* spans = nullptr,
                    bool keepDefinitions = true)
        : in_(bytes.data(), bytes.size()), spans_(spans), keepDefinitions_(keepDefinitions)
    {
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader()
    {
        Settle();
        if (inflating_)
            inflateEnd(&stream_);
    }

    // Waits for the arrays inflated beside the read; the first that failed,
    // in file order. Throws nothing.
    InflateBeside::Failure Settle() noexcept
    {
        if (!beside_)
            return {};
        const InflateBeside::Failure failure =
            beside_->Finish([this](const InflateBeside::Job& job) noexcept { return InflateOwn(job); });
        beside_->LetGo();
        beside_ = nullptr;
        return failure;
    }

    bool Header()
    {
        const std::uint8_t* magic = in_.Take(kMagicSize, "the FBX header");
        if (!magic)
            return false;
        if (std::memcmp(magic, kMagic, kMagicSize) != 0)
            return in_.Fail(ReadFault::Corrupt, "not a binary FBX file");
        in_.Skip(2, "the FBX header");
        version_ = in_.U32();
        if (!in_.Ok())
            return false;
        // From 7.5 on, record offsets and sizes take 64 bits.
        wide_ = version_ >= 7500;
        return in_.Check(version_ >= kFbxOldestVersion && version_ <= kFbxNewestVersion, ReadFault::Unsupported,
                         "an FBX version other than 6.1 to 7.7");
    }

    std::uint32_t Version() const noexcept { return version_; }

    // Records until the empty one that closes the list; false on a fault.
    // Without a list to keep them in, the records are checked all the same,
    // each read into one record used again.
    bool List(FbxRecordList* out, std::size_t depth, std::size_t end)
    {
        if (depth > kFbxMaxDepth)
            return in_.Fail(ReadFault::LimitExceeded, "FBX records nested too deep");
        // The list's records in one block of the right size: grown record
        // by record, every record already read would move along with its
        // values and children, list after list.
        if (out)
            out->reserve(out->size() + Siblings(in_.Position(), end));
        for (;;) {
            const std::size_t start = in_.Position();
            const std::uint64_t recordEnd = Offset();
            const std::uint64_t valueCount = Offset();
            const std::uint64_t valuesSize = Offset();
            const std::uint8_t nameSize = in_.U8();
            if (!in_.Ok())
                return false;
            if (spans_)
                spans_->push_back({start, recordEnd, {}});
            if (recordEnd == 0) {
                if (valueCount != 0 || valuesSize != 0 || nameSize != 0)
                    return in_.Fail(ReadFault::Corrupt, "an FBX list closed by a record that is not empty");
                return true;
            }
            if (recordEnd <= start || recordEnd > end)
                return in_.Fail(ReadFault::Corrupt, "an FBX record ends outside its parent");
            FbxRecord& record = out ? out->emplace_back() : Scratch();
            const std::uint8_t* name = in_.Take(nameSize, "an FBX record's name");
            if (!name)
                return false;
            record.name.assign(reinterpret_cast<const char*>(name), nameSize);
            if (spans_)
                spans_->back().name = record.name;
            const std::size_t valuesStart = in_.Position();
            if (!in_.Check(valuesSize <= recordEnd - valuesStart && valueCount <= valuesSize, ReadFault::Corrupt,
                           "an FBX record's values outside the record"))
                return false;
            // One block for the values. Each takes two bytes at least, so a
            // stated count past what the record holds reserves no more than
            // its bytes allow (and the read then fails on them); records
            // hold a few values, and one of many grows its block as read.
            constexpr std::uint64_t kMostReserved = 64;
            record.values.reserve(std::size_t(std::min({valueCount, valuesSize / 2, kMostReserved})));
            for (std::uint64_t v = 0; v < valueCount; ++v)
                if (!Value(record.values.emplace_back(), valuesStart + std::size_t(valuesSize)))
                    return false;
            if (!in_.Check(in_.Position() == valuesStart + valuesSize, ReadFault::Corrupt,
                           "an FBX record's values differ from their stated size"))
                return false;
            if (in_.Position() < recordEnd) {
                // The templates of Definitions give properties' defaults,
                // which the scene's reader holds itself.
                const bool keep = out && (depth > 0 || keepDefinitions_ || record.name != "Definitions");
                if (!List(keep ? &record.children : nullptr, depth + 1, recordEnd))
                    return false;
                if (out && !keep)
                    out->pop_back();
                else if (out)
                    record.block = record.children.empty() && !record.values.empty();
                if (!in_.Check(in_.Position() == recordEnd, ReadFault::Corrupt,
                               "an FBX record's children end elsewhere than the record"))
                    return false;
            }
        }
    }

    CByteCursor& Cursor() { return in_; }

private:
    // The record a list that keeps none reads into: its values go, their
    // block stays for the next.
    FbxRecord& Scratch() noexcept
    {
        scratch_.values.clear();
        return scratch_;
    }

    std::uint64_t Offset() noexcept { return wide_ ? in_.U64() : in_.U32(); }

    // How many records follow one another from `at` to the empty record
    // that closes their list, each record's end offset leading to the next:
    // a look ahead through its own cursor that stops, without a fault, where
    // the list's own read will find one.
    // The count stops at a record shorter than a record's header, which
    // the read refuses, and at kMostReserved: a damaged file's chain of
    // offsets reserves no more than that, and longer lists grow as read.
    std::size_t Siblings(std::size_t at, std::size_t end) const noexcept
    {
        constexpr std::size_t kMostReserved = 4096;
        const std::size_t header = wide_ ? 3 * 8 + 1 : 3 * 4 + 1;
        CByteCursor ahead = in_;
        std::size_t count = 0;
        while (count < kMostReserved && ahead.Seek(at)) {
            const std::uint64_t next = wide_ ? ahead.U64() : ahead.U32();
            if (!ahead.Ok() || next < std::uint64_t(at) + header || next > end)
                break;
            ++count;
            at = std::size_t(next);
        }
        return count;
    }

    bool Value(FbxValue& value, std::size_t end)
    {
        value.type = char(in_.U8());
        switch (value.type) {
        case 'C':
            value.integer = in_.U8();
            break;
        case 'Y':
            value.integer = in_.I16();
            break;
        case 'I':
            value.integer = in_.I32();
            break;
        case 'L':
            value.integer = std::int64_t(in_.U64());
            break;
        case 'F':
            value.real = in_.F32();
            break;
        case 'D':
            value.real = in_.F64();
            break;
        case 'S':
        case 'R': {
            const std::uint32_t size = in_.U32();
            if (!in_.Ok() || !in_.Check(size <= end - std::min(end, in_.Position()), ReadFault::Corrupt,
                                        "an FBX text longer than its record"))
                return false;
            const std::uint8_t* at = in_.Take(size);
            if (at)
                value.bytes.Copy(at, size);
            break;
        }
        default:
            return Array(value, end);
        }
        return in_.Ok();
    }

    bool Array(FbxValue& value, std::size_t end)
    {
        const std::size_t each = ElementSize(value.type);
        if (each == 0)
            return in_.Fail(ReadFault::Corrupt, "an FBX value of unknown type");
        value.count = in_.U32();
        const std::uint32_t encoding = in_.U32();
        const std::uint32_t stored = in_.U32();
        if (!in_.Ok())
            return false;
        const std::optional<std::size_t> size = CheckedMulAdd(value.count, each);
        if (!size || *size > kFbxMaxArrayBytes)
            return in_.Fail(ReadFault::LimitExceeded, "an FBX array larger than the reader takes");
        if (!in_.Check(stored <= end - std::min(end, in_.Position()), ReadFault::Corrupt,
                       "an FBX array longer than its record"))
            return false;
        const std::uint8_t* data = in_.Take(stored);
        if (!data)
            return false;
        if (encoding == 0) {
            if (stored != *size)
                return in_.Fail(ReadFault::Corrupt, "an FBX array's size differs from its count");
            value.bytes.Copy(data, stored);
            return true;
        }
        if (encoding != 1)
            return in_.Fail(ReadFault::Unsupported, "an FBX array encoding other than raw or deflated");
        // The count bounds the output, so a stream that inflates further is
        // refused rather than followed. The output has kInflateSlack bytes
        // of room past it, so that zlib decodes the whole stream on its fast
        // path, which leaves the last 258 bytes of its room to a slower
        // loop (a whole short curve). An array held in its value's own bytes
        // inflates into the reader's room and is then copied there; the
        // others, while an arena holds them, inflate beside the read.
        if (*size > FbxBytes::kInline) {
            std::uint8_t* to = value.bytes.Prepare(*size, kInflateSlack);
            const InflateBeside::Job job{
                data, stored, to, *size, *size + kInflateSlack, in_.Position(), InflateBeside::Outcome::Done};
            if (Beside() && beside_->Add(job))
                return true;
            return Inflate(job);
        }
        std::uint8_t small[FbxBytes::kInline + kInflateSlack];
        if (!Inflate({data, stored, small, *size, sizeof small, in_.Position(), InflateBeside::Outcome::Done}))
            return false;
        value.bytes.Copy(small, *size);
        return true;
    }

    // The queue of arrays inflated beside the read, made at the first
    // array; null outside an arena, or without helpers.
    InflateBeside* Beside()
    {
        if (!besideAsked_) {
            besideAsked_ = true;
            if (CurrentArena())
                beside_ = InflateBeside::Start();
        }
        return beside_;
    }

    // What zlib's fast path leaves of the output: the longest match it may
    // copy (258 bytes) with some margin.
    static constexpr std::size_t kInflateSlack = 320;

    // One inflater for the whole file, reset for each array: a new one per
    // array would allocate and free its state hundreds of times in a small
    // file of many short curves.
    bool Inflate(const InflateBeside::Job& job)
    {
        switch (InflateOwn(job)) {
        case InflateBeside::Outcome::Done:
            return true;
        case InflateBeside::Outcome::Corrupt:
            return in_.Fail(ReadFault::Corrupt, kNotInflated);
        case InflateBeside::Outcome::OutOfMemory:
            break;
        }
        throw std::bad_alloc();
    }

    InflateBeside::Outcome InflateOwn(const InflateBeside::Job& job) noexcept
    {
        if (!inflating_) {
            stream_ = z_stream{};
            if (inflateInit(&stream_) != Z_OK)
                return InflateBeside::Outcome::OutOfMemory;
            inflating_ = true;
        }
        return InflateBeside::InflateJob(stream_, job);
    }

    CByteCursor in_;
    std::vector<FbxRecordSpan>* spans_;
    bool keepDefinitions_;
    FbxRecord scratch_;
    std::uint32_t version_ = 0;
    bool wide_ = false;
    z_stream stream_{};
    bool inflating_ = false;
    InflateBeside* beside_ = nullptr;
    bool besideAsked_ = false;
};

bool ReadAll(std::span<const std::uint8_t> bytes, FbxRecordList& top, ReadError& error,
             std::vector<FbxRecordSpan>* spans, bool keepDefinitions = true)
{
    top.clear();
    Reader reader(bytes, spans, keepDefinitions);
    bool ok = false, outOfMemory = false;
    try {
        ok = reader.Header() && reader.List(&top, 0, bytes.size());
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    // An array inflated beside the read that failed came before whatever
    // stopped the read, and decides as it would have there.
    const InflateBeside::Failure failure = reader.Settle();
    if (failure.outcome == InflateBeside::Outcome::Corrupt) {
        error = {ReadFault::Corrupt, kNotInflated, failure.at};
        top.clear();
        return false;
    }
    if (outOfMemory || failure.outcome == InflateBeside::Outcome::OutOfMemory)
        throw std::bad_alloc();
    if (!ok) {
        error = reader.Cursor().Error();
        top.clear();
    }
    return ok;
}

} // namespace

namespace {

// The thread's arena; null outside one. Held in a slot of the system's
// own per-thread table: the compiler's thread_local reaches it through
// three library calls and a lock (some 15 ns under Wine), and a read asks
// for it on every record's memory, a sixth of a small file's read. Should
// the system have no slot left, no arena is ever current.
DWORD ArenaSlot() noexcept
{
    static const DWORD slot = TlsAlloc();
    return slot;
}

FbxArena* CurrentArena() noexcept
{
    return static_cast<FbxArena*>(TlsGetValue(ArenaSlot()));
}

// An arena's first block, and the most it takes from its current block for
// one request: a larger array gets a block of its own.
constexpr std::size_t kArenaBlock = std::size_t(64) << 10;
constexpr std::size_t kArenaLargest = std::size_t(1) << 20;
constexpr std::size_t kArenaAlign = 16;

} // namespace

// A block's header; its bytes follow, aligned, to the end of its room.
struct FbxArena::Block {
    Block* next;
    std::size_t room, used;

    static constexpr std::size_t kHeader =
        (sizeof(Block*) + 2 * sizeof(std::size_t) + kArenaAlign - 1) & ~(kArenaAlign - 1);
    std::uint8_t* Bytes() noexcept { return reinterpret_cast<std::uint8_t*>(this) + kHeader; }
    std::size_t Size() const noexcept { return room - kHeader; }
};

FbxArena::FbxArena() noexcept : outer_(CurrentArena())
{
    if (!outer_)
        TlsSetValue(ArenaSlot(), this);
}

FbxArena::~FbxArena()
{
    if (outer_)
        return;
    TlsSetValue(ArenaSlot(), nullptr);
    while (blocks_) {
        Block* next = blocks_->next;
        FreeWorkMemory(blocks_, blocks_->room);
        blocks_ = next;
    }
}

void* FbxArena::Allocate(std::size_t bytes)
{
    FbxArena* arena = CurrentArena();
    return arena ? arena->Take(bytes) : ::operator new(bytes);
}

void* FbxArena::LeftRoom(std::size_t bytes)
{
    FbxArena* arena = CurrentArena();
    if (!arena)
        throw std::bad_alloc();
    return arena->Take(bytes);
}

void FbxArena::Free(void* memory, std::size_t) noexcept
{
    FbxArena* arena = CurrentArena();
    if (memory && !(arena && arena->Holds(memory)))
        ::operator delete(memory);
}

void* FbxArena::Take(std::size_t bytes)
{
    const std::size_t rounded = (std::max<std::size_t>(bytes, 1) + kArenaAlign - 1) & ~(kArenaAlign - 1);
    if (rounded > kArenaLargest) {
        // Behind the current block, whose room stays in use.
        const std::size_t wanted = Block::kHeader + rounded;
        auto* block = static_cast<Block*>(AllocateWorkMemory(wanted));
        block->room = WorkMemoryRoom(wanted);
        block->used = rounded;
        Block** at = blocks_ ? &blocks_->next : &blocks_;
        block->next = *at;
        *at = block;
        return block->Bytes();
    }
    if (!blocks_ || blocks_->Size() - blocks_->used < rounded) {
        // Each block twice the last, so that a large file takes few.
        const std::size_t wanted = std::max(blocks_ ? 2 * blocks_->room : kArenaBlock, Block::kHeader + rounded);
        auto* block = static_cast<Block*>(AllocateWorkMemory(wanted));
        block->next = blocks_;
        block->room = WorkMemoryRoom(wanted);
        block->used = 0;
        blocks_ = block;
    }
    void* memory = blocks_->Bytes() + blocks_->used;
    blocks_->used += rounded;
    return memory;
}

bool FbxArena::Holds(const void* memory) const noexcept
{
    const auto* at = static_cast<const std::uint8_t*>(memory);
    for (Block* block = blocks_; block; block = block->next)
        if (at >= block->Bytes() && at < block->Bytes() + block->Size())
            return true;
    return false;
}

void FbxBytes::Release() noexcept
{
    if (size_ > kInline)
        FbxArena::Free(heap_, size_);
    size_ = 0;
}

void FbxBytes::Take(FbxBytes& other) noexcept
{
    if (other.size_ > kInline)
        heap_ = other.heap_;
    else
        std::memcpy(inline_, other.inline_, other.size_);
    size_ = other.size_;
    other.size_ = 0;
}

void FbxBytes::Assign(std::size_t count, std::uint8_t value)
{
    auto* heap = count > kInline ? static_cast<std::uint8_t*>(FbxArena::Allocate(count)) : nullptr;
    Release();
    if (heap)
        heap_ = heap;
    std::memset(heap ? heap : inline_, value, count);
    size_ = count;
}

void FbxBytes::Copy(const std::uint8_t* from, std::size_t count)
{
    // Bytes of this value itself go through Assign's copy, since Release
    // may free them.
    const auto at = reinterpret_cast<std::uintptr_t>(from), own = reinterpret_cast<std::uintptr_t>(data());
    if (count > kInline || (at >= own && at < own + size_)) {
        Assign(from, from + count);
        return;
    }
    Release();
    // In pieces of fixed size, which the compiler copies in place, the last
    // overlapping the one before.
    if (count >= 8) {
        std::memcpy(inline_, from, 8);
        if (count > 16)
            std::memcpy(inline_ + 8, from + 8, 8);
        std::memcpy(inline_ + count - 8, from + count - 8, 8);
    } else if (count >= 4) {
        std::memcpy(inline_, from, 4);
        std::memcpy(inline_ + count - 4, from + count - 4, 4);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            inline_[i] = from[i];
    }
    size_ = count;
}

void FbxBytes::Resize(std::size_t count)
{
    const std::size_t kept = std::min(count, size_);
    if (count <= kInline) {
        std::uint8_t copy[kInline] = {};
        std::memcpy(copy, data(), kept);
        Release();
        std::memcpy(inline_, copy, count);
    } else {
        auto* heap = static_cast<std::uint8_t*>(FbxArena::Allocate(count));
        std::memcpy(heap, data(), kept);
        std::memset(heap + kept, 0, count - kept);
        Release();
        heap_ = heap;
    }
    size_ = count;
}

std::uint8_t* FbxBytes::Prepare(std::size_t count, std::size_t slack)
{
    // Only for a count past the inline room: data() tells a block by it.
    auto* heap = static_cast<std::uint8_t*>(FbxArena::Allocate(count + slack));
    Release();
    heap_ = heap;
    size_ = count;
    return heap;
}

bool FbxBytes::operator==(const FbxBytes& other) const noexcept
{
    return size_ == other.size_ && std::equal(begin(), end(), other.begin());
}

std::int32_t FbxValue::IntAt(std::size_t i) const noexcept
{
    return FbxElementAt<std::int32_t>(bytes.data(), i);
}

std::int64_t FbxValue::LongAt(std::size_t i) const noexcept
{
    return FbxElementAt<std::int64_t>(bytes.data(), i);
}

double FbxValue::DoubleAt(std::size_t i) const noexcept
{
    return type == 'f' ? FbxElementAt<float>(bytes.data(), i) : FbxElementAt<double>(bytes.data(), i);
}

FbxRecord& FbxRecord::Add(const std::string& child)
{
    FbxRecord& added = children.emplace_back();
    added.name = child;
    return added;
}

FbxRecord& FbxRecord::Bool(bool value)
{
    FbxValue& added = values.emplace_back();
    added.type = 'C';
    added.integer = value ? 1 : 0;
    return *this;
}

FbxRecord& FbxRecord::Char(char value)
{
    FbxValue& added = values.emplace_back();
    added.type = 'C';
    added.integer = std::uint8_t(value);
    return *this;
}

FbxRecord& FbxRecord::Int(std::int32_t value)
{
    FbxValue& added = values.emplace_back();
    added.type = 'I';
    added.integer = value;
    return *this;
}

FbxRecord& FbxRecord::Long(std::int64_t value)
{
    FbxValue& added = values.emplace_back();
    added.type = 'L';
    added.integer = value;
    return *this;
}

FbxRecord& FbxRecord::Double(double value)
{
    FbxValue& added = values.emplace_back();
    added.type = 'D';
    added.real = value;
    return *this;
}

FbxRecord& FbxRecord::Text(const std::string& value)
{
    FbxValue& added = values.emplace_back();
    added.type = 'S';
    added.bytes.Assign(value.begin(), value.end());
    return *this;
}

FbxRecord& FbxRecord::Ints(const std::vector<std::int32_t>& elements)
{
    values.push_back(ArrayValue('i', elements));
    return *this;
}

FbxRecord& FbxRecord::Longs(const std::vector<std::int64_t>& elements)
{
    values.push_back(ArrayValue('l', elements));
    return *this;
}

FbxRecord& FbxRecord::Floats(const std::vector<float>& elements)
{
    values.push_back(ArrayValue('f', elements));
    return *this;
}

FbxRecord& FbxRecord::Doubles(const std::vector<double>& elements)
{
    values.push_back(ArrayValue('d', elements));
    return *this;
}

const FbxRecord* FbxRecord::Child(std::string_view child) const noexcept
{
    for (const FbxRecord& record : children)
        if (record.name == child)
            return &record;
    return nullptr;
}

std::vector<std::uint8_t> WriteFbxRecords(const FbxRecordList& top, FbxDeflate deflate)
{
    std::vector<std::uint8_t> bytes;
    CByteWriter out(bytes);
    out.Bytes(kMagic, kMagicSize);
    out.U8(0x1A);
    out.U8(0x00);
    out.U32(kFbxVersion);
    Writer writer(bytes, deflate);
    for (const FbxRecord& record : top)
        writer.Record(record);
    bytes.resize(bytes.size() + kEmptyRecordSize, 0);
    // The footer: its mark, zeros to the next 16-byte boundary (at least
    // one), four zeros, the version, 120 zeros and the closing mark. Readers
    // that stop short of the footer count on its size.
    out.Bytes(kFooterId, sizeof kFooterId);
    const std::size_t pad = 16 - bytes.size() % 16;
    bytes.resize(bytes.size() + pad + 4, 0);
    out.U32(kFbxVersion);
    bytes.resize(bytes.size() + 120, 0);
    out.Bytes(kFooterEnd, sizeof kFooterEnd);
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("FBX files of this version end at 4 GB");
    return bytes;
}

bool FbxIsNumber(const FbxValue& value) noexcept
{
    return std::strchr("CYILFD", value.type) != nullptr && value.type != 0;
}

double FbxNumber(const FbxValue& value) noexcept
{
    return value.type == 'F' || value.type == 'D' ? value.real : double(value.integer);
}

std::string FbxTextAt(const FbxRecord& record, std::size_t i)
{
    return i < record.values.size() && record.values[i].type == 'S' ? record.values[i].Text() : std::string();
}

bool IsBinaryFbx(std::span<const std::uint8_t> bytes) noexcept
{
    // The magic without its last bytes: a file whose header is damaged
    // after them is still a binary file, and refused as one.
    constexpr std::size_t kStem = 18; // "Kaydara FBX Binary"
    return bytes.size() >= kStem && std::memcmp(bytes.data(), kMagic, kStem) == 0;
}

bool ReadFbxRecords(std::span<const std::uint8_t> bytes, FbxRecordList& top, ReadError& error)
{
    return ReadAll(bytes, top, error, nullptr);
}

bool ReadFbxSceneRecords(std::span<const std::uint8_t> bytes, FbxRecordList& top, ReadError& error)
{
    return ReadAll(bytes, top, error, nullptr, false);
}

bool ListFbxRecordSpans(std::span<const std::uint8_t> bytes, std::vector<FbxRecordSpan>& spans, ReadError& error)
{
    spans.clear();
    FbxRecordList top;
    if (ReadAll(bytes, top, error, &spans))
        return true;
    spans.clear();
    return false;
}

} // namespace kinovane::fbx
