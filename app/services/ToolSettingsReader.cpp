// The settings of a compiled tool as the property browser reads them: the
// browser's object loader, from its library beside the program, is given the
// tool, and its first data cache lists the properties with their types.
#include "ProgramServicesSetup.h"

#include "CreateFromDll.h"
#include "Properties_h.h"
#include "com/BestEffort.h"
#include "com/ComPtr.h"

namespace kinovane {

namespace {

constexpr wchar_t kPropertiesLibrary[] = L"Properties.dll";

std::wstring TextOf(BSTR text)
{
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

HRESULT ReadThroughObjectLoader(IUnknown* tool, std::vector<ToolSetting>& settings)
{
    ComPtr<IQdComObjectLoader> loader;
    if (HRESULT hr =
            CreateFromDll(kPropertiesLibrary, CLSID_QdComObjectLoader, __uuidof(IQdComObjectLoader), loader.put_void());
        FAILED(hr) || !loader)
        return FAILED(hr) ? hr : E_FAIL;
    if (HRESULT hr = loader->AddDataSource(tool); FAILED(hr))
        return hr;
    ComPtr<IQdDataCache> cache;
    LONG caches = 0;
    if (FAILED(loader->GetDataCacheCount(&caches)) || caches < 1 || FAILED(loader->GetDataCache(0, cache.put())) ||
        !cache) {
        loader->RemoveAll();
        return E_FAIL;
    }
    LONG count = 0;
    cache->GetPropertyCount(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IQdProperty> property;
        if (FAILED(cache->GetProperty(i, property.put())) || !property)
            continue;
        CBstr name;
        CBstr typeName;
        ToolSetting setting;
        BestEffort(property->get_Name(name.put()));
        BestEffort(property->get_TypeName(typeName.put()));
        BestEffort(property->get_Value(setting.value.put()));
        setting.name = TextOf(name.Get());
        setting.typeName = TextOf(typeName.Get());
        settings.push_back(std::move(setting));
    }
    loader->RemoveAll();
    return S_OK;
}

} // namespace

ToolSettingsReader HandInToolSettingsReader()
{
    return SetToolSettingsReader(ReadThroughObjectLoader);
}

} // namespace kinovane
