// Feeds a property browser with the properties of object-model objects. The
// browser's loader makes a data cache for every object a host adds and asks
// its listeners to fill it: the provider turns the object's class, the
// common base class and the inherited classes into categories, and their
// property definitions into browser properties; it reads and writes the
// values through the object and keeps the rows' read-only state in step with
// the definitions' flags. One provider serves one browser (the Properties
// pane, the tool box, the customisation window and the required-properties
// dialog each make their own); everything runs on the user-interface thread.
#pragma once

#include "Kinovane_h.h"
#include "Properties_h.h"
#include "SinkAdvise.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "events/EventConnection.h"

#include <memory>
#include <string>
#include <vector>

namespace kinovane::panes {

// The browser identifier of the Name row, which comes first.
inline constexpr LONG kNamePropertyId = -800;
// Identifiers of categories named by the definitions: this plus the number
// made so far in the load.
inline constexpr LONG kNamedCategoryBase = 1000000;

class CPropertyProvider final : public CComObject<IQdComObjectLoaderEvents, IKinovaneEvents> {
public:
    static HRESULT Create(CPropertyProvider** out) noexcept;
    // A provider listening to a loader, as every browser's host makes one;
    // nothing is made and E_FAIL answered when the loader cannot be heard.
    static HRESULT CreateAdvised(IUnknown* loader, CPropertyProvider** out) noexcept;

    // Listens to a loader (a browser's DataLoader) in place of the one before;
    // E_FAIL, and the former loader kept, when its connection point refuses.
    HRESULT Advise(IUnknown* loader) noexcept;
    // Leaves the loader and forgets every property and class it watched;
    // called before the last release, since the loader holds the provider.
    void Disconnect() noexcept;

    // State for the tests.
    size_t ItemCount() const noexcept { return items_.size(); }
    size_t WatchedClassCount() const noexcept { return classes_.size(); }

    // ---- IQdComObjectLoaderEvents ----
    STDMETHODIMP DataCacheAdded(IQdDataCache* cache) noexcept override;
    STDMETHODIMP DataCacheRemoved(IQdDataCache* cache) noexcept override;
    STDMETHODIMP GetPropertyValue(IQdProperty* property, VARIANT* value) noexcept override;
    STDMETHODIMP SetPropertyValue(IQdProperty* property, VARIANT* value) noexcept override;
    STDMETHODIMP PropertyChanged(IQdProperty*) noexcept override { return S_OK; }
    STDMETHODIMP CategoryChanged(IQdCategory*) noexcept override { return S_OK; }
    STDMETHODIMP BeginUpdate() noexcept override { return S_OK; }
    STDMETHODIMP EndUpdate() noexcept override { return S_OK; }

    // ---- IKinovaneEvents: changes of the watched classes' definitions ----
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

private:
    CPropertyProvider() = default;
    ~CPropertyProvider() override;

    struct Item {
        LONG id = 0;
        std::wstring name; // the definition's whole name: values go by it
        ComPtr<IUserObject> object;
        ComPtr<IUserProperty> definition;
        ComPtr<IQdProperty> browserProperty;
    };
    struct NamedCategory {
        LONG id = 0;
        std::wstring name;
    };
    struct WatchedClass {
        ComPtr<IUserObject> classObject;
        std::unique_ptr<CEventConnection> connection;
        int uses = 0;
    };
    // One load: the cache, its object and what the definitions share.
    struct Load {
        IQdDataCache* cache = nullptr;
        IUserObject* object = nullptr;
        DWORD extraFlags = 0;
    };

    void Fill(IQdDataCache* cache);
    // The class, then every class it inherits, each once.
    static std::vector<ComPtr<IUserClass>> ClassAndAncestors(IUserClass* cls);
    void Watch(IUserClass* cls);
    void Unwatch(IUserClass* cls);
    LONG MakeClassCategory(const Load& load, IUserClass* cls);
    void MakeClassItems(const Load& load, IUserClass* cls, LONG category);
    void MakeItem(const Load& load, IUserProperty* definition, LONG defaultCategory, bool nameItem);
    LONG CategoryFor(const Load& load, const std::wstring& name);
    void DescribeToolProperties(IQdDataCache* cache, IUserObject* object);
    void RemoveReadAgain(IQdDataCache* cache, LONG readBefore, size_t firstItem);

    std::unique_ptr<CSinkAdvise> advise_;
    std::vector<Item> items_;
    std::vector<NamedCategory> categories_;
    std::vector<WatchedClass> classes_;
};

// What every host of a browser does once the browser stands: its look
// (appearance and label width), properties and categories in the order their
// objects give, its edit manager kept (for the schema mirror) and a provider
// listening to its data loader. Whatever cannot be had stays null.
void PrepareBrowser(IQdPropertyBrowser* browser, short appearance, long labelWidth, ComPtr<IQdEditManager>& editManager,
                    ComPtr<CPropertyProvider>& provider) noexcept;

} // namespace kinovane::panes
