// How a data cache reads the properties of a source from its type
// information: one property per member ID that the source can get or put,
// typed by the member's declared type, a custom attribute, the source's own
// GetDataType method or its predefined strings.
#include "DataCache.h"

#include "ObjectLoader.h"
#include "CategorizeProperties.h"
#include "PredefinedStrings.h"

#include <cwctype>

namespace kinovane::properties {
namespace {

// One of these flags is enough to keep an accessor out of the cache.
constexpr WORD kSkippedFlags = FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN | FUNCFLAG_FNONBROWSABLE;

// Releases what the type information hands out.
struct TypeAttrHolder {
    // Borrowed, not counted: the holder must be declared after the pointer that owns the type
    // information, so that it is destroyed first.
    ITypeInfo* info;
    TYPEATTR* attr = nullptr;
    ~TypeAttrHolder()
    {
        if (attr)
            info->ReleaseTypeAttr(attr);
    }
};
struct FuncDescHolder {
    ITypeInfo* info;
    FUNCDESC* desc = nullptr;
    ~FuncDescHolder()
    {
        if (desc)
            info->ReleaseFuncDesc(desc);
    }
};
struct VarDescHolder {
    ITypeInfo* info;
    VARDESC* desc = nullptr;
    ~VarDescHolder()
    {
        if (desc)
            info->ReleaseVarDesc(desc);
    }
};

// Maps a plain automation type to the type name a property carries. Null for other types, in which
// case the caller sets no name.
const wchar_t* TypeNameOfVarType(VARTYPE type) noexcept
{
    switch (type) {
    case VT_I2:
    case VT_I4:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return L"Number";
    case VT_R4:
    case VT_R8:
        return L"Real";
    case VT_CY:
        return L"Currency";
    case VT_DATE:
        return L"Date";
    case VT_BSTR:
        return L"Text";
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return L"ObjectRef";
    case VT_BOOL:
        return L"Bool";
    case VT_VARIANT:
        return L"Variant";
    default:
        return nullptr;
    }
}

// Adds one entry per constant of an enumeration, in declaration order, named
// from the loader's table when there is one.
void AddEnumConstants(ITypeInfo* enumInfo, const TYPEATTR& attr, CProperty& property, CMemberNames* names)
{
    IQdCollection* entries = property.OwnEntries();
    if (!entries)
        return;
    for (UINT i = 0; i < attr.cVars; ++i) {
        VarDescHolder var{enumInfo};
        if (FAILED(enumInfo->GetVarDesc(i, &var.desc)))
            continue;
        // The loader's table is asked first; the documentation is read from the type information
        // only when the table has no texts for this constant.
        const CMemberNames::Texts* known = names ? names->Find(enumInfo, var.desc->memid) : nullptr;
        CBstr read;
        if (!known)
            enumInfo->GetDocumentation(var.desc->memid, read.put(), nullptr, nullptr, nullptr);
        VARIANT none;
        VariantInit(&none);
        // A variable that is not a constant has no value to show and gets an empty VARIANT. The
        // constant itself belongs to the VARDESC, which the holder releases at the end of each
        // round.
        const VARIANT* value = var.desc->varkind == VAR_CONST && var.desc->lpvarValue ? var.desc->lpvarValue : &none;
        property.CreateEnum(known ? known->name.Get() : read.Get(), const_cast<VARIANT*>(value), nullptr);
    }
}

} // namespace

// Walks the functions of each type information the view offers and passes the property accessors
// to ReadMember. A description that cannot be read is skipped, so one bad member does not stop the
// rest.
void CDataCache::ReadView(IDispatch* view)
{
    // A view is read once, however often it is passed in; the list also tells Init which objects
    // need a sink.
    for (const ComPtr<IDispatch>& read : readViews_)
        if (read.Get() == view)
            return;
    readViews_.emplace_back(view);
    UINT count = 0;
    if (FAILED(view->GetTypeInfoCount(&count)))
        return;
    for (UINT i = 0; i < count; ++i) {
        ComPtr<ITypeInfo> info;
        if (FAILED(view->GetTypeInfo(i, 0, info.put())) || !info)
            continue;
        TypeAttrHolder attr{info.Get()};
        if (FAILED(info->GetTypeAttr(&attr.attr)))
            continue;
        for (UINT f = 0; f < attr.attr->cFuncs; ++f) {
            FuncDescHolder desc{info.Get()};
            if (FAILED(info->GetFuncDesc(f, &desc.desc)))
                continue;
            const INVOKEKIND kind = desc.desc->invkind;
            // Ordinary methods have another kind and are passed over. The position f goes along
            // because custom data is looked up by function index, not by member ID.
            if (kind == INVOKE_PROPERTYGET || kind == INVOKE_PROPERTYPUT || kind == INVOKE_PROPERTYPUTREF)
                ReadMember(info.Get(), *desc.desc, f, view);
        }
    }
}

// Handles one accessor. The first one met for a member ID creates the property, and a later one
// for the same ID adds its kind to it: a get (2) and a put (4) leave 6, which MarkReadOnly
// examines afterwards.
void CDataCache::ReadMember(ITypeInfo* info, const FUNCDESC& desc, UINT index, IDispatch* view)
{
    if (desc.wFuncFlags & kSkippedFlags)
        return;
    // Takes a counted reference, so the property is held in the same way whether it was found or
    // has just been made.
    ComPtr<CProperty> property(FindById(desc.memid));
    const bool isNew = !property;
    if (isNew) {
        property.Attach(NewMember(info, desc, index, view));
        if (!property)
            throw std::bad_alloc();
    }
    property->AddInvokeKind(WORD(desc.invkind));
    // The texts are looked up again only if an earlier accessor supplied neither a name nor a
    // description.
    if (!property->Name() && !property->Description())
        NameMember(info, *property.Get());
    // The current value is fetched straight into the property. The result of the call is not
    // checked, so a getter that fails does not keep its member out of the list.
    if (desc.invkind == INVOKE_PROPERTYGET) {
        DISPPARAMS none{};
        view->Invoke(desc.memid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, property->ValueSlot(),
                     nullptr, nullptr);
    }
    // Added last, because NameMember may still replace the type name that decides about the object
    // flag. The order of the list is that in which the member IDs first appear.
    if (isNew) {
        properties_.push_back(property);
        // The map does not count its pointers; the entry in properties_ is what keeps the property
        // alive.
        readById_.emplace(desc.memid, property.Get());
        if (property->TypeName() && wcscmp(property->TypeName(), L"ObjectRef") == 0)
            property->AddFlags(kPropertyObjectRef);
    }
}

// Creates the property for an accessor and picks its type name. Predefined strings make it an
// Enum; otherwise the declared type decides, and a custom attribute overrides both. NameMember may
// replace the name once more. The caller owns the returned reference.
CProperty* CDataCache::NewMember(ITypeInfo* info, const FUNCDESC& desc, UINT index, IDispatch* view)
{
    CProperty* property = CProperty::Create(loader_, true);
    if (!property)
        return nullptr;
    property->SetSources(view, view);
    property->SetId(desc.memid);
    // A put carries its value as a parameter, so the first parameter gives the type; an accessor
    // without parameters is typed by what it returns.
    const TYPEDESC* type =
        desc.cParams > 0 && desc.lprgelemdescParam ? &desc.lprgelemdescParam[0].tdesc : &desc.elemdescFunc.tdesc;
    // Follows pointers to the type behind them: a Font object is declared as VT_PTR to
    // VT_USERDEFINED, and only the latter can be resolved by name.
    while ((type->vt == VT_PTR || type->vt == VT_NULL) && type->lptdesc)
        type = type->lptdesc;
    if (SUCCEEDED(ReadPredefinedStrings(source_.Get(), desc.memid, *property, nullptr)))
        property->SetTypeName(L"Enum");
    else if (type->vt == VT_USERDEFINED)
        ResolveUserDefined(info, type->hreftype, *property, view);
    else if (const wchar_t* name = TypeNameOfVarType(type->vt))
        property->SetTypeName(name);
    ComPtr<ITypeInfo2> info2;
    // The attribute's GUID comes from the loader, so without a loader the declared type stands. A
    // value other than a string is ignored.
    if (SUCCEEDED(info->QueryInterface(__uuidof(ITypeInfo2), info2.put_void())) && loader_) {
        CVariant custom;
        if (SUCCEEDED(info2->GetFuncCustData(index, loader_->CustomDataGuid(), custom.put())) &&
            V_VT(&custom.Get()) == VT_BSTR)
            property->SetTypeName(V_BSTR(&custom.Get()));
    }
    return property;
}

// Names the property after a type defined in a type library. Well-known names are tried first,
// then the kind of type; where the type cannot be read, the type name stays unset.
void CDataCache::ResolveUserDefined(ITypeInfo* info, HREFTYPE reference, CProperty& property, IDispatch*)
{
    ComPtr<ITypeInfo> referenced;
    if (FAILED(info->GetRefTypeInfo(reference, referenced.put())) || !referenced)
        return;
    CBstr name;
    if (FAILED(referenced->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr)) ||
        SysStringLen(name.Get()) == 0)
        return;
    const wchar_t* text = name.Get();
    // Has to be tested by name: OLE_COLOR is an alias of an integer type, and the switch below has
    // no case for aliases.
    if (_wcsicmp(text, L"OLE_COLOR") == 0) {
        property.SetTypeName(L"Color");
        return;
    }
    // Also ahead of the switch, where IFontDisp would become an ObjectRef because of its first
    // letter.
    if (_wcsicmp(text, L"Font") == 0 || _wcsicmp(text, L"IFontDisp") == 0) {
        property.SetTypeName(L"Font");
        return;
    }
    if (_wcsicmp(text, L"Picture") == 0 || _wcsicmp(text, L"IPictureDisp") == 0) {
        property.SetTypeName(L"Picture");
        return;
    }
    TypeAttrHolder attr{referenced.Get()};
    if (FAILED(referenced->GetTypeAttr(&attr.attr)))
        return;
    switch (attr.attr->typekind) {
    case TKIND_ENUM:
        property.SetTypeName(L"Enum");
        // A source that offers predefined strings supplies the entries itself.
        if (FAILED(ReadPredefinedStrings(source_.Get(), property.Id(), property, nullptr)))
            AddEnumConstants(referenced.Get(), *attr.attr, property, loader_ ? &loader_->MemberNames() : nullptr);
        break;
    case TKIND_RECORD:
        // A record keeps its own name as the type name.
        property.SetTypeName(text);
        break;
    default:
        // Interfaces are recognised by a leading capital I. Another name, such as that of an
        // alias, leaves the type unset.
        if (text[0] == L'I')
            property.SetTypeName(L"ObjectRef");
        break;
    }
}

// Gives the property its name and description, then asks the source's GetDataType, if it has one,
// for a type name that replaces the one found so far.
void CDataCache::NameMember(ITypeInfo* info, CProperty& property)
{
    // The loader keeps each type's texts once read; without a loader (or
    // memory for its table) they are read here.
    const CMemberNames::Texts* known = loader_ ? loader_->MemberNames().Find(info, property.Id()) : nullptr;
    // Declared outside the block because known may point to it until the texts have been set.
    CMemberNames::Texts read;
    if (!known) {
        info->GetDocumentation(property.Id(), read.name.put(), read.description.put(), nullptr, nullptr);
        known = &read;
    }
    property.SetTexts(known->name.Get(), known->description.Get());
    // Changes the first letter in place, so caption is shown as Caption. GetDataType below
    // receives the name in this form.
    if (BSTR shown = property.Name(); shown && shown[0])
        shown[0] = wchar_t(towupper(shown[0]));
    if (getDataTypeId_ == -1 || !source_)
        return;
    ComPtr<IDispatch> dispatch;
    if (FAILED(source_->QueryInterface(__uuidof(IDispatch), dispatch.put_void())))
        return;
    // The argument borrows the property's name and must not be cleared, or the property would lose
    // its text.
    VARIANT argument;
    V_VT(&argument) = VT_BSTR;
    V_BSTR(&argument) = property.Name();
    DISPPARAMS params{&argument, nullptr, 1, 0};
    // A null answer says the property keeps its declared type; an automation
    // call's copy of the result turns that null into an empty text, which says
    // the same (an empty name would match no type and leave the row with no
    // editor).
    CVariant result;
    if (SUCCEEDED(dispatch->Invoke(getDataTypeId_, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                   result.put(), nullptr, nullptr)) &&
        V_VT(&result.Get()) == VT_BSTR && SysStringLen(V_BSTR(&result.Get())) > 0)
        property.SetTypeName(V_BSTR(&result.Get()));
}

// Uses the accessor kinds gathered by ReadMember: a get alone (2) is flagged read-only, get and
// put (6) stay as they are, and a put alone (4) is removed because there is nothing to show.
void CDataCache::MarkReadOnly()
{
    // Runs from the back so that erasing an item moves only items already visited.
    for (std::size_t i = properties_.size(); i-- > 0;) {
        CProperty& property = *properties_[i].Get();
        const WORD kinds = property.InvokeKinds();
        if (!(kinds & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)))
            property.AddFlags(kPropertyReadOnly);
        // Erasing ends the life of the reference above, so this has to stay the last use of the
        // item.
        if (!(kinds & INVOKE_PROPERTYGET))
            properties_.erase(properties_.begin() + std::ptrdiff_t(i));
    }
}

// Asks the source for each property's category number and adds a category the first time a number
// appears, so categories follow the order of the properties. A source without the interface leaves
// the list empty.
void CDataCache::AssignCategories()
{
    ComPtr<ICategorizeProperties> categorize;
    if (!source_ || FAILED(source_->QueryInterface(__uuidof(ICategorizeProperties), categorize.put_void())))
        return;
    // Ordered by the predefined numbers from -1 down to -11: number -5 becomes index 4,
    // Appearance.
    static const wchar_t* const kPredefined[] = {L"Nil",  L"Misc", L"Font", L"Position", L"Appearance", L"Behavior",
                                                 L"Data", L"List", L"Text", L"Scale",    L"DDE"};
    for (const ComPtr<CProperty>& property : properties_) {
        PROPCAT number = -1;
        // A property the source cannot map goes under -1, whose name is Nil.
        if (FAILED(categorize->MapPropertyToCategory(property->Id(), &number)))
            number = -1;
        property->SetCategoryId(number);
        bool known = false;
        for (const ComPtr<CCategory>& category : categories_)
            known = known || category->Id() == number;
        if (known)
            continue;
        CBstr name;
        if (number <= -1 && number >= -11)
            name.Reset(SysAllocString(kPredefined[-number - 1]));
        else
            categorize->GetCategoryName(number, LOCALE_USER_DEFAULT, name.put());
        // A category without a name is not created, though the property keeps its number.
        if (SysStringLen(name.Get()) == 0)
            continue;
        ComPtr<CCategory> category;
        category.Attach(CCategory::Create(loader_, name.Get(), number));
        // Caught in Create, which then discards the whole cache.
        if (!category)
            throw std::bad_alloc();
        categories_.push_back(category);
    }
}

} // namespace kinovane::properties
