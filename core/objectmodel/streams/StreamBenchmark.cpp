// Writes a tree of 100,000 objects (fan-out 10 to 100, two values each) into
// an object stream, reads it back under another parent, and prints both
// throughputs beside a plain memory copy of the same bytes.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "com/ComPtr.h"
#include "streams/GrowingStream.h"
#include "streams/StreamHelpers.h"
#include "BenchmarkRoot.h"

using namespace kinovane;

namespace {

using Clock = std::chrono::steady_clock;

double MegabytesPerSecond(size_t bytes, Clock::duration elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return seconds > 0 ? double(bytes) / (1024.0 * 1024.0) / seconds : 0.0;
}

ComPtr<IUserProperty> AddProperty(IUserObject* top, CUserObject* cls, const wchar_t* name, const wchar_t* type)
{
    ComPtr<IUserObject> made;
    cls->CreateChildByID(name, kClassProperty, nullptr, made.put());
    ComPtr<IUserProperty> property;
    made.As(&property);
    ComPtr<IUserDataType> dataType;
    top->GetDataTypeByName(type, dataType.put());
    property->putref_DataType(dataType.Get());
    return property;
}

} // namespace

int main()
{
    constexpr size_t kObjects = 100000;
    CoInitialize(nullptr);
    BenchmarkRoot bench;
    if (!bench.Start())
        return 1;
    ComPtr<IUserClassRoot>& root = bench.root;
    ComPtr<IUserObject>& top = bench.top;
    ComPtr<IUserClass>& cls = bench.node;
    CUserObject* clsRecord = bench.record->FindObject(cls.Get());
    ComPtr<IUserProperty> count = AddProperty(top.Get(), clsRecord, L"Count", L"Long");
    ComPtr<IUserProperty> label = AddProperty(top.Get(), clsRecord, L"Label", L"Text");

    ComPtr<IUserObject> source, target;
    top->CreateChild(L"source", cls.Get(), nullptr, source.put());
    top->CreateChild(L"target", cls.Get(), nullptr, target.put());
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> fanOut(10, 100);
    std::vector<ComPtr<IUserObject>> level{source};
    size_t made = 0;
    while (made < kObjects) {
        std::vector<ComPtr<IUserObject>> next;
        for (auto& parent : level) {
            const int children = fanOut(random);
            for (int i = 0; i < children && made < kObjects; ++i, ++made) {
                ComPtr<IUserObject> child;
                parent->CreateChild(L"Node", cls.Get(), nullptr, child.put());
                VARIANT value;
                V_VT(&value) = VT_I4;
                V_I4(&value) = LONG(made);
                child->SetValue(count.Get(), &value);
                V_VT(&value) = VT_BSTR;
                V_BSTR(&value) = SysAllocString(L"a label of some length");
                child->SetValue(label.Get(), &value);
                VariantClear(&value);
                next.push_back(std::move(child));
            }
            if (made >= kObjects)
                break;
        }
        level.swap(next);
    }
    level.clear();

    ComPtr<IStream> stream;
    CreateMemoryStream(stream.put());
    auto start = Clock::now();
    const HRESULT written = source->CopyToStream(stream.Get(), 3);
    const auto writing = Clock::now() - start;
    ULONGLONG size = 0;
    GetStreamSize(stream.Get(), &size);

    RewindStream(stream.Get());
    start = Clock::now();
    ComPtr<IUserObject> copy;
    const HRESULT read = target->CreateChildFromStream(nullptr, stream.Get(), nullptr, copy.put());
    const auto reading = Clock::now() - start;

    std::vector<char> bytes(static_cast<size_t>(size)), duplicate(static_cast<size_t>(size));
    RewindStream(stream.Get());
    stream->Read(bytes.data(), ULONG(size), nullptr);
    start = Clock::now();
    std::memcpy(duplicate.data(), bytes.data(), bytes.size());
    const auto copying = Clock::now() - start;

    LONG copied = 0;
    if (copy)
        copy->GetChildCount(&copied, 1);
    std::printf("objects: %zu, stream: %llu bytes, copied back: %ld (write 0x%08lX, read 0x%08lX)\n", made + 1,
                size, copied + 1, written, read);
    std::printf("write:       %10.1f MB/s\n", MegabytesPerSecond(size_t(size), writing));
    std::printf("read:        %10.1f MB/s\n", MegabytesPerSecond(size_t(size), reading));
    std::printf("memory copy: %10.1f MB/s\n", MegabytesPerSecond(size_t(size), copying));
    root->Shutdown();
    root.Reset();
    CoUninitialize();
    return 0;
}
