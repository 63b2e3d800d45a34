/*
 * Keeps a class as an object whose children define it, and answers what its instances are, may
 * contain and default to. OnChildInserted and OnChildRemoved sort the defining children into
 * record lists. Questions about the class are then answered by WalkClassHierarchy, which visits
 * the class, its bases and last the root's instance class; a visitor returns S_OK to go on and
 * anything else to stop. NewInstance makes an object with a creator found by that walk, and
 * ConstructInstance and DestroyInstance count it and fire its events. The walk takes the tree
 * lock, which its callers often hold already, so that lock must be re-entrant.
 */
#include "classes/UserClass.h"

#include "com/BestEffort.h"
#include "com/HeldReference.h"
#include "com/ComPtr.h"
#include "classes/BuiltinClassIDs.h"
#include "tree/Locks.h"
#include "classes/PlainObject.h"
#include "tree/ProgramServices.h"
#include "schema/SchemaText.h"
#include "classes/UserClassRoot.h"
#include "classes/UserProperty.h"
#include "classes/UserReferenceObject.h"
#include "XmlDocument.h"

#include <memory>
#include <string>

namespace kinovane {

namespace {
// Deeper than any sound schema; stops a walk over a damaged hierarchy.
constexpr int kMaxHierarchyDepth = 256;

// Removes the first entry that is this member and gives back the reference the list held for it. A
// member that is not listed changes nothing, so a caller may try a list the member was never in.
template <typename T>
void EraseHeld(std::vector<T*>& list, CUserObject* member) noexcept
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (static_cast<CUserObject*>(*it) == member) {
            // The entry goes before the reference, so the list no longer holds the pointer if the
            // release destroys the object.
            list.erase(it);
            ReleaseReference(member);
            return;
        }
    }
}

} // namespace

// The cast rests on IsClassObject being true for CUserClass objects alone. Null and objects of
// other kinds give null, so callers test the result instead of the class.
CUserClass* AsClass(CUserObject* object) noexcept
{
    return (object && object->IsClassObject()) ? static_cast<CUserClass*>(object) : nullptr;
}

CUserClass::CUserClass() noexcept = default;

// Gives back the references that OnChildInserted took for links and properties still recorded. The
// child definitions were recorded without a reference, so they must not be released here.
CUserClass::~CUserClass()
{
    for (auto* list : {reinterpret_cast<std::vector<CUserObject*>*>(&baseLinks_),
                       reinterpret_cast<std::vector<CUserObject*>*>(&creatableLinks_)})
        for (CUserObject* link : *list)
            ReleaseReference(link);
    for (CUserProperty* property : properties_)
        ReleaseReference(static_cast<CUserObject*>(property));
}

// ---- Members ----

HRESULT CUserClass::OnChildInserted(CUserObject* child) noexcept
{
    // Comes before any early return, so the change is noted even for a child that is not recorded.
    NoteHierarchyChange();
    CUserObject* childClass = child->ClassObject();
    if (!childClass)
        return S_OK;
    try {
        // The exact class ID decides, not derivation: a child whose class merely derives from one
        // of these is not recorded.
        switch (childClass->ID()) {
        case kClassProperty: {
            // Records follow the order of the property children.
            auto* property = static_cast<CUserProperty*>(child);
            // Finds the next sibling that already has a record and inserts before it; siblings
            // without one are passed over. With records A and C, a property B placed between them
            // meets C first and goes in at index 1, giving A, B, C. With no recorded sibling after
            // it, the property goes to the end.
            auto at = properties_.end();
            for (CUserObject* next = child->NextSibling(); next; next = next->NextSibling()) {
                auto found = std::find(properties_.begin(), properties_.end(), next);
                if (found != properties_.end()) {
                    at = found;
                    break;
                }
            }
            // The insertion may throw, so the reference is taken only afterwards: a failed
            // insertion leaves no reference without a record.
            properties_.insert(at, property);
            NewReference(child);
            break;
        }
        case kClassInherit:
            // Unlike properties, links are kept in the order they were inserted, whatever their
            // place among the children. That order decides which base the walk visits first.
            baseLinks_.push_back(static_cast<CUserReference*>(child));
            NewReference(child);
            break;
        case kClassCreate:
            creatableLinks_.push_back(static_cast<CUserReference*>(child));
            NewReference(child);
            break;
        case kClassChild:
            // Recorded without a reference; OnChildRemoved has to drop the pointer before the
            // child goes away.
            childDefinitions_.push_back(child);
            break;
        default:
            break;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CUserClass::OnChildRemoved(CUserObject* child) noexcept
{
    NoteHierarchyChange();
    // Each list is tried without asking for the child's class, so removal does not depend on the
    // class still being what it was at insertion.
    EraseHeld(properties_, child);
    EraseHeld(baseLinks_, child);
    EraseHeld(creatableLinks_, child);
    // Erased without a release, to match the insertion.
    auto at = std::find(childDefinitions_.begin(), childDefinitions_.end(), child);
    if (at != childDefinitions_.end())
        childDefinitions_.erase(at);
    return S_OK;
}

// Counts links, including those that lead to no class. A loop up to this count must therefore
// expect null from GetBaseClass.
size_t CUserClass::GetBaseClassCount() const noexcept
{
    return baseLinks_.size();
}

CUserObject* CUserClass::GetBaseClass(size_t index) const noexcept
{
    if (index >= baseLinks_.size())
        return nullptr;
    // The target is looked up at each call, so a link that is set or cleared later takes effect
    // without any change to the list.
    CUserObject* target = baseLinks_[index]->TargetObject();
    return (target && target->IsClassObject()) ? target : nullptr;
}

// Makes a child link of the given class and points it at the target. The link exists before its
// target is set, so a failure to set it removes the link again and the class is left without a
// half-made one.
HRESULT CUserClass::AddLink(DWORD linkClassID, CUserObject* target) noexcept
{
    if (!target || !target->IsClassObject())
        return E_INVALIDARG;
    ComPtr<IUserObject> link;
    if (HRESULT hr = CreateChildByID(nullptr, linkClassID, nullptr, link.put()); FAILED(hr))
        return hr;
    // The variant owns the interface reference obtained from the target, and VariantClear gives it
    // back whether or not the value was accepted.
    VARIANT value;
    V_VT(&value) = VT_DISPATCH;
    BestEffort(target->QueryInterface(IID_PPV_ARGS(&V_DISPATCH(&value))));
    HRESULT hr = link->SetValueByName(const_cast<LPWSTR>(L"Target"), &value);
    VariantClear(&value);
    if (FAILED(hr))
        link->RemoveSelf();
    return hr;
}

// The link's class ID is what makes OnChildInserted record it as a base and not as a creatable
// class.
HRESULT CUserClass::AddBase(CUserObject* target) noexcept
{
    return AddLink(kClassInherit, target);
}

HRESULT CUserClass::AddCreatable(CUserObject* target) noexcept
{
    return AddLink(kClassCreate, target);
}

// ---- Hierarchy ----

HRESULT CUserClass::WalkFrom(CUserObject* cls, const std::function<HRESULT(CUserObject*)>& visit, int depth) noexcept
{
    // The starting class has depth 0, so a path holds at most 257 visits. A class whose single
    // base link leads to itself is visited 257 times before the walk ends with E_FAIL.
    if (depth > kMaxHierarchyDepth)
        return E_FAIL;
    // A class comes before its bases, and the whole branch of one base before the next. With D
    // based on B and C, and both of these on A, the order is D, B, A, C, A. Visited classes are
    // not remembered, so a visitor must cope with seeing A twice.
    if (HRESULT hr = visit(cls); hr != S_OK)
        return hr;
    for (size_t i = 0, n = cls->GetBaseClassCount(); i < n; ++i) {
        // A link to nothing, or to an object of another root, is skipped.
        if (CUserObject* base = cls->GetBaseClass(i))
            if (HRESULT hr = WalkFrom(base, visit, depth + 1); hr != S_OK)
                return hr;
    }
    return S_OK;
}

// Visits the instance class last even if no base link leads to it, so what it defines holds for
// every class but yields to anything found earlier. It is visited again if the bases have already
// reached it. The first result other than S_OK ends the walk and is returned.
HRESULT CUserClass::WalkClassHierarchy(const std::function<HRESULT(CUserObject*)>& visit) noexcept
{
    CTreeLockGuard lock;
    if (HRESULT hr = WalkFrom(this, visit, 0); hr != S_OK)
        return hr;
    CUserObject* instance = root_ ? root_->InstanceClass() : nullptr;
    return instance ? visit(instance) : S_OK;
}

// The result of each class's child walk steers the outer one: when the callback stops among the
// members of one class, the later classes are not visited.
HRESULT CUserClass::WalkClassMembers(const WalkCallback& callback, bool recursive) noexcept
{
    return WalkClassHierarchy([&](CUserObject* cls) { return cls->ForEachChild(callback, recursive); });
}

// The answer is S_OK for yes and S_FALSE for no, while the visitor uses S_FALSE to stop at a
// match, hence the swap at the end. A class counts as derived from itself, since the walk begins
// there. A walk that ends with an error also answers S_FALSE.
HRESULT CUserClass::IsDerivedFromClass(CUserObject* cls) noexcept
{
    if (!cls)
        return E_INVALIDARG;
    const HRESULT found = WalkClassHierarchy([cls](CUserObject* visited) { return visited == cls ? S_FALSE : S_OK; });
    return found == S_FALSE ? S_OK : S_FALSE;
}

// A creatable link admits its target and whatever derives from it, and links of base classes count
// as well. With a link to B, a class derived from B is admitted, but a base of B is not. A link to
// the instance class admits every class of the root, because each walk ends there.
HRESULT CUserClass::AdmitsChildClass(CUserObject* cls) noexcept
{
    if (!cls)
        return E_INVALIDARG;
    const HRESULT found = WalkClassHierarchy([cls](CUserObject* visited) {
        // Links without a target admit nothing.
        if (CUserClass* visitedClass = AsClass(visited))
            for (CUserReference* link : visitedClass->creatableLinks_)
                if (CUserObject* target = link->TargetObject(); target && cls->IsDerivedFromClass(target) == S_OK)
                    return S_FALSE;
        return S_OK;
    });
    return found == S_FALSE ? S_OK : S_FALSE;
}

// Adds the meta class to IsDerivedFromClass, which looks at the bases alone.
HRESULT CUserClass::ClassDerivesFromObject(CUserObject* cls) noexcept
{
    if (IsDerivedFromClass(cls) == S_OK)
        return S_OK;
    // Every class also derives from what its meta class derives from ("Class").
    if (class_ && class_ != this)
        return class_->IsDerivedFromClass(cls);
    return S_FALSE;
}

// ---- Member search ----

CUserObject* CUserClass::FindMemberByName(std::wstring_view name, const std::function<bool(CUserObject*)>& accept,
                                          bool fallback) noexcept
{
    // Held over the lookup of the qualifier and the whole search, so both see the same tree. The
    // result carries no reference of its own.
    CTreeLockGuard lock;
    CUserClass* start = this;
    std::wstring_view member = name;
    // A name may carry a class before the first colon: "Menu:Caption" searches for "Caption" from
    // the class "Menu" on. That class must be this one or one of its bases, otherwise nothing is
    // found. A further colon stays in the member part.
    if (const size_t colon = name.find(L':'); colon != std::wstring_view::npos) {
        CUserObject* qualifier = root_ ? root_->ClassByName(CutName(name.substr(0, colon))) : nullptr;
        if (!qualifier || IsDerivedFromClass(qualifier) != S_OK)
            return nullptr;
        start = AsClass(qualifier);
        member = name.substr(colon + 1);
    }
    member = CutName(member);
    CUserObject* found = nullptr;
    // The first acceptable match in walk order wins, so a member of a class hides one of the same
    // name in its bases. A match that accept refuses does not end the search.
    auto search = [&](CUserObject* cls) {
        for (CUserObject* m = cls->FirstChild(); m; m = m->NextSibling()) {
            if (NamesEqual(CutName(m->Name()), member) && accept(m)) {
                found = m;
                return S_FALSE;
            }
        }
        return S_OK;
    };
    start->WalkClassHierarchy(search);
    // The hierarchy of the class "Class" is searched only after the own one has given nothing, so
    // its members cannot hide the class's own.
    if (!found && fallback && root_)
        if (CUserClass* classClass = AsClass(root_->LookupID(kClassClass)))
            classClass->WalkClassHierarchy(search);
    return found;
}

// Accepts members whose class is exactly the property class; a member of a class derived from it
// is passed over.
CUserObject* CUserClass::FindClassProperty(std::wstring_view name, bool fallback) noexcept
{
    return FindMemberByName(
        name, [](CUserObject* m) { return m->ClassObject() && m->ClassObject()->ID() == kClassProperty; }, fallback);
}

// Accepts members of the given class and of classes derived from it, and does not look into the
// class "Class".
CUserObject* CUserClass::FindClassMember(std::wstring_view name, CUserObject* memberClass) noexcept
{
    if (!memberClass)
        return nullptr;
    return FindMemberByName(
        name, [memberClass](CUserObject* m) { return m->DerivesFromClass(memberClass) == S_OK; }, false);
}

// Finds the default that the nearest class of the hierarchy sets for a property. It looks for
// default-value children that point at the property and returns the first text the property can
// coerce. E_FAIL means that no class supplies one.
HRESULT CUserClass::GetClassDefault(IUserProperty* property, VARIANT* value) noexcept
{
    if (!property || !value)
        return E_INVALIDARG;
    CUserObject* defaultValueClass = root_ ? root_->LookupID(kClassDefaultValue) : nullptr;
    // If the property does not resolve to an object, no default-value child can match it, and only
    // the branch for the class of default values can still answer.
    CUserObject* wanted = Resolve(property);
    HRESULT result = E_FAIL;
    WalkClassHierarchy([&](CUserObject* cls) {
        // The class of default values has no class defaults of its own:
        // its values default to the empty text, taken as the property's
        // type takes it (an unset "Target" is the null reference that a
        // stream or an undo step gives back).
        if (cls->ID() == kClassDefaultValue) {
            VARIANT empty;
            V_VT(&empty) = VT_BSTR;
            V_BSTR(&empty) = nullptr;
            if (FAILED(property->CoerceValue(nullptr, &empty, value))) {
                VariantInit(value);
                *value = empty;
            }
            result = S_OK;
            return S_FALSE;
        }
        for (CUserObject* m = cls->FirstChild(); m && defaultValueClass; m = m->NextSibling()) {
            if (m->DerivesFromClass(defaultValueClass) != S_OK)
                continue;
            // The cast needs every object whose class derives from the default-value class to be a
            // reference object.
            auto* link = static_cast<CUserReference*>(m);
            if (!wanted || link->TargetObject() != wanted)
                continue;
            VARIANT text;
            VariantInit(&text);
            if (SUCCEEDED(m->GetValueByName(const_cast<LPWSTR>(L"Value"), &text))) {
                // A text the property cannot take does not end the search: the next matching
                // child, or a class further on, may still supply the default.
                const HRESULT hr = property->CoerceValue(nullptr, &text, value);
                VariantClear(&text);
                if (SUCCEEDED(hr)) {
                    result = S_OK;
                    return S_FALSE;
                }
            }
        }
        return S_OK;
    });
    return result;
}

// Hands an empty value to the object for each recorded property of the class, its bases and the
// instance class. Single failures are not reported; the result is that of the walk.
HRESULT CUserClass::ResetClassValues(CUserObject* object, DWORD flags) noexcept
{
    if (!object)
        return E_INVALIDARG;
    return WalkClassHierarchy([&](CUserObject* cls) {
        if (CUserClass* visited = AsClass(cls)) {
            for (CUserProperty* property : visited->properties_) {
                // An empty variant owns nothing, so it needs no clearing afterwards.
                VARIANT empty;
                V_VT(&empty) = VT_EMPTY;
                object->SetValueInternal(property, flags, &empty);
            }
        }
        return S_OK;
    });
}

// Builds the children that the class definitions prescribe for a new instance, out of the schema
// text in each definition's "xml" value. Definitions are taken in walk order, the class's own
// before those of its bases.
HRESULT CUserClass::ApplyDefaultChildren(CUserObject* instance) noexcept
{
    if (!instance)
        return E_INVALIDARG;
    // The schema is applied through the root of the instance, and an instance without one gets no
    // default children.
    CUserClassRoot* root = instance->Root();
    if (!root || !Recipe().defaultChildren)
        return S_OK;
    // The texts are read first: applying them may change the classes.
    std::vector<std::string> texts;
    HRESULT result = ComBoundary([&] {
        return WalkClassHierarchy([&](CUserObject* visited) {
            if (CUserClass* cls = AsClass(visited))
                for (CUserObject* definition : cls->childDefinitions_) {
                    BSTR xml = nullptr;
                    // A missing or empty text adds nothing. The string is freed on either path, as
                    // SysFreeString accepts null.
                    if (SUCCEEDED(definition->GetValueStringByName(const_cast<LPWSTR>(L"xml"), &xml)) && xml &&
                        SysStringLen(xml))
                        texts.push_back(WideToAnsi(std::wstring_view(xml, SysStringLen(xml))));
                    SysFreeString(xml);
                }
            return S_OK;
        });
    });
    for (const std::string& text : texts) {
        auto document = std::make_unique<CXmlDocument>();
        // A text that does not parse is logged and skipped without changing the result; the other
        // definitions still apply.
        if (document->Parse(text.data(), text.size(), true) != xmlOk) {
            WriteLogF(L"The default children of class %ls are no schema XML", Name().c_str());
            continue;
        }
        // A failure does not stop the remaining texts. The last failure is the one returned.
        if (HRESULT hr = root->ApplySchema(*document, instance, kCreateFromStream, 0, 0, false, "0.0.0"); FAILED(hr))
            result = hr;
    }
    return result;
}

// ---- Instances ----

HRESULT CUserClass::CanRemoveSelf() noexcept
{
    if (HRESULT hr = CUserObject::CanRemoveSelf(); hr != S_OK)
        return hr;
    return instanceCount_ != 0 ? kErrClassHasInstances : S_OK;
}

// Uses this class's own creator and does not look at the bases; null means that there is none or
// that it failed. NewInstance does the walking.
CUserObject* CUserClass::NewNativeInstance() noexcept
{
    return nativeCreator_ ? nativeCreator_() : nullptr;
}

const CUserClass::InstanceRecipe& CUserClass::WorkOutRecipe() noexcept
{
    CTreeLockGuard lock;
    // Read before the walk, so a stamp that changes in the meantime differs from the one kept in
    // the recipe.
    const uint64_t stamp = hierarchyStamp_.load(std::memory_order_relaxed);
    InstanceRecipe recipe;
    recipe.stamp = stamp;
    WalkClassHierarchy([&recipe](CUserObject* visited) {
        if (CUserClass* cls = AsClass(visited)) {
            // The first creator in walk order is kept, so a class's own comes before those of its
            // bases. A single class with child definitions is enough to set defaultChildren.
            if (!recipe.creator)
                recipe.creator = cls->nativeCreator_;
            if (!cls->childDefinitions_.empty())
                recipe.defaultChildren = true;
        }
        return S_OK;
    });
    recipe_ = recipe;
    return recipe_;
}

// Tries the creator kept in the recipe, then the creators along the hierarchy, and last a plain
// object. The result is null only when not even the plain object can be made. The object is not
// yet counted or announced; ConstructInstance does that.
CUserObject* CUserClass::NewInstance() noexcept
{
    const NativeCreator creator = Recipe().creator;
    if (!creator)
        return NewPlainObject();
    if (CUserObject* made = creator())
        return made;
    // The first creator could not make one: the later ones of the walk may.
    CUserObject* made = nullptr;
    // The walk starts at the class again, so the creator that has just failed gets a second try
    // before the later ones.
    WalkClassHierarchy([&made](CUserObject* visited) {
        made = visited->NewNativeInstance();
        return made ? S_FALSE : S_OK;
    });
    return made ? made : NewPlainObject();
}

HRESULT CUserClass::OnConstructed(CUserObject* parent, DWORD flags) noexcept
{
    // The members are built before the base handles the construction; if building fails, the base
    // is not called.
    if (memberBuilder_)
        if (HRESULT hr = memberBuilder_(*this); FAILED(hr))
            return hr;
    return CUserObject::OnConstructed(parent, flags);
}

HRESULT CUserClass::ConstructInstance(CUserObject* instance, DWORD flags) noexcept
{
    if (!instance)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    // Counted before any early return, since DestroyInstance also takes the instance off the count
    // before its own.
    ++instanceCount_;
    instance->SetFlags(0xFFFFFFFF, CreateFlags());
    CUserClassRoot* root = instance->Root();
    if (!root)
        return S_OK;
    // A plain object without default children that no listener hears being
    // constructed: a recording would queue nothing and the hook does nothing.
    if (IsPlainObject(*instance) && !Recipe().defaultChildren && !root->MayHear(eventConstructor))
        return S_OK;
    // Events and default children can change the tree, so the parent, the next sibling and the
    // root are read now and held by references until the method ends.
    CUserObject* parent = instance->Parent();
    CUserObject* next = instance->NextSibling();
    ComPtr<IUserObject> holdParent(parent ? parent->AsUserObject() : nullptr);
    ComPtr<IUserObject> holdNext(next ? next->AsUserObject() : nullptr);
    ComPtr<IUserClassRoot> holdRoot(root);
    // The creation's undo step, when it is one, is taken by the subtree's
    // construction as a whole (NotifySubtreeCreated).
    root->RecordEvents(TRUE);
    // The event comes first, then the instance's own hook, then the default children, so listeners
    // are told of the instance before its default children exist. Of the flags, only the insert
    // flag is passed on.
    root->FireConstructor(parent, instance, flags & kCreateRaiseInsert);
    instance->OnConstructed(parent, flags & kCreateRaiseInsert);
    // The result is dropped: an instance whose default children fail remains constructed.
    ApplyDefaultChildren(instance);
    // The lock is released before recording ends. No return may be added between the two
    // RecordEvents calls, or recording would stay switched on.
    lock.Unlock();
    root->RecordEvents(FALSE);
    return S_OK;
}

// The counterpart of ConstructInstance: takes the instance off the count and, if it has a root,
// clears its referrers, fires the destructor event and calls its hook, in that order.
HRESULT CUserClass::DestroyInstance(CUserObject* instance, DWORD flags) noexcept
{
    if (!instance)
        return E_INVALIDARG;
    CTreeLockGuard lock;
    --instanceCount_;
    CUserClassRoot* root = instance->Root();
    if (!root)
        return S_OK;
    CUserObject* parent = instance->Parent();
    // Read before the events, so the undo request below gets the neighbour the instance had at the
    // start.
    CUserObject* next = instance->NextSibling();
    ComPtr<IUserObject> holdParent(parent ? parent->AsUserObject() : nullptr);
    ComPtr<IUserObject> holdNext(next ? next->AsUserObject() : nullptr);
    ComPtr<IUserClassRoot> holdRoot(root);
    root->RecordEvents(TRUE);
    instance->ClearReferrers();
    root->FireDestructor(parent, instance, flags & kCreateRaiseInsert);
    instance->OnDestroying(parent, flags & kCreateRaiseInsert);
    // Only a removal that is an undo step of its own asks for one, while the lock still keeps the
    // tree as it is.
    if (flags & kCreateUndoUnit)
        root->RequestRemoveUndo(parent, instance, next);
    lock.Unlock();
    root->RecordEvents(FALSE);
    return S_OK;
}

// ---- Attributes ----

HICON CUserClass::ClassIcon() noexcept
{
    // The icon loaded from a file comes before the compiled-in one, and a negative index means
    // that the class has neither. The lock covers these fields alone and is released before the
    // bases are asked.
    HICON own = nullptr;
    {
        CLockGuard lock(PropertyLock());
        own = iconFromFile_ ? iconFromFile_ : (iconIndex_ >= 0 ? kinovane::GetIcon(iconIndex_) : nullptr);
    }
    if (own)
        return own;
    const HICON fallback = kinovane::GetIcon(kDefaultClassIcon);
    // A base that answers with the default icon has none of its own to give, so the search goes on
    // to the next base. With a first base that has no icon and a second that has one, the icon of
    // the second is used.
    for (size_t i = 0; i < GetBaseClassCount(); ++i)
        if (CUserObject* base = GetBaseClass(i); base && base != this)
            if (HICON inherited = base->ClassIcon(); inherited && inherited != fallback)
                return inherited;
    return fallback;
}

// The release store pairs with the acquire load in CreateFlags, which reads without the lock.
void CUserClass::SetCreateFlags(DWORD flags) noexcept
{
    CLockGuard lock(PropertyLock());
    createFlags_.store(flags, std::memory_order_release);
}

DWORD CUserClass::CreateFlags() const noexcept
{
    // Read by every construction of an instance: one word, without the lock.
    return createFlags_.load(std::memory_order_acquire);
}

// Attributes the class offers through its automation interface come first; whatever fails there is
// left to the object base.
HRESULT CUserClass::GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept
{
    if (SUCCEEDED(GetPropertyByDispatch(static_cast<IUserClass*>(this), name, out)))
        return S_OK;
    return CUserObject::GetSystemAttribute(name, property, out);
}

HRESULT CUserClass::SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept
{
    // The value 1 equals S_FALSE, so a missing value does not count as a failure.
    if (!value)
        return 1;
    const HRESULT hr = PutPropertyByDispatch(static_cast<IUserClass*>(this), name, *value);
    // Only a name the interface does not know goes on to the base. Any other failure is returned,
    // so a refused value is not tried a second time elsewhere.
    if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND)
        return CUserObject::SetSystemAttribute(name, property, value);
    return SUCCEEDED(hr) ? S_OK : hr;
}

// ---- IUserClass ----

STDMETHODIMP CUserClass::get_Name(BSTR* pVal) noexcept
{
    return CopyName(pVal);
}

STDMETHODIMP CUserClass::put_Name(BSTR newVal) noexcept
{
    return SetName(newVal);
}

STDMETHODIMP CUserClass::get_CreateFlags(DWORD* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    *pVal = CreateFlags();
    return S_OK;
}

STDMETHODIMP CUserClass::put_CreateFlags(DWORD newVal) noexcept
{
    VARIANT oldValue, newValue;
    V_VT(&oldValue) = V_VT(&newValue) = VT_I4;
    {
        CLockGuard lock(PropertyLock());
        // The exchange reads the old flags and stores the new ones in one step, so the event
        // reports exactly the value that was replaced.
        V_I4(&oldValue) = LONG(createFlags_.exchange(newVal, std::memory_order_acq_rel));
        V_I4(&newValue) = LONG(newVal);
    }
    // Fired after the property lock is released, so listeners do not run under it.
    if (root_)
        root_->FirePropertyChangeByName(this, L"CreateFlags", &newValue, &oldValue, TRUE);
    return S_OK;
}

STDMETHODIMP CUserClass::get_IconFile(BSTR* pVal) noexcept
{
    if (!pVal)
        return E_POINTER;
    // An empty file name gives an empty string, so a null result means that memory ran out.
    CLockGuard lock(PropertyLock());
    *pVal = SysAllocStringLen(iconFile_.data(), UINT(iconFile_.size()));
    return *pVal ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CUserClass::put_IconFile(BSTR newVal) noexcept
{
    // Built-in classes keep the icons compiled into the program.
    if (id_ < kFirstObjectID)
        return E_FAIL;
    VARIANT oldValue, newValue;
    V_VT(&oldValue) = V_VT(&newValue) = VT_BSTR;
    {
        CLockGuard lock(PropertyLock());
        // The old name is copied before the change, under the same lock, so the event below
        // reports a matching pair.
        V_BSTR(&oldValue) = SysAllocStringLen(iconFile_.data(), UINT(iconFile_.size()));
        try {
            // Null is taken as an empty name. The length comes from the BSTR itself, not from a
            // search for its terminator.
            iconFile_.assign(newVal ? newVal : L"", newVal ? SysStringLen(newVal) : 0);
            iconFromFile_ = LoadIconFromCache(iconFile_.c_str());
        } catch (const std::bad_alloc&) {
            // The old copy is freed on this path too, and no event is fired.
            VariantClear(&oldValue);
            return E_OUTOFMEMORY;
        }
        V_BSTR(&newValue) = SysAllocStringLen(iconFile_.data(), UINT(iconFile_.size()));
    }
    if (root_) {
        root_->FirePropertyChangeByName(this, L"IconFile", &newValue, &oldValue, TRUE);
        root_->FireCustomEventByName(this, L"RefreshIcons");
    }
    // The event calls have returned, so both copies can be freed here.
    VariantClear(&oldValue);
    VariantClear(&newValue);
    return S_OK;
}

// Adds up one number per visited class. A class with 2 properties, a base with 3 and an instance
// class with 1 give 6. A class reached by two base paths is added twice, as the walk visits it
// twice.
HRESULT CUserClass::CountOverHierarchy(const std::function<LONG(CUserClass&)>& count, LONG* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = 0;
    return WalkClassHierarchy([&](CUserObject* cls) {
        if (CUserClass* visited = AsClass(cls))
            *out += count(*visited);
        return S_OK;
    });
}

// Gathers objects from each visited class in walk order and hands them out as one enumeration. The
// list holds bare pointers, so the tree lock is kept from the first one gathered until the
// enumeration is made.
HRESULT CUserClass::ListOverHierarchy(const std::function<void(CUserClass&, std::vector<CUserObject*>&)>& collect,
                                      IEnumUserObjects** out, LONG* count) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return ComBoundary([&] {
        CTreeLockGuard lock;
        std::vector<CUserObject*> items;
        WalkClassHierarchy([&](CUserObject* cls) {
            if (CUserClass* visited = AsClass(cls))
                collect(*visited, items);
            return S_OK;
        });
        return EnumerateObjects(items, AsUserObject(), out, count);
    });
}

namespace {
// Links without a target are left out, so a list can be shorter than the count of its links.
void CollectTargets(const std::vector<CUserReference*>& links, std::vector<CUserObject*>& out)
{
    for (CUserReference* link : links)
        if (CUserObject* target = link->TargetObject())
            out.push_back(target);
}
} // namespace

// Counts the links of the whole hierarchy, not just the direct bases, and includes links that have
// no target.
STDMETHODIMP CUserClass::GetInheritedClassCount(LONG* pVal) noexcept
{
    return CountOverHierarchy([](CUserClass& c) { return LONG(c.baseLinks_.size()); }, pVal);
}

STDMETHODIMP CUserClass::GetInheritedClasses(IEnumUserObjects** ppRet, LONG* pCount) noexcept
{
    return ListOverHierarchy([](CUserClass& c, std::vector<CUserObject*>& out) { CollectTargets(c.baseLinks_, out); },
                             ppRet, pCount);
}

STDMETHODIMP CUserClass::GetCreatableClassCount(LONG* pVal) noexcept
{
    return CountOverHierarchy([](CUserClass& c) { return LONG(c.creatableLinks_.size()); }, pVal);
}

STDMETHODIMP CUserClass::GetCreatableClasses(IEnumUserObjects** ppRet, LONG* pCount) noexcept
{
    return ListOverHierarchy(
        [](CUserClass& c, std::vector<CUserObject*>& out) { CollectTargets(c.creatableLinks_, out); }, ppRet, pCount);
}

// Counts children of the class objects themselves, meaning the members that define the classes,
// not instances of them.
STDMETHODIMP CUserClass::ClassGetObjectCount(LONG* pVal) noexcept
{
    return CountOverHierarchy(
        [](CUserClass& c) {
            LONG n = 0;
            c.GetChildCount(&n, 0);
            return n;
        },
        pVal);
}

// Makes a method that adds up a child count over the hierarchy. The failure of one class ends the
// walk and is returned, and the sum then covers the classes visited up to there. The null test
// comes first because the total is cleared before the walk.
#define KINOVANE_MEMBER_COUNT(Method, ArgType, Child)                                                                  \
    STDMETHODIMP CUserClass::Method(ArgType arg, LONG* pVal) noexcept                                                  \
    {                                                                                                                  \
        if (!pVal)                                                                                                     \
            return E_POINTER;                                                                                          \
        *pVal = 0;                                                                                                     \
        HRESULT result = S_OK;                                                                                         \
        WalkClassHierarchy([&](CUserObject* cls) {                                                                     \
            LONG n = 0;                                                                                                \
            result = cls->Child(arg, &n, 0);                                                                           \
            *pVal += n;                                                                                                \
            return FAILED(result) ? result : S_OK;                                                                     \
        });                                                                                                            \
        return result;                                                                                                 \
    }
KINOVANE_MEMBER_COUNT(ClassGetObjectCountByClass, IUserClass*, GetChildCountByClass)
KINOVANE_MEMBER_COUNT(ClassGetObjectCountByDerivedClass, IUserClass*, GetChildCountByDerivedClass)
KINOVANE_MEMBER_COUNT(ClassGetObjectCountByClassID, DWORD, GetChildCountByClassID)
KINOVANE_MEMBER_COUNT(ClassGetObjectCountByDerivedClassID, DWORD, GetChildCountByDerivedClassID)
#undef KINOVANE_MEMBER_COUNT

STDMETHODIMP CUserClass::ClassGetObjects(IEnumUserObjects** ppRet, LONG* pCount, DWORD flags) noexcept
{
    // The null filter lets members of any class through; the flags are passed on for each class of
    // the hierarchy.
    return ListOverHierarchy(
        [flags](CUserClass& c, std::vector<CUserObject*>& out) { c.CollectMatches(nullptr, flags, out, false); }, ppRet,
        pCount);
}

// Makes a method that lists the members matching a class filter. The result pointer is cleared
// before the filter is made, so a caller never sees a stale pointer if that fails. The filter is
// made once and used for every class; capturing it by reference is sound because the walk ends
// before the method returns.
#define KINOVANE_MEMBER_LIST(Method, ArgType, MakeFilter, Derived)                                                     \
    STDMETHODIMP CUserClass::Method(ArgType arg, IEnumUserObjects** ppRet, LONG* pCount, DWORD flags) noexcept         \
    {                                                                                                                  \
        if (ppRet)                                                                                                     \
            *ppRet = nullptr;                                                                                          \
        ClassFilter filter;                                                                                            \
        if (HRESULT hr = MakeFilter(arg, Derived, filter); FAILED(hr))                                                 \
            return hr;                                                                                                 \
        return ListOverHierarchy(                                                                                      \
            [&](CUserClass& c, std::vector<CUserObject*>& out) { c.CollectMatches(&filter, flags, out, false); },      \
            ppRet, pCount);                                                                                            \
    }
KINOVANE_MEMBER_LIST(ClassGetObjectsByClass, IUserClass*, FilterFromClass, false)
KINOVANE_MEMBER_LIST(ClassGetObjectsByDerivedClass, IUserClass*, FilterFromClass, true)
KINOVANE_MEMBER_LIST(ClassGetObjectsByClassID, DWORD, FilterFromID, false)
KINOVANE_MEMBER_LIST(ClassGetObjectsByDerivedClassID, DWORD, FilterFromID, true)
#undef KINOVANE_MEMBER_LIST

HRESULT CUserClass::NamedMember(LPCWSTR name, const ClassFilter* filter, IUserObject** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!name)
        return E_FAIL;
    CUserObject* found = FindMemberByName(
        name, [filter](CUserObject* m) { return !filter || filter->Matches(m); }, true);
    return HandOut(found, out);
}

STDMETHODIMP CUserClass::ClassGetObjectByName(LPCWSTR Name, IUserObject** ppRet) noexcept
{
    return NamedMember(Name, nullptr, ppRet);
}

// Makes a named lookup limited by a class filter. A member with the right name but the wrong class
// does not end the search, so one further up the hierarchy can still be found.
#define KINOVANE_NAMED_MEMBER(Method, ArgType, MakeFilter, Derived)                                                    \
    STDMETHODIMP CUserClass::Method(LPCWSTR Name, ArgType arg, IUserObject** ppRet) noexcept                           \
    {                                                                                                                  \
        if (ppRet)                                                                                                     \
            *ppRet = nullptr;                                                                                          \
        ClassFilter filter;                                                                                            \
        if (HRESULT hr = MakeFilter(arg, Derived, filter); FAILED(hr))                                                 \
            return hr;                                                                                                 \
        return NamedMember(Name, &filter, ppRet);                                                                      \
    }
KINOVANE_NAMED_MEMBER(ClassGetNamedObjectByClass, IUserClass*, FilterFromClass, false)
KINOVANE_NAMED_MEMBER(ClassGetNamedObjectByDerivedClass, IUserClass*, FilterFromClass, true)
KINOVANE_NAMED_MEMBER(ClassGetNamedObjectByClassID, DWORD, FilterFromID, false)
KINOVANE_NAMED_MEMBER(ClassGetNamedObjectByDerivedID, DWORD, FilterFromID, true)
#undef KINOVANE_NAMED_MEMBER

STDMETHODIMP CUserClass::GetPropertyCount(LONG* pVal) noexcept
{
    // Counts the properties defined by this class alone; GetPropertyTotal adds those of the bases
    // and the instance class.
    if (!pVal)
        return E_POINTER;
    CTreeLockGuard lock;
    *pVal = LONG(properties_.size());
    return S_OK;
}

STDMETHODIMP CUserClass::GetPropertyTotal(LONG* pVal) noexcept
{
    return CountOverHierarchy([](CUserClass& c) { return LONG(c.properties_.size()); }, pVal);
}

STDMETHODIMP CUserClass::GetProperties(IEnumUserObjects** ppRet, LONG* pCount) noexcept
{
    if (ppRet)
        *ppRet = nullptr;
    return ComBoundary([&] {
        CTreeLockGuard lock;
        // The records follow the order of the property children, so the list does too.
        std::vector<CUserObject*> items(properties_.begin(), properties_.end());
        return EnumerateObjects(items, AsUserObject(), ppRet, pCount);
    });
}

STDMETHODIMP CUserClass::GetPropertiesAll(IEnumUserObjects** ppRet, LONG* pCount) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    return ComBoundary([&] {
        CTreeLockGuard lock;
        std::vector<CUserObject*> items;
        // Own properties come first, followed by those of the bases and the instance class. A base
        // property with the same name as an own one is listed as well.
        CollectPropertiesAll(items);
        return EnumerateObjects(items, AsUserObject(), ppRet, pCount);
    });
}

void CUserClass::CollectPropertiesAll(std::vector<CUserObject*>& out)
{
    CTreeLockGuard lock;
    // The walk may not be left by an exception: running out of memory stops it instead.
    const HRESULT walked = WalkClassHierarchy([&](CUserObject* cls) -> HRESULT {
        if (CUserClass* visited = AsClass(cls)) {
            // Caught inside the visitor, turned into a result that stops the walk, and thrown
            // again below once the walk has returned.
            try {
                out.insert(out.end(), visited->properties_.begin(), visited->properties_.end());
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
        }
        return S_OK;
    });
    if (walked == E_OUTOFMEMORY)
        throw std::bad_alloc();
}

STDMETHODIMP CUserClass::ClassGetPropertyByName(LPCWSTR Name, IUserProperty** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    // A null name finds nothing. The fallback also finds properties that the class "Class" defines
    // for classes themselves.
    CUserObject* found = Name ? FindClassProperty(Name, true) : nullptr;
    return HandOutAs(found, IID_PPV_ARGS(ppRet));
}

STDMETHODIMP CUserClass::ClassGetMethodByName(LPCWSTR Name, IUserMethod** ppRet) noexcept
{
    if (!ppRet)
        return E_POINTER;
    *ppRet = nullptr;
    // Without a root or a method class no member can be recognised as a method, so nothing is
    // found.
    CUserObject* method = root_ ? root_->LookupID(kClassMethod) : nullptr;
    CUserObject* found = (Name && method)
                             ? FindMemberByName(
                                   Name, [method](CUserObject* m) { return m->DerivesFromClass(method) == S_OK; }, true)
                             : nullptr;
    return HandOutAs(found, IID_PPV_ARGS(ppRet));
}

HRESULT CUserClass::CanContainRecord(CUserObject* cls) noexcept
{
    CTreeLockGuard lock;
    if (!cls)
        return E_INVALIDARG;
    // Asks the class and its bases before the meta class. Any answer but S_OK, an error included,
    // leads on to the meta class.
    if (AdmitsChildClass(cls) == S_OK)
        return S_OK;
    // What the meta class admits, every class admits.
    return (class_ && class_ != this) ? class_->AdmitsChildClass(cls) : S_FALSE;
}

// A null record gives E_INVALIDARG, so an unresolved class is told apart from the S_FALSE of one
// that is not a base.
HRESULT CUserClass::DerivesFromRecord(CUserObject* cls) noexcept
{
    CTreeLockGuard lock;
    return cls ? ClassDerivesFromObject(cls) : E_INVALIDARG;
}

STDMETHODIMP CUserClass::ClassCanContain(IUserClass* pclass) noexcept
{
    // Taken before the class is resolved and held through the question, so the record cannot leave
    // the tree between the two steps. The methods below do the same.
    CTreeLockGuard lock;
    return CanContainRecord(ResolveClass(pclass));
}

STDMETHODIMP CUserClass::ClassCanContainID(DWORD classID) noexcept
{
    CTreeLockGuard lock;
    return CanContainRecord(ClassRecordByID(classID));
}

STDMETHODIMP CUserClass::ClassCanContainName(LPCWSTR className) noexcept
{
    CTreeLockGuard lock;
    return CanContainRecord(ClassRecordByName(className));
}

STDMETHODIMP CUserClass::ClassDerivesFrom(IUserClass* pclass) noexcept
{
    CTreeLockGuard lock;
    return DerivesFromRecord(ResolveClass(pclass));
}

STDMETHODIMP CUserClass::ClassDerivesFromID(DWORD classID) noexcept
{
    CTreeLockGuard lock;
    // The ID is turned into a class record first; the answer then includes what the meta class
    // derives from.
    return DerivesFromRecord(ClassRecordByID(classID));
}

STDMETHODIMP CUserClass::ClassDerivesFromName(LPCWSTR className) noexcept
{
    CTreeLockGuard lock;
    return DerivesFromRecord(ClassRecordByName(className));
}

} // namespace kinovane
