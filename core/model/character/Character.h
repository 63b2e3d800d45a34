// The character: the root of its own tree (its class root and top object)
// and the ICharacter through which the host, the views, the tools and the
// scripts reach its skeleton, model and animations. A new character starts
// with its children "Animations", "Skeleton", "Model" and a hidden "Temp",
// and merges the built-in character schema after the schema files beside the
// program.
#pragma once

#include "CharacterTransform.h"
#include "com/ComPtr.h"
#include "model/ModelClasses.h"

#include <string>

namespace kinovane {

// The built-in character schema among the program's resources.
inline constexpr UINT kCharacterSchemaResource = 248;
inline constexpr LONG kCharacterVersion = 0x10001;

class CCharacter final
    : public CComInterfaces<CModelRoot, ICharacter, ICharacterTransform, Alias<IDispatch, ICharacter>> {
public:
    CCharacter() noexcept;
    KINOVANE_IMPLEMENT_DISPATCH(ICharacter)

    // Class root start-up, the model's classes, the root as a Character with
    // its fixed children, then the schema files and the built-in schema.
    STDMETHODIMP Startup() noexcept override;

    // ---- ICharacter ----
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return CopyName(pVal); }
    STDMETHODIMP put_Name(BSTR newVal) noexcept override { return SetName(newVal ? newVal : L""); }
    STDMETHODIMP get_BaseDirectory(BSTR* pVal) noexcept override;
    STDMETHODIMP put_BaseDirectory(BSTR newVal) noexcept override;
    STDMETHODIMP get_AnimationCount(LONG* pVal) noexcept override;
    STDMETHODIMP GetSkeleton(ISkeleton** ppSkeleton) noexcept override;
    STDMETHODIMP GetModel(IModel** ppModel) noexcept override;
    STDMETHODIMP GetAnimations(IUserObject** ppFolder) noexcept override;
    STDMETHODIMP GetDefaultMesh(IMesh** ppMesh) noexcept override;
    STDMETHODIMP get_Icon(OLE_HANDLE* pVal) noexcept override;
    STDMETHODIMP GetAnimByID(ULONG animID, IAnimation** ppAnim) noexcept override;
    STDMETHODIMP GetAnimByName(BSTR Name, IAnimation** ppAnim) noexcept override;
    STDMETHODIMP CreateAnimation(BSTR Name, IAnimation** ppAnim) noexcept override;
    STDMETHODIMP GetVersion(LONG* pVersion) noexcept override;
    STDMETHODIMP SetDirty(LONG dirty) noexcept override;
    STDMETHODIMP IsDirty() noexcept override;

    // ---- ICharacterTransform ----
    STDMETHODIMP MoveCharacter(float x, float y, float z) noexcept override;
    STDMETHODIMP RotateCharacter(float x, float y, float z, tagVertex3d center) noexcept override;
    STDMETHODIMP ScaleCharacter(float x, float y, float z, tagVertex3d center) noexcept override;
    STDMETHODIMP MirrorCharacter(LONG mirrorX, LONG mirrorY, LONG mirrorZ, tagVertex3d center) noexcept override;

    // Finds or makes the fixed children; E_FAIL when the animation folder,
    // the skeleton or the model cannot be had.
    HRESULT CreateFixedChildren() noexcept;
    HRESULT OnChildRemoved(CUserObject* child) noexcept override;
    // Attributes by name ask the character's own interface first (Name,
    // BaseDirectory ...), then the object model.
    HRESULT GetSystemAttribute(const wchar_t* name, IUserProperty* property, VARIANT* out) noexcept override;
    HRESULT SetSystemAttribute(const wchar_t* name, IUserProperty* property, const VARIANT* value) noexcept override;
    // Draws the onion skin of the selected animation and every mesh through
    // the view of the render record.
    HRESULT Draw(const tagVornEvent* event) noexcept override;

private:
    HRESULT DrawInView(IEditCharacter* host, ICharacterView* viewer, SHORT pane);
    // The top bones' local matrices times the transform; S_FALSE without a
    // skeleton.
    HRESULT TransformTopBones(const tagMatrix& transform) noexcept;
    // E_FAIL without a default mesh.
    HRESULT TransformDefaultMesh(const tagMatrix& transform, bool reverseFaces, bool rebuildNormals) noexcept;
    HRESULT ApplyToCharacter(const tagMatrix& transform, bool rebuildNormals) noexcept;

    // The cached child, else the first child deriving from the class (cached).
    ComPtr<IUserObject> Child(ComPtr<IUserObject>& cache, DWORD classID) noexcept;

    LONG dirty_ = 0;
    std::wstring baseDirectory_;
    ComPtr<IUserObject> skeleton_, model_, animations_;
};

} // namespace kinovane
