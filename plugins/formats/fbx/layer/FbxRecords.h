// The records of a binary FBX file (version 7400: 32-bit record offsets):
// a tree of named records, each with typed values and child records, as
// the format's public descriptions tell it. The writer turns a tree into
// bytes (large arrays deflated with zlib); the reader checks bytes through
// the checked cursor and gives the tree back, or refuses them whole.
#pragma once

#include "ReadError.h"
#include "WorkMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kinovane::fbx {

constexpr std::uint32_t kFbxVersion = 7400;

// Memory for the records of one read. While an arena is in scope on a
// thread, the records, values and value bytes made on that thread take
// their memory from its blocks, one after another, and give it back all at
// once when the arena ends; outside an arena they use the heap. A file of a
// few thousand records would otherwise make and free a heap block for the
// values of each record, and under Wine every heap call costs some 100 ns.
// The blocks are work memory (WorkMemory.h), kept for the next arena once
// given back: memory the process has not touched yet costs some 3 us a 4 KB
// page, more than reading the records that fill it. An arena within another
// leaves the memory to the outer one. Records made in an arena's scope must
// be gone before it ends, or be left to it (Leave).
class FbxArena {
public:
    FbxArena() noexcept;
    FbxArena(const FbxArena&) = delete;
    FbxArena& operator=(const FbxArena&) = delete;
    ~FbxArena();

    // `bytes` (aligned as the heap aligns) from the thread's arena, or from
    // the heap without one. Throws std::bad_alloc.
    static void* Allocate(std::size_t bytes);
    // Memory of Allocate (of `bytes`): heap memory goes back at once, an
    // arena's waits for the arena's end.
    static void Free(void* memory, std::size_t bytes) noexcept;

    // A new T in the thread's arena that is never destroyed: while an arena
    // is in scope all its records' memory, large arrays too, comes from it,
    // so what they hold goes when the arena's blocks go, without a walk of
    // their destructors (freeing a small file's records one by one took a
    // tenth of its read). Throws std::bad_alloc, and so outside an arena.
    template <class T>
    static T& Leave()
    {
        return *new (LeftRoom(sizeof(T))) T();
    }

private:
    struct Block;
    static void* LeftRoom(std::size_t bytes);
    void* Take(std::size_t bytes);
    bool Holds(const void* memory) const noexcept;

    FbxArena* outer_;
    Block* blocks_ = nullptr; // the newest first
};

// The allocator of the records' and values' lists: FbxArena's memory.
template <class T>
using FbxAllocator = PoolAllocator<T, FbxArena::Allocate, FbxArena::Free>;

// The bytes of a value. A file's texts are mostly short names and
// property types, thousands of them in a small file: those stay inside the
// value, so that reading them allocates nothing; longer texts and arrays go
// to the heap. The inline bytes share their room with the heap pointer, so
// that values stay small: a file's records hold thousands of them, and each
// 4 KB page of fresh memory a read touches costs about 3 us, as much as
// reading twenty records.
class FbxBytes {
public:
    FbxBytes() noexcept = default;
    FbxBytes(const FbxBytes& other) { Assign(other.begin(), other.end()); }
    FbxBytes(FbxBytes&& other) noexcept { Take(other); }
    FbxBytes& operator=(const FbxBytes& other)
    {
        if (this != &other)
            Assign(other.begin(), other.end());
        return *this;
    }
    FbxBytes& operator=(FbxBytes&& other) noexcept
    {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }
    ~FbxBytes() { Release(); }

    // Each throws std::bad_alloc and then leaves the bytes as they were.
    template <std::forward_iterator Iterator>
    void Assign(Iterator first, Iterator last)
    {
        const std::size_t count = std::size_t(std::distance(first, last));
        if (count <= kInline) {
            std::uint8_t copy[kInline];
            std::copy(first, last, copy);
            Release();
            std::copy(copy, copy + count, inline_);
        } else {
            auto* heap = static_cast<std::uint8_t*>(FbxArena::Allocate(count));
            std::copy(first, last, heap);
            Release();
            heap_ = heap;
        }
        size_ = count;
    }
    void Assign(std::size_t count, std::uint8_t value);
    // As Assign, short bytes copied without a library call: the runtime's
    // copy under Wine takes short ones a byte or two at a time, and a read
    // copies thousands of names and texts.
    void Copy(const std::uint8_t* from, std::size_t count);
    // New bytes are zero.
    void Resize(std::size_t count);
    // `count` bytes (past the inline room), their values left to the caller,
    // with `slack` more writable bytes behind them (room a filler such as
    // an inflater may run into); the bytes held before go.
    std::uint8_t* Prepare(std::size_t count, std::size_t slack);

    std::uint8_t* data() noexcept { return size_ > kInline ? heap_ : inline_; }
    const std::uint8_t* data() const noexcept { return size_ > kInline ? heap_ : inline_; }
    std::size_t size() const noexcept { return size_; }
    bool Empty() const noexcept { return size_ == 0; }
    std::uint8_t* begin() noexcept { return data(); }
    std::uint8_t* end() noexcept { return data() + size_; }
    const std::uint8_t* begin() const noexcept { return data(); }
    const std::uint8_t* end() const noexcept { return data() + size_; }
    std::uint8_t& operator[](std::size_t i) noexcept { return data()[i]; }
    std::uint8_t operator[](std::size_t i) const noexcept { return data()[i]; }
    bool operator==(const FbxBytes& other) const noexcept;

    // The most bytes held inside the value itself.
    static constexpr std::size_t kInline = 24;

private:
    // Frees a heap block and leaves no bytes.
    void Release() noexcept;
    // Takes the other's bytes, leaving it empty; this holds none before.
    void Take(FbxBytes& other) noexcept;

    // The heap block while size_ is past kInline, else the bytes themselves.
    union {
        std::uint8_t* heap_;
        std::uint8_t inline_[kInline];
    };
    std::size_t size_ = 0;
};

// One value of a record. Scalars: 'C' bool (a byte), 'Y' 16-bit, 'I'
// 32-bit, 'L' 64-bit integer, 'F' float, 'D' double; 'S' text and 'R' raw
// bytes in `bytes`; arrays 'b' (or 'c'), 'i', 'l', 'f', 'd' keep their elements
// little-endian in `bytes`, `count` of them.
struct FbxValue;
struct FbxRecord;
using FbxValueList = std::vector<FbxValue, FbxAllocator<FbxValue>>;
using FbxRecordList = std::vector<FbxRecord, FbxAllocator<FbxRecord>>;

// Element i of an array's little-endian bytes (no check: i < count).
template <class T>
T FbxElementAt(const std::uint8_t* bytes, std::size_t i) noexcept
{
    T element;
    std::memcpy(&element, bytes + i * sizeof(T), sizeof(T));
    return element;
}

struct FbxValue {
    char type = 'I';
    std::uint32_t count = 0;
    std::int64_t integer = 0;
    double real = 0.0;
    FbxBytes bytes;

    bool operator==(const FbxValue&) const = default;
    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
    // Array elements by index (no check: i < count).
    std::int32_t IntAt(std::size_t i) const noexcept;
    std::int64_t LongAt(std::size_t i) const noexcept;
    double DoubleAt(std::size_t i) const noexcept; // 'd' or 'f'
};

// A record's name, in the bytes of a value: most names are short and stay
// inside it; the longer ones (a small file holds a hundred
// "AnimationCurveNode") take their bytes from the thread's arena like the
// values, not each a heap block of its own. Reads and compares as text.
class FbxName {
public:
    FbxName() noexcept = default;
    explicit FbxName(std::string_view text) { assign(text.data(), text.size()); }
    FbxName& operator=(std::string_view text)
    {
        assign(text.data(), text.size());
        return *this;
    }
    FbxName& operator=(const char* text) { return *this = std::string_view(text); }
    FbxName& operator=(const std::string& text) { return *this = std::string_view(text); }
    void assign(const char* text, std::size_t size) { text_.Copy(reinterpret_cast<const std::uint8_t*>(text), size); }

    operator std::string_view() const noexcept { return {data(), size()}; }
    operator std::string() const { return std::string(data(), size()); }
    const char* data() const noexcept { return reinterpret_cast<const char*>(text_.data()); }
    std::size_t size() const noexcept { return text_.size(); }
    bool Empty() const noexcept { return text_.Empty(); }

    bool operator==(const FbxName& other) const noexcept = default;
    friend bool operator==(const FbxName& name, std::string_view text) noexcept
    {
        return std::string_view(name) == text;
    }
    friend std::string operator+(const FbxName& name, std::string_view text)
    {
        std::string joined(name);
        joined += text;
        return joined;
    }
    friend std::ostream& operator<<(std::ostream& out, const FbxName& name) { return out << std::string_view(name); }

private:
    FbxBytes text_;
};

struct FbxRecord {
    FbxName name;
    FbxValueList values;
    FbxRecordList children;
    // A list of children is written even when it is empty, as objects that
    // readers open as a block need (a record without values always has one);
    // the reader sets it for a record with values and an empty list.
    bool block = false;

    bool operator==(const FbxRecord&) const = default;

    // Builders; each throws std::bad_alloc.
    FbxRecord& Add(const std::string& child);
    FbxRecord& Bool(bool value);
    FbxRecord& Char(char value); // a 'C' byte that holds a letter
    FbxRecord& Int(std::int32_t value);
    FbxRecord& Long(std::int64_t value);
    FbxRecord& Double(double value);
    FbxRecord& Text(const std::string& value);
    FbxRecord& Ints(const std::vector<std::int32_t>& values);
    FbxRecord& Longs(const std::vector<std::int64_t>& values);
    FbxRecord& Floats(const std::vector<float>& values);
    FbxRecord& Doubles(const std::vector<double>& values);

    // The first child of that name, or null.
    const FbxRecord* Child(std::string_view child) const noexcept;
};

// A scalar value's number (bool, integers, reals), whether it has one, and
// a record's text value at `i` (empty when it is no text).
bool FbxIsNumber(const FbxValue& value) noexcept;
double FbxNumber(const FbxValue& value) noexcept;
std::string FbxTextAt(const FbxRecord& record, std::size_t i);

// When arrays are deflated: never, always, or from kFbxDeflateFrom bytes on.
enum class FbxDeflate { Never, Always, Large };
constexpr std::size_t kFbxDeflateFrom = 128;

// The whole file: header, the records, the closing empty record and the
// footer. Throws std::bad_alloc, and std::length_error for a file past
// what 32-bit offsets reach.
std::vector<std::uint8_t> WriteFbxRecords(const FbxRecordList& top, FbxDeflate deflate = FbxDeflate::Large);

// Limits of the reader: nesting depth and the bytes an inflated array may
// take.
constexpr std::size_t kFbxMaxDepth = 64;
constexpr std::size_t kFbxMaxArrayBytes = std::size_t(1) << 30;

// The versions the reader takes: 6.1 to 7.7.
constexpr std::uint32_t kFbxOldestVersion = 6100, kFbxNewestVersion = 7700;

// The top-level records of a binary file of version 6100 to 7700 (record
// offsets of 64 bits from 7500 on); false with the fault (and `top` empty)
// for anything else.
bool ReadFbxRecords(std::span<const std::uint8_t> bytes, FbxRecordList& top, ReadError& error);
// The same, checked as whole, without what a scene does not read: the
// top-level Definitions record (templates of property defaults) and its
// children are left out of `top`.
bool ReadFbxSceneRecords(std::span<const std::uint8_t> bytes, FbxRecordList& top, ReadError& error);

// The records of a text file (";" comments, "Name: values { children }",
// arrays "*count { a: ... }"); false with the fault (and `top` empty) for
// text that does not follow that form.
bool ReadFbxText(std::span<const std::uint8_t> bytes, FbxRecordList& top, ReadError& error);
// Whether the bytes begin as a binary file does.
bool IsBinaryFbx(std::span<const std::uint8_t> bytes) noexcept;

// Where each record starts and its stored end offset, in file order (the
// empty records that close child lists included), for checking a file's
// offsets; false as ReadFbxRecords.
struct FbxRecordSpan {
    std::size_t start = 0;
    std::uint64_t end = 0;
    std::string name;
};
bool ListFbxRecordSpans(std::span<const std::uint8_t> bytes, std::vector<FbxRecordSpan>& spans, ReadError& error);

} // namespace kinovane::fbx
