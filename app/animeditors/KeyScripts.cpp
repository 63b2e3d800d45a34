#include "KeyScripts.h"

#include "MeshChange.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "math/Math3d.h"
#include "com/BestEffort.h"
#include "com/ComObject.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>

namespace kinovane::animeditors {

namespace {

// Listens after the snippets' listeners to the calls of EditKey and notes
// whether the answers they left are numbers: the method turns whatever it
// gets into floats, so the runner could not tell afterwards.
class CAnswerCheck final : public CComObject<IKinovaneEvents> {
public:
    bool numbers = true;
    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override
    {
        if (!event || event->type != eventMethodCall || event->method.numRetVals < 3 || !event->method.returnValues)
            return S_OK;
        for (LONG i = 0; i < 3; ++i) {
            const VARTYPE type = V_VT(&event->method.returnValues[i]);
            numbers = numbers && (type == VT_R4 || type == VT_R8 || type == VT_I4 || type == VT_I2);
        }
        return S_OK;
    }
};

const wchar_t* const kListClasses[] = {L"RotateKeyList", L"TranslateKeyList", L"ScaleKeyList"};

void SetValue(IUserObject* object, const wchar_t* name, VARIANT& value) noexcept
{
    BestEffort(object->SetValueByName(name, &value));
    VariantClear(&value);
}

// ---- World space ----
// G is the bone's world matrix at the key's frame (key x rest x parent's
// world) and L the bone's key transform there: a world matrix M wanted for
// the bone takes the key transform M x G^-1 x L.

CVec3 Row(const CMat4& m, int row) noexcept
{
    return {m(row, 0), m(row, 1), m(row, 2)};
}

CMat4 Linear(CMat4 m) noexcept
{
    m(3, 0) = m(3, 1) = m(3, 2) = 0;
    return m;
}

CMat4 Orthonormal(CMat4 m) noexcept
{
    m.Orthonormalize();
    return m;
}

CMat4 Product(std::initializer_list<CMat4> factors) noexcept
{
    CMat4 out;
    for (const CMat4& factor : factors)
        out.Multiply(factor);
    return out;
}

// A direction (a scale along axes) turned by the matrix: its translation
// takes no part, so a bone's scale does not depend on where the bone is.
CVec3 Turned(const CMat4& m, const tagVertex3d& v) noexcept
{
    CVec3 out;
    TransformVec3(Linear(m), v, out);
    return out;
}

// What a script sees of a translation or scaling key in world space.
CVec3 WorldValues(SHORT kind, const CMat4& world) noexcept
{
    return kind == kTranslationKeys ? Row(world, 3) : Turned(Orthonormal(world).GetInverse(), world.GetScale());
}

// The key values that give the bone the world position or scale answered.
CVec3 LocalValues(SHORT kind, const CMat4& world, const CMat4& local, const CVec3& answer) noexcept
{
    if (kind == kTranslationKeys) {
        CMat4 wanted = world;
        wanted(3, 0) = answer.x, wanted(3, 1) = answer.y, wanted(3, 2) = answer.z;
        return Row(Product({wanted, world.GetInverse(), local}), 3);
    }
    const CVec3 scale = Turned(Orthonormal(world), answer), had = world.GetScale();
    const CMat4 wanted = Product(
        {CMat4::FromScaling(scale.x, scale.y, scale.z), CMat4::FromScaling(had.x, had.y, had.z).GetInverse(), world});
    return Product({wanted, world.GetInverse(), local}).GetScale();
}

// The rotation key that turns the bone as the answered world matrix, in
// place and at its scale; a rotation key holds no translation.
CMat4 LocalRotation(const CMat4& world, const CMat4& local, const CMat4& answer) noexcept
{
    const CVec3 scale = world.GetScale(), at = Row(world, 3);
    CMat4 move;
    move.Translation(at.x, at.y, at.z);
    const CMat4 wanted = Product({CMat4::FromScaling(scale.x, scale.y, scale.z), Linear(Orthonormal(answer)), move});
    return Linear(Orthonormal(Product({wanted, world.GetInverse(), local})));
}

// The key transform of the bone whose list `object` is (its parent is the
// bone's key-list set); the identity when there is none.
CMat4 KeyTransformOf(IUserObject* object, LONG frame) noexcept
{
    ComPtr<IUserObject> parent;
    ComPtr<IAnimKeyList> set;
    CMat4 local;
    if (SUCCEEDED(object->GetParent(parent.put())) && parent && SUCCEEDED(parent.As(&set)) &&
        FAILED(set->GetTransformByFrame(frame, &local)))
        local.Identity();
    return local;
}

} // namespace

std::string KeyScriptListenerText(SHORT kind, const std::string& snippet)
{
    if (snippet.empty())
        return {};
    if (kind == kRotationKeys)
        return "local frame = event.method.frame;\r\nlocal keylist = IKeyFrameList(event.obj);\r\nlocal mtxObj = "
               "IMatrix4x4(event.method.mtxObj);\r\nlocal mtx = mtxObj:GetMatrix();\r\n" +
               snippet + "\r\nmtxObj:SetMatrix(mtx);\r\nevent.preventDefault = true;\r\nevent.handled = true;\r\n";
    return "local frame = event.method.frame;\r\nlocal x = event.method.x;\r\nlocal y = event.method.y;\r\nlocal z = "
           "event.method.z;\r\nlocal keylist = IKeyFrameList(event.obj);\r\n" +
           snippet +
           "\r\nevent.method.xRet = x;\r\nevent.method.yRet = y;\r\nevent.method.zRet = z;\r\nevent.preventDefault = "
           "true;\r\nevent.handled = true;\r\n";
}

KeyScriptResult RunKeyScripts(const KeyEditScope& scope, const std::vector<int>& rows, const std::string texts[3],
                              bool worldSpace, IKeyScriptLanguage& language,
                              const std::function<bool(const wchar_t*, const wchar_t*)>& confirm)
{
    KeyScriptResult result;
    if (std::all_of(texts, texts + 3, [](const std::string& text) { return text.empty(); }) || !scope.rows)
        return result;
    result.selected = CountSelectedKeys(*scope.rows, rows, nullptr);
    if (result.selected == 0)
        return result;
    if (result.selected > kKeyScriptQuestionLimit &&
        !(confirm &&
          confirm(L"Run Key Scripts", L"This operation may take several minutes,  do you want to continue?")))
        return result;

    ComPtr<ICharacter> character;
    ComPtr<IUserObject> characterObject, temp;
    ComPtr<IUserClass> keyListClass;
    ComPtr<IUserMethod> editKey, editRotation;
    if (!scope.host || FAILED(scope.host->GetCharacter(character.put())) || !character ||
        FAILED(character.As(&characterObject)) ||
        FAILED(characterObject->GetClassByName(L"KeyFrameList", keyListClass.put())) || !keyListClass ||
        FAILED(keyListClass->ClassGetMethodByName(L"EditKey", editKey.put())) || !editKey ||
        FAILED(keyListClass->ClassGetMethodByName(L"EditRotation", editRotation.put())) || !editRotation)
        return result;
    ComPtr<IMatrix4x4> matrixObject;
    if (SUCCEEDED(characterObject->GetObjectByPath(L"./Temp", temp.put())) && temp)
        BestEffort(temp.As(&matrixObject));

    scope.host->PreventUndoUnits(1);
    bool answering[3] = {};
    for (SHORT kind = kRotationKeys; kind <= kScalingKeys; ++kind)
        answering[kind] =
            language.Install(characterObject.Get(), kind, texts[kind], KeyScriptListenerText(kind, texts[kind])) &&
            !texts[kind].empty();
    ComPtr<CAnswerCheck> check;
    check.Attach(new (std::nothrow) CAnswerCheck());
    ComPtr<IUserObject> classObject, methodObject;
    DWORD checkCookie = 0;
    if (check && SUCCEEDED(keyListClass.As(&classObject)) && SUCCEEDED(editKey.As(&methodObject)))
        BestEffort(classObject->Listen(check.Get(), eventMethodCall, 1, ltClass, methodObject.Get(), &checkCookie));
    scope.host->PreventUndoUnits(0);
    result.ran = true;

    // The bones' world matrices of a frame, taken when its first key comes,
    // before any key of the frame is written.
    std::vector<tagMatrix> worlds(256, CMat4());
    std::vector<ULONG> boneMap(256);
    LONG worldFrame = -1;
    auto worldOf = [&](const KeyOpContext& key) -> CMat4 {
        if (key.frame != worldFrame) {
            std::fill(worlds.begin(), worlds.end(), CMat4());
            if (scope.skeleton)
                BestEffort(scope.skeleton->BuildTransformListFrame(key.frame, scope.animation, worlds.data(),
                                                                   boneMap.data(), 256));
            worldFrame = key.frame;
        }
        return worlds[key.boneID];
    };

    ForEachSelectedKey(
        scope, rows,
        [&](const KeyOpContext& key) {
            if (!key.object)
                return;
            if (key.kind == kRotationKeys) {
                // Without the matrix object no rotation can be handed to the method.
                if (!matrixObject)
                    return;
                CMat4 matrix;
                if (worldSpace)
                    matrix = Orthonormal(worldOf(key));
                else if (FAILED(key.list->GetValues(key.frame, matrix.m, 16)))
                    return;
                if (FAILED(matrixObject->SetMatrix(&matrix)))
                    return;
                VARIANT params[2];
                VariantInit(&params[0]);
                VariantInit(&params[1]);
                V_VT(&params[0]) = VT_I4, V_I4(&params[0]) = key.frame;
                V_VT(&params[1]) = VT_DISPATCH;
                V_DISPATCH(&params[1]) = nullptr;
                IDispatch* dispatch = nullptr;
                if (SUCCEEDED(matrixObject->QueryInterface(IID_PPV_ARGS(&dispatch))))
                    V_DISPATCH(&params[1]) = dispatch;
                const HRESULT hr = editRotation->Invoke(key.object, keyListClass.Get(), params, 2, nullptr, 0);
                VariantClear(&params[1]);
                if (FAILED(hr) || FAILED(matrixObject->GetMatrix(&matrix)))
                    return;
                if (worldSpace)
                    matrix = LocalRotation(worldOf(key), KeyTransformOf(key.object, key.frame), matrix);
                if (SUCCEEDED(key.list->SetValues(key.frame, matrix.m, 16)))
                    ++result.written;
                return;
            }
            // A kind without a snippet has no listener to answer: its keys are left.
            if (!answering[key.kind])
                return;
            float values[3] = {};
            if (worldSpace) {
                const CVec3 seen = WorldValues(key.kind, worldOf(key));
                values[0] = seen.x, values[1] = seen.y, values[2] = seen.z;
            } else if (FAILED(key.list->GetValues(key.frame, values, 3))) {
                return;
            }
            VARIANT params[4], answers[3];
            for (VARIANT& v : params)
                VariantInit(&v);
            for (VARIANT& v : answers)
                VariantInit(&v);
            V_VT(&params[0]) = VT_I4, V_I4(&params[0]) = key.frame;
            for (int i = 0; i < 3; ++i)
                V_VT(&params[i + 1]) = VT_R4, V_R4(&params[i + 1]) = values[i];
            if (check)
                check->numbers = true;
            const HRESULT hr = editKey->Invoke(key.object, keyListClass.Get(), params, 4, answers, 3);
            // An answer that is no number leaves the key as it was.
            bool numbers = SUCCEEDED(hr) && (!check || check->numbers);
            for (int i = 0; i < 3; ++i) {
                numbers = numbers && V_VT(&answers[i]) == VT_R4 && std::isfinite(V_R4(&answers[i]));
                if (numbers)
                    values[i] = V_R4(&answers[i]);
                VariantClear(&answers[i]);
            }
            if (numbers && worldSpace) {
                const CVec3 local = LocalValues(key.kind, worldOf(key), KeyTransformOf(key.object, key.frame),
                                                CVec3(values[0], values[1], values[2]));
                values[0] = local.x, values[1] = local.y, values[2] = local.z;
            }
            if (!numbers)
                ++result.refused;
            else if (SUCCEEDED(key.list->SetValues(key.frame, values, 3)))
                ++result.written;
        },
        kPassUndo | kPassHoldUpdates | kPassKeepEvents, L"Run Edit Key Scripts");

    scope.host->PreventUndoUnits(1);
    if (checkCookie)
        classObject->StopListening(checkCookie);
    language.RemoveAll();
    scope.host->PreventUndoUnits(0);
    return result;
}

bool CSchemaKeyScripts::Install(IUserObject* character, SHORT kind, const std::string&, const std::string& listenerText)
{
    ComPtr<IUserObject> listener;
    const std::wstring path = std::wstring(L"./Schema/Classes/") + kListClasses[kind] + L"/OnEditKey";
    if (!character || FAILED(character->GetObjectByPath(path.c_str(), listener.put())) || !listener)
        return false;
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_BOOL, V_BOOL(&value) = VARIANT_TRUE;
    SetValue(listener.Get(), L"Enabled", value);
    V_VT(&value) = VT_BSTR, V_BSTR(&value) = AnsiToBstr(listenerText);
    SetValue(listener.Get(), L"ScriptCode", value);
    installed_.push_back(listener);
    return true;
}

void CSchemaKeyScripts::RemoveAll()
{
    // Off after the run: a later EditKey of a script runs no snippet.
    for (const ComPtr<IUserObject>& listener : installed_) {
        VARIANT value;
        VariantInit(&value);
        V_VT(&value) = VT_BOOL, V_BOOL(&value) = VARIANT_FALSE;
        SetValue(listener.Get(), L"Enabled", value);
    }
    installed_.clear();
}

} // namespace kinovane::animeditors
