#include "CreateFromDll.h"
#include "com/ComPtr.h"
using kinovane::ComPtr;
#include <atomic>
#include <mutex>
#include <new>

namespace {

bool IsPlainFileName(std::wstring_view name)
{
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/:") == std::wstring_view::npos;
}

HRESULT CreateThroughFactory(IClassFactory* factory, REFIID iid, void** object) noexcept
{
    if (!factory)
        return E_UNEXPECTED;
    HRESULT result = factory->CreateInstance(nullptr, iid, object);
    if (SUCCEEDED(result) && *object == nullptr)
        return E_UNEXPECTED; // success without an object would be handed on as one
    return result;
}

HRESULT CreateThroughLibrary(const wchar_t* dllFileName, REFCLSID clsid, REFIID iid, void** object)
{
    ComPtr<IClassFactory> factory;
    HRESULT result = GetClassObjectBesideProgram(dllFileName, clsid, IID_IClassFactory, factory.put_void());
    if (FAILED(result))
        return result;
    return CreateThroughFactory(factory.Get(), iid, object);
}

} // namespace

std::wstring ProgramFolder()
{
    return ModuleFolder(nullptr);
}

std::wstring ModuleFolder(HMODULE module)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2); // truncated: the path is longer than the buffer
    }
    size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return {};
    path.resize(slash + 1);
    return path;
}

std::wstring PathBesideProgram(const wchar_t* fileName)
{
    try {
        if (fileName == nullptr || !IsPlainFileName(fileName))
            return {};
        std::wstring folder = ProgramFolder();
        if (folder.empty())
            return {};
        return folder + fileName;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// Loads by full path only, so that a library of the same name in the current
// folder or on the PATH is never picked up; its own dependencies are looked
// for beside it and in the system folders.
HMODULE LoadLibraryBesideProgram(const wchar_t* fileName)
{
    std::wstring path = PathBesideProgram(fileName);
    if (path.empty())
        return nullptr;
    HMODULE module =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // Systems without the restricted search flags reject them as invalid.
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module;
}

HRESULT GetClassObjectBesideProgram(const wchar_t* dllFileName, REFCLSID clsid, REFIID iid, void** object) noexcept
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    HMODULE module = LoadLibraryBesideProgram(dllFileName);
    if (module == nullptr)
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto getClassObject =
        reinterpret_cast<GetClassObjectFunction>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (getClassObject == nullptr)
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    return getClassObject(clsid, iid, object);
}

HRESULT CreateFromDll(const wchar_t* dllFileName, REFCLSID clsid, REFIID iid, void** object) noexcept
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (dllFileName != nullptr) {
        HRESULT result = CreateThroughLibrary(dllFileName, clsid, iid, object);
        if (SUCCEEDED(result))
            return result;
        *object = nullptr; // a failed factory may have left something behind
    }
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}

ClassMaker ClassMakerFromDll(const wchar_t* dllFileName, REFCLSID clsid)
{
    struct Maker {
        std::optional<std::wstring> dllFileName;
        CLSID clsid;
        std::once_flag lookedUp;
        std::atomic<bool> ready{false};
        ComPtr<IClassFactory> factory;
    };
    auto maker = std::make_shared<Maker>();
    if (dllFileName != nullptr)
        maker->dllFileName = dllFileName;
    maker->clsid = clsid;
    return [maker](REFIID iid, void** object) noexcept -> HRESULT {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        // The library's class object is looked up at the first object only:
        // a library found by its path through the loader and its entry
        // point cost far more than the object the factory then makes.
        // Once looked up, a plain flag tells so: call_once goes through the
        // thread library on every call, which a cold gesture pays for.
        if (!maker->ready.load(std::memory_order_acquire)) {
            std::call_once(maker->lookedUp, [&] {
                if (maker->dllFileName &&
                    FAILED(GetClassObjectBesideProgram(maker->dllFileName->c_str(), maker->clsid, IID_IClassFactory,
                                                       maker->factory.put_void())))
                    maker->factory = nullptr;
            });
            maker->ready.store(true, std::memory_order_release);
        }
        if (maker->factory && SUCCEEDED(CreateThroughFactory(maker->factory.Get(), iid, object)))
            return S_OK;
        return CoCreateInstance(maker->clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
    };
}
