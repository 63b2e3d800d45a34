// Each method is one listener of the GlobalFolder class's method call. It
// reads the call's arguments, makes one matrix of them and applies it with
// its own undo: a mesh inside one mesh undo unit, a skeleton's matrices
// inside one undo group of the skeleton.
#include "GlobalMethods.h"

#include "Com_Impl.h"
#include "ToolHelpers.h"
#include "XformTools.h"

#include <array>
#include <string>

namespace kinovane::xformtools {
namespace {

constexpr DWORD kClassMatrix = 56;
// The mesh undo unit's flags: vertices, faces, and what the change announces.
constexpr USHORT kMethodVertexFlags = 1;
constexpr USHORT kMethodFaceFlags = 8;
constexpr ULONG kMethodMeshFlags = 23;

struct MethodText {
    const char* name;
    const wchar_t* undoAll;
    const wchar_t* undoSelection;
};

// What one call carries once its arguments are read.
struct MethodCall {
    ComPtr<IUserObject> object;
    CVec3 amount;
    LONG origin = 0;
    CVec3 user;
    bool all = false;
};

bool ReadAs(const VARIANT& given, VARTYPE type, VARIANT& out) noexcept
{
    VariantInit(&out);
    return SUCCEEDED(VariantChangeType(&out, const_cast<VARIANT*>(&given), 0, type));
}

bool ReadFloat(const VARIANT& given, float& out) noexcept
{
    VARIANT value;
    if (!ReadAs(given, VT_R4, value))
        return false;
    out = V_R4(&value);
    return true;
}

// The arguments of a move call (object, x, y, z, all) or of a rotate or scale
// call (object, x, y, z, origin, userx, usery, userz, all); false for any
// other count, a first argument that is not an object, or a value of the
// wrong kind.
bool ReadCall(const tagVornMethodCall& call, bool withOrigin, MethodCall& out) noexcept
{
    const LONG expected = withOrigin ? 9 : 5;
    if (call.numParams != expected || !call.paramValues)
        return false;
    const VARIANT& first = call.paramValues[0];
    if (V_VT(&first) != VT_DISPATCH || !V_DISPATCH(&first) ||
        FAILED(V_DISPATCH(&first)->QueryInterface(IID_PPV_ARGS(out.object.put()))) || !out.object)
        return false;
    if (!ReadFloat(call.paramValues[1], out.amount.x) || !ReadFloat(call.paramValues[2], out.amount.y) ||
        !ReadFloat(call.paramValues[3], out.amount.z))
        return false;
    if (withOrigin) {
        VARIANT origin;
        if (!ReadAs(call.paramValues[4], VT_I4, origin) || !ReadFloat(call.paramValues[5], out.user.x) ||
            !ReadFloat(call.paramValues[6], out.user.y) || !ReadFloat(call.paramValues[7], out.user.z))
            return false;
        out.origin = V_I4(&origin);
    }
    VARIANT all;
    if (!ReadAs(call.paramValues[expected - 1], VT_BOOL, all))
        return false;
    out.all = V_BOOL(&all) != VARIANT_FALSE;
    return true;
}

// The position of every object below `node` that has a local matrix, each
// its translation added to its parent's; with `all` false only the selected
// ones count, and below a counted one nothing more.
void SumPositions(IUserObject* node, const CVec3& parentPosition, bool all, CVec3& sum, int& count) noexcept
{
    ForEachChild(node, [&](IUserObject* child) {
        CVec3 position = parentPosition;
        CMat4 local;
        const bool hasMatrix = SUCCEEDED(GetObjectMatrix(child, local));
        if (hasMatrix)
            position = CVec3(position.x + local.m[12], position.y + local.m[13], position.z + local.m[14]);
        if (hasMatrix && (all || IsTransformSelected(child))) {
            sum = CVec3(sum.x + position.x, sum.y + position.y, sum.z + position.z);
            ++count;
            if (!all)
                return;
        }
        SumPositions(child, position, all, sum, count);
    });
}

// local := local x m for the root objects (all) or the topmost selected ones.
void TransformObjects(IUserObject* node, const CMat4& m, bool all, bool top) noexcept
{
    ForEachChild(node, [&](IUserObject* child) {
        CMat4 local;
        const bool hasMatrix = SUCCEEDED(GetObjectMatrix(child, local));
        if (hasMatrix && (all ? top : IsTransformSelected(child))) {
            local.Multiply(m);
            SetObjectMatrix(child, local, false);
            return;
        }
        if (!all)
            TransformObjects(child, m, all, false);
    });
}

class CGlobalTransformMethod : public CListenerImpl {
public:
    void Init(MethodFamily family, bool skeleton) noexcept
    {
        family_ = family;
        skeleton_ = skeleton;
        static constexpr MethodText kTexts[3][2] = {
            {{"moveMesh", L"Move Mesh", L"Move Mesh Selection"},
             {"moveSkeleton", L"Move Skeleton", L"Move Skeleton Selection"}},
            {{"rotateMesh", L"Rotate Mesh", L"Rotate Mesh Selection"},
             {"rotateSkeleton", L"Rotate Skeleton", L"Rotate Skeleton Selection"}},
            {{"scaleMesh", L"Scale Mesh", L"Scale Mesh Selection"},
             {"scaleSkeleton", L"Scale Skeleton", L"Scale Skeleton Selection"}},
        };
        text_ = kTexts[int(family)][skeleton ? 1 : 0];
        filterPath_ = L"class:globalfolder/";
        for (const char* c = text_.name; *c; ++c)
            filterPath_ += wchar_t(*c);
    }

    eEventSourceType GetSource() override { return esUserInterface; }
    DWORD GetEvents() override { return eventMethodCall; }
    DWORD GetFilter() override { return lfSource; }
    eListenerType GetType() override { return ltClass; }
    LPCWSTR GetSourcePath() override { return L"class:globalfolder"; }
    LPCWSTR GetFilterPath() override { return filterPath_.c_str(); }

    // Neither marks the call handled nor prevents it: other listeners of
    // the class still hear it.
    HRESULT STDMETHODCALLTYPE onEvent(tagVornEvent* event) noexcept override
    {
        if (!event)
            return E_POINTER;
        if (event->type != eventMethodCall)
            return S_OK;
        MethodCall call;
        if (!ReadCall(event->method, family_ != MethodFamily::Move, call))
            return E_FAIL;
        CMat4 m;
        if (family_ == MethodFamily::Move) {
            m.Translation(call.amount.x, call.amount.y, call.amount.z);
        } else {
            const tagVertex3d o = OriginPoint(call);
            const tagVertex3d amount{call.amount.x, call.amount.y, call.amount.z};
            m = family_ == MethodFamily::Rotate ? RotationAbout(o, amount, CMat4()) : ScalingAbout(o, amount);
        }
        return skeleton_ ? ApplySkeleton(call.object.Get(), m, call.all) : ApplyMesh(call.object.Get(), m, call.all);
    }

    INTERFACE_MAP(CGlobalTransformMethod)
    INTERFACE_ENTRY(IKinovaneEvents)
    END_INTERFACE_MAP()

private:
    const wchar_t* UndoName(bool all) const noexcept { return all ? text_.undoAll : text_.undoSelection; }

    tagVertex3d OriginPoint(const MethodCall& call) const noexcept
    {
        if (call.origin == 0)
            return {0, 0, 0};
        if (call.origin != 1)
            return {call.user.x, call.user.y, call.user.z};
        return Centre(call.object.Get(), call.all);
    }

    tagVertex3d Centre(IUserObject* object, bool all) const noexcept
    {
        tagVertex3d centre{0, 0, 0};
        if (!skeleton_) {
            ComPtr<IMesh> mesh;
            if (SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(mesh.put()))) && mesh &&
                FAILED(mesh->GetCenterOfMass(all ? TRUE : FALSE, &centre)))
                centre = {0, 0, 0};
            return centre;
        }
        ComPtr<ISkeleton> skeleton;
        if (FAILED(object->QueryInterface(IID_PPV_ARGS(skeleton.put()))) || !skeleton)
            return centre;
        CVec3 sum;
        int count = 0;
        SumPositions(object, CVec3(), all, sum, count);
        if (count)
            centre = {sum.x / float(count), sum.y / float(count), sum.z / float(count)};
        return centre;
    }

    HRESULT ApplyMesh(IUserObject* object, CMat4& m, bool all) const noexcept
    {
        ComPtr<IMesh> mesh;
        if (FAILED(object->QueryInterface(IID_PPV_ARGS(mesh.put()))) || !mesh)
            return E_FAIL;
        // Without an undo handler no unit is kept; the transform goes ahead.
        BestEffort(mesh->CreateMeshUndoUnitEx(kMethodVertexFlags, kMethodFaceFlags, kMethodMeshFlags, UndoName(all)));
        return mesh->TransformMesh(&m, all ? TRUE : FALSE);
    }

    HRESULT ApplySkeleton(IUserObject* object, const CMat4& m, bool all) const noexcept
    {
        BestEffort(object->BeginUndoGroup(UndoName(all)));
        TransformObjects(object, m, all, true);
        BestEffort(object->EndUndoGroup(TRUE));
        return S_OK;
    }

    MethodFamily family_ = MethodFamily::Move;
    bool skeleton_ = false;
    MethodText text_{};
    std::wstring filterPath_;
};

// The registration of one family: its two methods and how many of its tools are started.
struct FamilyMethods {
    int users = 0;
    std::array<ComPtr<CComImpl<CGlobalTransformMethod>>, 2> methods;
};

FamilyMethods& Family(MethodFamily family) noexcept
{
    static std::array<FamilyMethods, 3> families;
    return families[size_t(family)];
}

} // namespace

void StartFamilyMethods(MethodFamily family, IEditCharacter* host) noexcept
{
    FamilyMethods& methods = Family(family);
    if (methods.users++ > 0 || !host)
        return;
    for (int i = 0; i < 2; ++i) {
        CComImpl<CGlobalTransformMethod>* made = nullptr;
        if (FAILED(CComImpl<CGlobalTransformMethod>::CreateInstance(&made)))
            continue;
        ComPtr<CComImpl<CGlobalTransformMethod>> method(made);
        method->Init(family, i == 1);
        // A refused registration leaves the method unheard, not the tool unstarted.
        if (SUCCEEDED(method->Connect(host)))
            methods.methods[size_t(i)] = method;
    }
}

void StopFamilyMethods(MethodFamily family) noexcept
{
    FamilyMethods& methods = Family(family);
    if (methods.users == 0 || --methods.users > 0)
        return;
    for (auto& method : methods.methods) {
        if (method)
            BestEffort(method->Disconnect());
        method = nullptr;
    }
}

} // namespace kinovane::xformtools
