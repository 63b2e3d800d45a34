// A host for the 3D view's tests: a small user-interface root holding the
// preference objects under "./Schema/Preferences", listeners registered on
// it the way the host registers them (a new listener hears one refresh of
// the root at once), a texture blitter, and the character's objects a test
// hands it.
#pragma once

#include "TestHost.h"
#include "com/ComPtr.h"

#include <map>
#include <string>
#include <vector>

namespace kinovane::testing {

// The preference classes and objects that the view reads, with values that
// differ from the view's own defaults where a test looks at them, and the
// mouse configuration "./Schema/MouseConfigurations/Default" of the View
// preference: every gesture names the tool "./Schema/Tools/<gesture with
// '-' for '+'>", but "Right" names "Rotate Camera", "Alt+Middle" names
// nothing and "Alt+Shift+Middle" is no property of its class; and the
// viewer's object "./Schema/Viewer" with the custom event "ContextMenu".
extern const wchar_t kViewPreferenceSchema[];

class CViewTestHost : public CTestHost {
public:
    // The user-interface root holds the preferences above unless one is
    // given (which the host then shuts down with itself).
    explicit CViewTestHost(ComPtr<IUserClassRoot> userInterface = {});
    ~CViewTestHost() override;

    ComPtr<IUserClassRoot> uiRoot;
    ComPtr<IUserObject> uiTop;
    ComPtr<IMesh> selMesh;
    ComPtr<ISkeleton> skeleton;
    // The active character (its default mesh and model follow it), the
    // selected bone and animation; none unless a test sets them.
    ComPtr<ICharacter> character;
    ComPtr<IBone> selBone;
    ComPtr<IAnimation> selAnimation;
    int listens = 0;
    int stops = 0;
    // Texture loads: the paths asked for; each texture becomes 2 x 2
    // pixels of `textureColor` (B, G, R, A bytes of 0xAARRGGBB), or the
    // load fails while `refuseTextures` is set.
    std::vector<std::wstring> texturePaths;
    ULONG textureColor = 0xFFFF00FF;
    bool refuseTextures = false;
    // What SetSelection was last handed, and how often it was called.
    ComPtr<IUserObject> selection;
    int selections = 0;

    // The preference object of that name ("Grid", "View", ...).
    ComPtr<IUserObject> Preference(const wchar_t* name);
    size_t LiveListeners() const { return live_.size(); }

    STDMETHODIMP GetUserInterface(IUserObject** out) noexcept override;
    STDMETHODIMP CreateTextureBlitter(ITextureBlitter** out) noexcept override;
    STDMETHODIMP LoadTexture(LPCWSTR path, LONG filter, ITexture* texture, eTextureFormat format) noexcept override;
    STDMETHODIMP GetSelMesh(IMesh** out) noexcept override;
    STDMETHODIMP SetSelection(IUserObject* object, ULONG flags) noexcept override;
    STDMETHODIMP GetSelection(IUserObject** out) noexcept override;
    STDMETHODIMP GetSkeleton(ISkeleton** out) noexcept override;
    STDMETHODIMP GetSelAnimation(IAnimation** out) noexcept override;
    STDMETHODIMP GetCharacter(ICharacter** out) noexcept override;
    STDMETHODIMP GetSelBone(IBone** out) noexcept override;
    STDMETHODIMP GetDefaultMesh(IMesh** out) noexcept override;
    STDMETHODIMP GetModel(IModel** out) noexcept override;
    STDMETHODIMP Listen(eEventSourceType source, IKinovaneEvents* listener, ULONG events, ULONG filter,
                        eListenerType type, LPCWSTR sourcePath, LPCWSTR filterPath, ULONG* cookie) noexcept override;
    STDMETHODIMP StopListening(ULONG cookie) noexcept override;

private:
    struct Registration {
        ComPtr<IUserObject> object; // none for the character's listeners
        DWORD objectCookie = 0;
    };
    std::map<ULONG, Registration> live_;
    ULONG nextCookie_ = 1;
};

// A `size` x `size` palettised texture of the character's model: every pixel
// is entry `index`, which has `color`; the other entries are opaque black.
ComPtr<ITexture> AddOneColourPalettisedTexture(ICharacter* character, int size, BYTE index, tagPaletteColor color);

} // namespace kinovane::testing
