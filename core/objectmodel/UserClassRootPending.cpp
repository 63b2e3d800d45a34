// Operations of the root whose machinery (events raised by the views) is not
// built yet.
#include "UserClassRoot.h"

namespace kinovane {

STDMETHODIMP CUserClassRoot::FireDblClick(IUserObject*, LONG) noexcept { return E_NOTIMPL; }
STDMETHODIMP CUserClassRoot::FireSelChange(IUserObject*, DWORD) noexcept { return E_NOTIMPL; }
// The effect is not written, so a caller must not read one from it after this answer.
STDMETHODIMP CUserClassRoot::FireDropEffect(IUserObject*, IUserObject*, DWORD, DWORD*) noexcept { return E_NOTIMPL; }
STDMETHODIMP CUserClassRoot::FireDrop(IUserObject*, IUserObject*, DWORD, DWORD) noexcept { return E_NOTIMPL; }
STDMETHODIMP CUserClassRoot::FireRender(IEditCharacter*, ICharacterView*, SHORT, SHORT) noexcept { return E_NOTIMPL; }
// Does not reach DispatchEvent, so no listener hears an event passed in here.
STDMETHODIMP CUserClassRoot::FireEvent(IUserObject*, tagVornEvent*) noexcept { return E_NOTIMPL; }
// Neither form announces anything to listeners; inside the tree, RaisePropertyChange is the call
// that announces a changed value.
STDMETHODIMP CUserClassRoot::NotifyPropertyChangedByName(IUserObject*, LPCWSTR) noexcept { return E_NOTIMPL; }
STDMETHODIMP CUserClassRoot::NotifyPropertyChanged(IUserObject*, DISPID) noexcept { return E_NOTIMPL; }

} // namespace kinovane
