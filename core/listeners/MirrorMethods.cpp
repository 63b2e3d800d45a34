/*
 * Carries out the two global mirror methods. Both OnMethodCall overrides lead to RunMirrorCall,
 * which checks and converts the arguments, asks the listener for the pivot, builds the reflection
 * and passes it to the listener's Apply. For a mesh, Apply then comes back to AfterApply here to
 * reverse the winding.
 */
#include "MirrorMethods.h"

#include "com/BestEffort.h"
#include "commands/CharacterMirror.h"

namespace kinovane {

namespace {

bool Read(const VARIANT& given, VARTYPE type, VARIANT& out) noexcept
{
    // VariantChangeType needs an initialised destination. The types asked for here are plain
    // numbers and a boolean, so the result owns nothing to clear.
    VariantInit(&out);
    return SUCCEEDED(VariantChangeType(&out, const_cast<VARIANT*>(&given), 0, type));
}

// The shared reading of both methods' arguments, then the listener's own
// pivot and transform.
HRESULT RunMirrorCall(CGlobalMethodListener& listener, const tagVornMethodCall& call) noexcept
{
    if (call.numParams != 7 || !call.paramValues)
        return E_FAIL;
    const VARIANT& first = call.paramValues[0];
    ComPtr<IUserObject> target;
    if (V_VT(&first) != VT_DISPATCH || !V_DISPATCH(&first) ||
        FAILED(V_DISPATCH(&first)->QueryInterface(IID_PPV_ARGS(target.put()))) || !target)
        return E_FAIL;
    VARIANT direction, origin, x, y, z, all;
    // Every argument is converted before the listener is called, so one that cannot be converted
    // leaves the target untouched.
    if (!Read(call.paramValues[1], VT_I4, direction) || !Read(call.paramValues[2], VT_I4, origin) ||
        !Read(call.paramValues[3], VT_R4, x) || !Read(call.paramValues[4], VT_R4, y) ||
        !Read(call.paramValues[5], VT_R4, z) || !Read(call.paramValues[6], VT_BOOL, all))
        return E_FAIL;
    // VARIANT_TRUE is -1, so the flag is normalised to TRUE or FALSE.
    const LONG whole = V_BOOL(&all) ? TRUE : FALSE;
    tagVertex3d centre{0, 0, 0};
    if (HRESULT hr = listener.GetPivot(target.Get(), V_I4(&origin), V_R4(&x), V_R4(&y), V_R4(&z), whole, &centre);
        FAILED(hr))
        return hr;
    tagMatrix matrix = MirrorAcrossPlane(V_I4(&direction), centre);
    return listener.Apply(target.Get(), &matrix, whole);
}

} // namespace

tagMatrix MirrorAcrossPlane(LONG direction, const tagVertex3d& centre) noexcept
{
    const CVec3 s = MirrorVector(direction);
    tagMatrix m{};
    m.m[0] = s.x, m.m[5] = s.y, m.m[10] = s.z, m.m[15] = 1;
    // Keeps the centre in place: with centre 2 and scale -1 the shift is 2 * (1 + 1) = 4, so x = 5
    // goes to -5 + 4 = -1. A scale of 1 gives no shift.
    m.m[12] = centre.x * (1 - s.x);
    m.m[13] = centre.y * (1 - s.y);
    m.m[14] = centre.z * (1 - s.z);
    return m;
}

HRESULT CMirrorMeshMethod::AfterApply(IUserObject* target, tagMatrix*, LONG bAll)
{
    ComPtr<IMesh> mesh;
    if (!target || FAILED(target->QueryInterface(IID_PPV_ARGS(mesh.put()))) || !mesh)
        return E_FAIL;
    return mesh->FaceReverseOrder(0, bAll);
}

HRESULT CMirrorMeshMethod::OnMethodCall(tagVornEvent& event)
{
    return RunMirrorCall(*this, event.method);
}

HRESULT CMirrorSkeletonMethod::OnMethodCall(tagVornEvent& event)
{
    return RunMirrorCall(*this, event.method);
}

} // namespace kinovane
