// Operations of the root whose machinery (schema XML) is not built yet.
#include "UserClassRoot.h"

namespace kinovane {

STDMETHODIMP CUserClassRoot::GetSchemaXML(BSTR* pbstrXML) noexcept
{
    if (pbstrXML)
        *pbstrXML = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP CUserClassRoot::MergeSchemaXML(LPCWSTR) noexcept { return E_NOTIMPL; }
STDMETHODIMP CUserClassRoot::MergeSchemaXMLFile(LPCWSTR) noexcept { return E_NOTIMPL; }
STDMETHODIMP CUserClassRoot::SaveSchemaXMLToStream(IStream*, ULONG*) noexcept { return E_NOTIMPL; }
STDMETHODIMP CUserClassRoot::MergeSchemaXMLFromStream(IStream*, ULONG) noexcept { return E_NOTIMPL; }

} // namespace kinovane
