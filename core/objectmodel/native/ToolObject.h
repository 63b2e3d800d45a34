// The schema tool: an object of class Tool (or of a class derived from it
// without code of its own) that the views drive like a compiled tool. Every
// call of its IVisualPlugin turns into a schema method call on the object,
// so that listeners and scripts implement the tool.
#pragma once

#include "VisualPlugin.h"
#include "classes/PlainObject.h"
#include "com/ComPtr.h"

namespace kinovane {

class CToolObject : public CComInterfaces<CPlainObject, IVisualPlugin2, Alias<IVisualPlugin, IVisualPlugin2>> {
public:
    STDMETHODIMP get_Name(BSTR* pVal) noexcept override { return CopyName(pVal); }
    STDMETHODIMP get_Version(BSTR* pVal) noexcept override;
    STDMETHODIMP get_Key(ULONG* pVal) noexcept override;
    STDMETHODIMP put_Key(ULONG newVal) noexcept override;
    STDMETHODIMP get_Category(BSTR* pVal) noexcept override;
    STDMETHODIMP get_Desc(BSTR* pVal) noexcept override;
    STDMETHODIMP get_flags(ULONG* pVal) noexcept override;
    // Keeps the host and the view (one reference each) until Shutdown.
    STDMETHODIMP Startup(IEditCharacter* host, ICharacterView* view) noexcept override;
    STDMETHODIMP Shutdown() noexcept override;
    STDMETHODIMP SetActive(LONG active) noexcept override;
    STDMETHODIMP SetStartPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    STDMETHODIMP SetCurPoint(LONG button, SHORT pane, SHORT view, float x, float y) noexcept override;
    // The method's Long return value (S_FALSE asks for another point), else 0.
    STDMETHODIMP SetLastPoint(LONG button, SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP OnMouseMove(SHORT pane, SHORT view, float x, float y) noexcept override;
    // A true return value sets the handled flag; anything else leaves it.
    STDMETHODIMP OnSetCursor(SHORT pane, SHORT view, float x, float y, LONG* handled) noexcept override;
    STDMETHODIMP Render(SHORT pane, SHORT view) noexcept override;
    STDMETHODIMP GetIcon(HICON* icon) noexcept override { return CPlainObject::GetIcon(icon); }
    STDMETHODIMP Render2d(SHORT pane, SHORT view) noexcept override;

    IEditCharacter* Host() const noexcept { return host_.Get(); }
    ICharacterView* View() const noexcept { return view_.Get(); }

protected:
    void DetachSelf() noexcept override;

private:
    HRESULT PointCall(const wchar_t* method, LONG button, SHORT pane, SHORT view, float x, float y) noexcept;

    ComPtr<IEditCharacter> host_;
    ComPtr<ICharacterView> view_;
};

CUserObject* NewToolObject();

} // namespace kinovane
