#include "schema/SchemaApply.h"

#include "com/BestEffort.h"
#include "com/ComIdentity.h"
#include "com/ComPtr.h"
#include "classes/BuiltinClassIDs.h"
#include "values/FlagsText.h"
#include "tree/Locks.h"
#include "tree/ObjectFlags.h"
#include "tree/ProgramServices.h"
#include "schema/SchemaText.h"
#include "classes/UserClass.h"
#include "classes/UserClassRoot.h"
#include "classes/UserProperty.h"
#include "XmlDocument.h"
#include "XmlText.h"

#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

namespace kinovane {

namespace {

// Names, tags and versions keep the lengths that their fixed buffers had.
constexpr size_t kMaxTagLength = 63;
constexpr size_t kMaxVersionLength = 31;

// A VARIANT cleared when it goes out of scope.
struct CVariant {
    VARIANT v;
    CVariant() noexcept { VariantInit(&v); }
    explicit CVariant(std::string_view text)
    {
        V_VT(&v) = VT_BSTR;
        const std::wstring wide = AnsiToWide(text);
        V_BSTR(&v) = SysAllocStringLen(wide.data(), UINT(wide.size()));
    }
    ~CVariant() { VariantClear(&v); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
};

bool IsAttribute(const CXmlAttribute* attribute, std::string_view name) noexcept
{
    return attribute && EqualsNoCase(attribute->name, name);
}

std::wstring PathOf(CUserObject* object)
{
    BSTR path = nullptr;
    object->GetPath(&path);
    std::wstring text = path ? std::wstring(path, SysStringLen(path)) : std::wstring();
    SysFreeString(path);
    return text;
}

// Through the parent's name index: a schema of many siblings looks each one
// up as it is merged, and a walk over the siblings would make the merge
// quadratic.
CUserObject* ChildByName(CUserObject* parent, std::wstring_view name) noexcept
{
    const std::wstring_view wanted = CutName(name);
    return wanted.empty() ? nullptr : parent->FindChildByName(wanted);
}

// Identity for objects, names folding A to Z for texts (as name lookups do),
// the platform's comparison for everything else.
bool ValuesEqual(const VARIANT& a, const VARIANT& b) noexcept
{
    auto isObject = [](const VARIANT& v) { return V_VT(&v) == VT_DISPATCH || V_VT(&v) == VT_UNKNOWN; };
    if (isObject(a) || isObject(b)) {
        if (!isObject(a) || !isObject(b))
            return false;
        return SameComObject(V_UNKNOWN(&a), V_UNKNOWN(&b));
    }
    if (V_VT(&a) == VT_BSTR && V_VT(&b) == VT_BSTR)
        return NamesEqual(std::wstring_view(V_BSTR(&a) ? V_BSTR(&a) : L"", SysStringLen(V_BSTR(&a))),
                          std::wstring_view(V_BSTR(&b) ? V_BSTR(&b) : L"", SysStringLen(V_BSTR(&b))));
    CVariant converted;
    if (FAILED(VariantChangeType(&converted.v, const_cast<VARIANT*>(&b), 0, V_VT(&a))))
        return false;
    return VarCmp(const_cast<VARIANT*>(&a), &converted.v, LOCALE_INVARIANT, 0) == VARCMP_EQ;
}

// Holds one level of the root's nesting bound for a scope.
class CLevel {
public:
    explicit CLevel(CUserClassRoot& root) noexcept : root_(root), entered_(root.EnterSchemaLevel()) {}
    ~CLevel()
    {
        if (entered_)
            root_.LeaveSchemaLevel();
    }
    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;
    explicit operator bool() const noexcept { return entered_; }

private:
    CUserClassRoot& root_;
    bool entered_;
};

void ClearSystemFlags(CUserObject* object) noexcept
{
    object->SetFlags(kFlagSystem, 0);
    for (CUserObject* child = object->FirstChild(); child; child = child->NextSibling())
        ClearSystemFlags(child);
}

class CSchemaApplier {
public:
    CSchemaApplier(CUserClassRoot& root, DWORD flags, bool move) : root_(root), flags_(flags), move_(move)
    {
        deferred_.reserve(1024);
        idPairs_.reserve(256);
    }

    HRESULT Apply(CXmlDocument& document, CUserObject* parent, DWORD mask, DWORD value, const char* version)
    {
        root_.GetObjectByPath(const_cast<LPWSTR>(L"./Schema/EnumLists/ObjectFlags"), objectFlags_.put());
        HRESULT result = S_OK;
        for (CXmlElement* element = document.GetFirstChild(); element; element = element->GetNextSibling()) {
            const std::string elementVersion(version ? std::string_view(version)
                                                     : std::string_view(element->GetAttribute("_mod_version")));
            result = ApplyElement(element, parent, Scope{mask, value, true, false, elementVersion});
        }
        RunDeferred();
        return result;
    }

private:
    struct Scope {
        DWORD mask;
        DWORD value;
        bool create;
        bool noCreate;
        std::string_view version;
    };
    // An object whose element's attributes are set once every object exists.
    struct Deferred {
        bool applyAll;
        bool applyAttributes;
        CXmlElement* element;
        ComPtr<IUserObject> object;
    };
    struct IdPair {
        CXmlAttribute* attribute;
        CUserProperty* property;
    };

    HRESULT ApplyElement(CXmlElement* element, CUserObject* parent, const Scope& scope)
    {
        if (!parent)
            return E_FAIL;
        CLevel level(root_);
        if (!level) {
            ReportTooDeep(parent);
            return kErrSchemaTooDeep;
        }
        // An element bound to an object (its user data holds the object's ID) only brings content.
        if (const std::uintptr_t bound = element->GetUserData()) {
            CUserObject* target = bound <= kNoID ? root_.LookupID(DWORD(bound)) : nullptr;
            if (!target)
                return E_FAIL;
            ApplyContent(element, target, scope);
            return S_OK;
        }
        const std::string_view tag = CutText(element->GetTag(), kMaxTagLength);
        if (EqualsNoCase(tag, "objectflags")) {
            Scope inner = scope;
            inner.mask |= ParseSchemaNumber(element->GetAttribute("mask"));
            inner.value |= ParseSchemaNumber(element->GetAttribute("flags"));
            ApplyContent(element, parent, inner);
            return S_OK;
        }
        if (EqualsNoCase(tag, "nocreate")) {
            Scope inner = scope;
            inner.create = false;
            inner.noCreate = true;
            ApplyContent(element, parent, inner);
            return S_OK;
        }
        if (EqualsNoCase(tag, "removeObject")) {
            GUID guid;
            if (root_.GuidMode() && ParseGuidText(element->GetAttribute("_guid"), guid))
                if (CUserObject* doomed = root_.FindObjectByGuid(guid)) {
                    doomed->RemoveSelf();
                    ForgetIdProperties(nullptr);
                }
            return S_OK;
        }
        return ApplyObjectElement(element, parent, tag, scope);
    }

    void ApplyContent(CXmlElement* element, CUserObject* parent, const Scope& scope)
    {
        // A failing child never stops its siblings.
        for (CXmlElement* child = element->GetFirstChild(); child; child = child->GetNextSibling())
            ApplyElement(child, parent, scope);
    }

    HRESULT ApplyObjectElement(CXmlElement* element, CUserObject* parent, std::string_view tag, const Scope& scope)
    {
        const std::string_view name = CutText(element->GetNameAttribute(), kMaxNameLength);
        CUserObject* cls = root_.ClassByName(AnsiToWide(tag));
        if (!cls)
            cls = root_.InstanceClass();
        if (!cls)
            return E_FAIL;

        bool newer = false;
        bool keep = true;
        bool applyAll = false;
        CUserObject* object = nullptr;
        const bool guidMode = root_.GuidMode();
        std::string_view ownVersion;
        if (guidMode) {
            ownVersion = CutText(element->GetAttribute("_version"), kMaxVersionLength);
            if (!ownVersion.empty())
                newer = CompareVersions(ownVersion, scope.version) > 0;
            if (CXmlAttribute* guidText = element->FindAttribute("_guid")) {
                object = ObjectOfGuidText(guidText->value);
                if (guidText->value.empty())
                    keep = newer;
                if (object) {
                    keep = newer;
                    if (newer)
                        WriteLogF(L"Reloading object: %ls  guid=%ls, replacing version %ls with %ls",
                                  PathOf(object).c_str(), AnsiToWide(guidText->value).c_str(),
                                  AnsiToWide(scope.version).c_str(), AnsiToWide(ownVersion).c_str());
                }
            }
        }

        idPairs_.clear();
        if (!object)
            object = FindExisting(element, parent, cls, name);
        // An element whose tag names no class stands for an object of the
        // common class. It takes the place of nothing and gives way to a
        // proper object of its name, so that a damaged file neither doubles
        // an object under a new name nor keeps doubling it on every load.
        if (!object && cls == root_.InstanceClass())
            object = ChildByName(parent, AnsiToWide(name));
        if (!object)
            if (CUserObject* standIn = ChildByName(parent, AnsiToWide(name));
                standIn && standIn->ClassObject() == root_.InstanceClass() && cls != root_.InstanceClass()) {
                WriteLogF(L"The object %ls of an unknown class gives way to one of class %ls", PathOf(standIn).c_str(),
                          AnsiToWide(tag).c_str());
                // The load gave the stand-in its flags; it goes as it came.
                ClearSystemFlags(standIn);
                // Its removal can wait for the apply to end: it lets go of the
                // name at once, so the proper object takes the name and not a
                // numbered one that the next load would keep beside it.
                standIn->RenameAmongSiblings(L"~" + AnsiToWide(name));
                standIn->RemoveSelf();
                ForgetIdProperties(nullptr);
            }
        if (object) {
            if (move_ || newer)
                if (CUserObject* target = PositionTarget(element, parent); target && target != object)
                    parent->MoveChild(object->AsUserObject(), target->AsUserObject());
        } else {
            applyAll = true;
            // An element that is not newer than what was merged before does not bring
            // back an object that the user deleted, unless a newer part of it updates an object.
            if (guidMode && !ownVersion.empty() && !newer && !NewerDescendantNamesObject(element, scope.version))
                return E_FAIL;
            if (!scope.create)
                return S_OK;
            ComPtr<IUserObject> made;
            const std::wstring wideName = AnsiToWide(name);
            if (HRESULT hr = parent->CreateChildInternal(wideName.c_str(), cls, PositionTarget(element, parent), flags_,
                                                         made.put());
                FAILED(hr))
                return hr;
            object = root_.FindObject(made.Get());
            if (!object)
                return E_FAIL;
            if (guidMode)
                EnterGuid(element, object);
        }

        ComPtr<IUserObject> hold(object->AsUserObject());
        root_.BlockEvents(TRUE);
        if (CXmlAttribute* createFlags = element->FindAttribute("createflags")) {
            CVariant text(createFlags->value);
            object->SetValueByName(const_cast<LPWSTR>(L"CreateFlags"), &text.v);
            ForgetIdProperties(nullptr);
        }
        if (applyAll) {
            for (const IdPair& pair : idPairs_)
                if (!IsAttribute(pair.attribute, "name"))
                    SetIdAttribute(object, pair);
            ForgetIdProperties(object);
        }
        root_.BlockEvents(FALSE);
        try {
            deferred_.push_back({applyAll, keep || scope.noCreate, element, hold});
        } catch (const std::bad_alloc&) {
            // The object stays as created; only its later attributes are lost.
        }
        object->SetFlags(scope.mask, scope.value);
        ApplyContent(element, object, scope);
        return S_OK;
    }

    // The existing object that the element stands for: by the ID properties
    // of its class when it has any besides "_guid", else by name.
    CUserObject* FindExisting(CXmlElement* element, CUserObject* parent, CUserObject* cls, std::string_view name)
    {
        for (CUserProperty* property : IdPropertiesOf(cls)) {
            const std::string attributeName = WideToAnsi(CutName(property->Name()));
            CXmlAttribute* attribute = element->FindAttribute(attributeName.c_str());
            if (!attribute) {
                // The element stands for the default value of a key it does not name.
                BSTR defaultText = nullptr;
                BestEffort(property->get_DefaultValue(&defaultText));
                attribute = element->AddAttribute(
                    attributeName.c_str(), WideToAnsi(std::wstring_view(defaultText ? defaultText : L"")).c_str());
                SysFreeString(defaultText);
                if (!attribute)
                    continue;
            }
            idPairs_.push_back({attribute, property});
        }
        if (idPairs_.empty() || (idPairs_.size() == 1 && IsAttribute(idPairs_[0].attribute, "_guid")))
            return ChildByName(parent, AnsiToWide(name));
        if (const IdPair* named = OnlyNameKey()) {
            // The key is the object's own name: compared as stored, without
            // a value read and coerced for every sibling.
            const std::wstring wanted = AnsiToWide(named->attribute->value);
            for (CUserObject* child = parent->FirstChild(); child; child = child->NextSibling())
                if (child->ClassObject() == cls && NamesEqual(child->Name(), wanted))
                    return child;
            return nullptr;
        }
        for (CUserObject* child = parent->FirstChild(); child; child = child->NextSibling()) {
            if (child->ClassObject() != cls)
                continue;
            bool matches = true;
            for (const IdPair& pair : idPairs_)
                if (!IsAttribute(pair.attribute, "_guid") && !KeyMatches(child, pair)) {
                    matches = false;
                    break;
                }
            if (matches)
                return child;
        }
        return nullptr;
    }

    // The ID properties over the class's hierarchy. A schema names few
    // classes for many elements, so each class's list is collected once per
    // apply; ForgetIdProperties drops the lists when the apply itself changes
    // what they hold.
    const std::vector<CUserProperty*>& IdPropertiesOf(CUserObject* cls)
    {
        const auto found = idProperties_.try_emplace(cls);
        std::vector<CUserProperty*>& list = found.first->second;
        if (found.second)
            cls->WalkClassHierarchy([&](CUserObject* visited) {
                if (CUserClass* visitedClass = AsClass(visited))
                    for (CUserProperty* property : visitedClass->PropertyRecords())
                        if (IsIdProperty(property))
                            list.push_back(property);
                return S_OK;
            });
        return list;
    }

    static bool IsIdProperty(CUserProperty* property) noexcept
    {
        DWORD propFlags = 0;
        BestEffort(property->get_PropFlags(&propFlags));
        return (propFlags & kPropID) != 0;
    }

    // After an object is made or removed: a member made in a class can be a
    // new ID property or base of the classes below it, and a removed object
    // can be a listed property (or a class whose place a new one takes). A
    // plain property that is no ID changes no list, and classes gain their
    // properties mostly so.
    void ForgetIdProperties(CUserObject* made) noexcept
    {
        if (made) {
            CUserProperty* property = dynamic_cast<CUserProperty*>(made);
            if (!AsClass(made->Parent()) || (property && !IsIdProperty(property)))
                return;
        }
        idProperties_.clear();
    }

    // The one pair besides "_guid" when it is the built-in name, else null.
    const IdPair* OnlyNameKey() const noexcept
    {
        const IdPair* only = nullptr;
        for (const IdPair& pair : idPairs_) {
            if (IsAttribute(pair.attribute, "_guid"))
                continue;
            if (only)
                return nullptr;
            only = &pair;
        }
        DWORD propFlags = 0;
        if (!only || !IsAttribute(only->attribute, "name") || FAILED(only->property->get_PropFlags(&propFlags)) ||
            !(propFlags & kPropEmulated))
            return nullptr;
        return only;
    }

    static bool KeyMatches(CUserObject* child, const IdPair& pair)
    {
        CVariant text(pair.attribute->value);
        CVariant wanted, current;
        if (FAILED(pair.property->CoerceValue(child->AsUserObject(), &text.v, &wanted.v)))
            return false;
        if (FAILED(child->GetValue(pair.property, &current.v)))
            return false;
        return ValuesEqual(current.v, wanted.v);
    }

    void SetIdAttribute(CUserObject* object, const IdPair& pair)
    {
        CVariant text(pair.attribute->value);
        if (FAILED(object->SetValue(pair.property, &text.v)))
            WriteLogF(L"Failed to load attribute from xml: %ls::%ls  value=%ls", object->Name().c_str(),
                      AnsiToWide(pair.attribute->name).c_str(), AnsiToWide(pair.attribute->value).c_str());
    }

    // The sibling before which the element's object goes: "InsertBefore"
    // names it; "InsertAfter" names the one before it, and a name that no
    // child has means the front. Null means the end.
    static CUserObject* PositionTarget(CXmlElement* element, CUserObject* parent)
    {
        if (CXmlAttribute* before = element->FindAttribute("InsertBefore"))
            return ChildByName(parent, AnsiToWide(before->value));
        if (CXmlAttribute* after = element->FindAttribute("InsertAfter")) {
            CUserObject* named = ChildByName(parent, AnsiToWide(after->value));
            return named ? named->NextSibling() : parent->FirstChild();
        }
        return nullptr;
    }

    CUserObject* ObjectOfGuidText(std::string_view text) const
    {
        GUID guid;
        if (text.empty() || text.front() != '{' || !ParseGuidText(text, guid))
            return nullptr;
        return root_.FindObjectByGuid(guid);
    }

    void EnterGuid(CXmlElement* element, CUserObject* object)
    {
        const std::string& text = element->GetAttribute("_guid");
        GUID guid;
        if (!ParseGuidText(text, guid))
            return;
        if (CUserObject* other = root_.FindObjectByGuid(guid); other && other != object) {
            wchar_t line[1024];
            swprintf(line, sizeof(line) / sizeof(line[0]), L"Duplicate GUID: %ls\nobject1=%ls\nobject2=%ls",
                     AnsiToWide(text).c_str(), PathOf(object).c_str(), PathOf(other).c_str());
            WriteLog(line);
            ComPtr<IEditCharacter> host;
            if (SUCCEEDED(root_.GetHost(host.put())))
                host->LogText(line);
            return;
        }
        object->SetGuid(AnsiToWide(text));
        root_.MapGuid(guid, object->ID());
    }

    // Whether the first descendant element (depth first) that is newer than
    // `version` names an existing object by its GUID; none when no
    // descendant is newer.
    std::optional<bool> NewerDescendant(CXmlElement* element, std::string_view version) const
    {
        for (CXmlElement* child = element->GetFirstChild(); child; child = child->GetNextSibling()) {
            const std::string_view childVersion = CutText(child->GetAttribute("_version"), kMaxVersionLength);
            if (!childVersion.empty() && CompareVersions(childVersion, version) > 0)
                return ObjectOfGuidText(child->GetAttribute("_guid")) != nullptr;
            if (std::optional<bool> decided = NewerDescendant(child, version))
                return decided;
        }
        return std::nullopt;
    }

    bool NewerDescendantNamesObject(CXmlElement* element, std::string_view version) const
    {
        return NewerDescendant(element, version).value_or(false);
    }

    void RunDeferred()
    {
        for (Deferred& entry : deferred_) {
            if (!entry.applyAll && !entry.applyAttributes)
                continue;
            // An object removed meanwhile (removeObject) takes no attributes.
            CUserObject* object = root_.FindObject(entry.object.Get());
            if (!object)
                continue;
            const bool block = entry.applyAll || !(flags_ & kCreatePassAlong);
            if (block)
                root_.BlockEvents(TRUE);
            ApplyAttributes(entry.element, object, entry.applyAll || move_);
            if (block)
                root_.BlockEvents(FALSE);
        }
    }

    void ApplyAttributes(CXmlElement* element, CUserObject* object, bool allowMove)
    {
        for (size_t i = 0; i < element->GetAttributeCount(); ++i) {
            const CXmlAttribute* attribute = element->GetAttributeAt(i);
            if (IsAttribute(attribute, "name"))
                continue;
            if (IsAttribute(attribute, "insertbefore") || IsAttribute(attribute, "insertafter")) {
                if (allowMove)
                    MoveBeside(object, *attribute);
                continue;
            }
            if (IsAttribute(attribute, "objectflags")) {
                DWORD flags = 0;
                const std::wstring text = AnsiToWide(attribute->value);
                if (objectFlags_ && SUCCEEDED(ParseFlagsText(objectFlags_.Get(), text.c_str(), &flags)))
                    object->SetFlags(0xFFFFFFFF, flags);
                continue;
            }
            if (IsAttribute(attribute, "expand")) {
                object->SetFlags(kFlagExpanded, EqualsNoCase(attribute->value, "true") ? kFlagExpanded : 0);
                continue;
            }
            const std::wstring name = AnsiToWide(attribute->name);
            CVariant text(attribute->value);
            // Property code may run listeners of its own.
            CLockRelease unlocked(TreeLock());
            object->SetValueByName(const_cast<LPWSTR>(name.c_str()), &text.v);
        }
    }

    static void MoveBeside(CUserObject* object, const CXmlAttribute& attribute)
    {
        CUserObject* parent = object->Parent();
        if (!parent)
            return;
        CUserObject* named = ChildByName(parent, AnsiToWide(attribute.value));
        CUserObject* target = nullptr;
        if (EqualsNoCase(attribute.name, "insertbefore"))
            target = named;
        else
            target = named ? named->NextSibling() : parent->FirstChild();
        if (target == object)
            return;
        parent->MoveChild(object->AsUserObject(), target ? target->AsUserObject() : nullptr);
    }

    void ReportTooDeep(CUserObject* parent)
    {
        if (reportedTooDeep_)
            return;
        reportedTooDeep_ = true;
        WriteLogF(L"Schema XML nests too deeply below %ls; the deeper elements are left out", PathOf(parent).c_str());
    }

    CUserClassRoot& root_;
    const DWORD flags_;
    const bool move_;
    ComPtr<IUserObject> objectFlags_;
    std::vector<Deferred> deferred_;
    std::vector<IdPair> idPairs_;
    std::unordered_map<CUserObject*, std::vector<CUserProperty*>> idProperties_;
    bool reportedTooDeep_ = false;
};

} // namespace

HRESULT ApplySchemaElements(CUserClassRoot& root, CXmlDocument& document, CUserObject* parent, DWORD flags, DWORD mask,
                            DWORD value, bool move, const char* version) noexcept
{
    return ComBoundary([&] {
        CSchemaApplier applier(root, flags, move);
        return applier.Apply(document, parent, mask, value, version);
    });
}

} // namespace kinovane
