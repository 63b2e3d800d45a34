/*
 * Plays the application around the view in tests, answering the calls made on a host from public
 * fields that a test sets or reads. Preferences come from a user-interface root built from the
 * schema text, or from one the test passes in. Listeners are kept in a table that maps the host's
 * own cookie to the object listened to and that object's cookie, and both StopListening and the
 * destructor work from it. Counters and recorded paths let a test check which calls arrived.
 */
#include "ViewTestHost.h"

#include "TestBstr.h"
#include "TextureBlitter.h"
#include "classes/UserClassRoot.h"

#include <gtest/gtest.h>

#include <utility>

namespace kinovane::testing {

// The header's extern declaration, included above, gives this constant external linkage; a const
// at namespace scope would otherwise be local to this source file. The objects under "Preferences"
// set no values of their own except View's MouseConfig, so a changed DefaultValue changes what the
// tests read. The raw literal ends at the first closing parenthesis followed by a double quote, so
// no attribute value may end in a parenthesis.
const wchar_t kViewPreferenceSchema[] = LR"(<schema>
  <ClassFolder name="Classes">
    <Class name="GridPreference">
      <Property name="SnapToGrid" DataType="datatype:Bool" DefaultValue="True"/>
      <Property name="SnapXToGrid" DataType="datatype:Bool" DefaultValue="True"/>
      <Property name="SnapYToGrid" DataType="datatype:Bool" DefaultValue="False"/>
      <Property name="SnapZToGrid" DataType="datatype:Bool" DefaultValue="True"/>
      <Property name="GridColor" DataType="datatype:Color" DefaultValue="0x00102030"/>
      <Property name="MajorGridColor" DataType="datatype:Color" DefaultValue="0x00405060"/>
      <Property name="XAxisColor" DataType="datatype:Color" DefaultValue="0x000000FF"/>
      <Property name="YAxisColor" DataType="datatype:Color" DefaultValue="0x0000FF00"/>
      <Property name="ZAxisColor" DataType="datatype:Color" DefaultValue="0x00FF0000"/>
      <Property name="GridRadius" DataType="datatype:Float" DefaultValue="200"/>
      <Property name="GridSpacing" DataType="datatype:Float" DefaultValue="20"/>
      <Property name="MajorGridSpacing" DataType="datatype:Long" DefaultValue="4"/>
      <Property name="AxisLength" DataType="datatype:Float" DefaultValue="64"/>
    </Class>
    <Class name="FacePreference">
      <Property name="SelectionFillMode" DataType="datatype:Long" DefaultValue="0"/>
      <Property name="SelectionTransparency" DataType="datatype:Float" DefaultValue="0.25"/>
      <Property name="SelectedFaceColor" DataType="datatype:Color" DefaultValue="0x00112233"/>
      <Property name="WireFrameColor" DataType="datatype:Color" DefaultValue="0x00445566"/>
    </Class>
    <Class name="ViewPreference">
      <Property name="BackColor" DataType="datatype:Color" DefaultValue="0x00804020"/>
      <Property name="ToolColor" DataType="datatype:Color" DefaultValue="0x0000FF00"/>
      <Property name="ToolBackFaceColor" DataType="datatype:Color" DefaultValue="0x000000FF"/>
      <Property name="AmbientColor" DataType="datatype:Color" DefaultValue="0x00404040"/>
      <Property name="DiffuseColor" DataType="datatype:Color" DefaultValue="0x00C0C0C0"/>
      <Property name="RedrawAllViewports" DataType="datatype:Bool" DefaultValue="False"/>
      <Property name="CoordSystem" DataType="datatype:Long" DefaultValue="0"/>
      <Property name="AnimationType" DataType="datatype:Long" DefaultValue="0"/>
      <Property name="MouseConfig" DataType="datatype:GestureConfigRef"/>
    </Class>
    <Class name="GestureTool"/>
    <Class name="ViewerObject">
      <CustomEvent name="ContextMenu">
        <Parameter name="x" DataType="datatype:Long"/>
        <Parameter name="y" DataType="datatype:Long"/>
        <Parameter name="showDefault" DataType="datatype:Bool"/>
      </CustomEvent>
    </Class>
    <Class name="GestureConfig">
      <Property name="Left" DataType="datatype:GestureToolRef"/>
      <Property name="Ctrl+Left" DataType="datatype:GestureToolRef"/>
      <Property name="Alt+Left" DataType="datatype:GestureToolRef"/>
      <Property name="Shift+Left" DataType="datatype:GestureToolRef"/>
      <Property name="Ctrl+Alt+Left" DataType="datatype:GestureToolRef"/>
      <Property name="Ctrl+Shift+Left" DataType="datatype:GestureToolRef"/>
      <Property name="Alt+Shift+Left" DataType="datatype:GestureToolRef"/>
      <Property name="Ctrl+Alt+Shift+Left" DataType="datatype:GestureToolRef"/>
      <Property name="Middle" DataType="datatype:GestureToolRef"/>
      <Property name="Ctrl+Middle" DataType="datatype:GestureToolRef"/>
      <Property name="Alt+Middle" DataType="datatype:GestureToolRef"/>
      <Property name="Shift+Middle" DataType="datatype:GestureToolRef"/>
      <Property name="Ctrl+Alt+Middle" DataType="datatype:GestureToolRef"/>
      <Property name="Ctrl+Shift+Middle" DataType="datatype:GestureToolRef"/>
      <Property name="Ctrl+Alt+Shift+Middle" DataType="datatype:GestureToolRef"/>
      <Property name="Right" DataType="datatype:GestureToolRef"/>
      <Property name="Ctrl+Right" DataType="datatype:GestureToolRef"/>
      <Property name="Alt+Right" DataType="datatype:GestureToolRef"/>
      <Property name="Shift+Right" DataType="datatype:GestureToolRef"/>
      <Property name="Ctrl+Alt+Right" DataType="datatype:GestureToolRef"/>
      <Property name="Ctrl+Shift+Right" DataType="datatype:GestureToolRef"/>
      <Property name="Alt+Shift+Right" DataType="datatype:GestureToolRef"/>
      <Property name="Ctrl+Alt+Shift+Right" DataType="datatype:GestureToolRef"/>
      <Method name="OnMouseWheel">
        <Parameter name="pane" DataType="datatype:Short"/>
        <Parameter name="view" DataType="datatype:Short"/>
        <Parameter name="delta" DataType="datatype:Short"/>
      </Method>
    </Class>
    <Class name="VertexPreference">
      <Property name="VertexColor" DataType="datatype:Color" DefaultValue="0x0000FFFF"/>
      <Property name="SelectedVertexColor" DataType="datatype:Color" DefaultValue="0x00FF00FF"/>
      <Property name="VertexSize" DataType="datatype:Float" DefaultValue="5"/>
    </Class>
    <Class name="BonePreference">
      <Property name="BoneColor" DataType="datatype:Color" DefaultValue="0x000000FF"/>
      <Property name="SelectedBoneColorPrimary" DataType="datatype:Color" DefaultValue="0x00FF0000"/>
      <Property name="SelectedBoneColor" DataType="datatype:Color" DefaultValue="0x0000C000"/>
      <Property name="BoneSize" DataType="datatype:Float" DefaultValue="6"/>
    </Class>
    <Class name="NavigationPreference">
      <Property name="ReverseWheel" DataType="datatype:Bool" DefaultValue="True"/>
      <Property name="MoveAmount" DataType="datatype:Float" DefaultValue="2"/>
      <Property name="ZoomAmount" DataType="datatype:Float" DefaultValue="0.5"/>
      <Property name="ForwardAmount" DataType="datatype:Float" DefaultValue="40"/>
    </Class>
    <Class name="AssignmentPreference">
      <Property name="WeightColorMin" DataType="datatype:Color" DefaultValue="0x000000FF"/>
      <Property name="WeightColorMid" DataType="datatype:Color" DefaultValue="0x0000FFFF"/>
      <Property name="WeightColorMax" DataType="datatype:Color" DefaultValue="0x00FF0000"/>
      <Property name="AssignmentTransparency" DataType="datatype:Float" DefaultValue="0.3"/>
      <Property name="ShowAssignmentsBone" DataType="datatype:Dword" DefaultValue="0"/>
      <Property name="ShowAssignmentsVertex" DataType="datatype:Dword" DefaultValue="2"/>
    </Class>
  </ClassFolder>
  <DataTypeFolder name="DataTypes">
    <ObjectRef name="GestureConfigRef" Filter="class:GestureConfig"/>
    <ObjectRef name="GestureToolRef" Filter="class:GestureTool"/>
  </DataTypeFolder>
  <ViewerObject name="Viewer"/>
  <Folder name="Tools">
    <GestureTool name="Left"/>
    <GestureTool name="Ctrl-Left"/>
    <GestureTool name="Alt-Left"/>
    <GestureTool name="Shift-Left"/>
    <GestureTool name="Ctrl-Alt-Left"/>
    <GestureTool name="Ctrl-Shift-Left"/>
    <GestureTool name="Alt-Shift-Left"/>
    <GestureTool name="Ctrl-Alt-Shift-Left"/>
    <GestureTool name="Middle"/>
    <GestureTool name="Ctrl-Middle"/>
    <GestureTool name="Shift-Middle"/>
    <GestureTool name="Ctrl-Alt-Middle"/>
    <GestureTool name="Ctrl-Shift-Middle"/>
    <GestureTool name="Ctrl-Alt-Shift-Middle"/>
    <GestureTool name="Rotate Camera"/>
    <GestureTool name="Ctrl-Right"/>
    <GestureTool name="Alt-Right"/>
    <GestureTool name="Shift-Right"/>
    <GestureTool name="Ctrl-Alt-Right"/>
    <GestureTool name="Ctrl-Shift-Right"/>
    <GestureTool name="Alt-Shift-Right"/>
    <GestureTool name="Ctrl-Alt-Shift-Right"/>
  </Folder>
  <Folder name="MouseConfigurations">
    <GestureConfig name="Default" Left="./Schema/Tools/Left" Ctrl+Left="./Schema/Tools/Ctrl-Left" Alt+Left="./Schema/Tools/Alt-Left" Shift+Left="./Schema/Tools/Shift-Left" Ctrl+Alt+Left="./Schema/Tools/Ctrl-Alt-Left" Ctrl+Shift+Left="./Schema/Tools/Ctrl-Shift-Left" Alt+Shift+Left="./Schema/Tools/Alt-Shift-Left" Ctrl+Alt+Shift+Left="./Schema/Tools/Ctrl-Alt-Shift-Left" Middle="./Schema/Tools/Middle" Ctrl+Middle="./Schema/Tools/Ctrl-Middle" Shift+Middle="./Schema/Tools/Shift-Middle" Ctrl+Alt+Middle="./Schema/Tools/Ctrl-Alt-Middle" Ctrl+Shift+Middle="./Schema/Tools/Ctrl-Shift-Middle" Ctrl+Alt+Shift+Middle="./Schema/Tools/Ctrl-Alt-Shift-Middle" Right="./Schema/Tools/Rotate Camera" Ctrl+Right="./Schema/Tools/Ctrl-Right" Alt+Right="./Schema/Tools/Alt-Right" Shift+Right="./Schema/Tools/Shift-Right" Ctrl+Alt+Right="./Schema/Tools/Ctrl-Alt-Right" Ctrl+Shift+Right="./Schema/Tools/Ctrl-Shift-Right" Alt+Shift+Right="./Schema/Tools/Alt-Shift-Right" Ctrl+Alt+Shift+Right="./Schema/Tools/Ctrl-Alt-Shift-Right"/>
  </Folder>
  <Folder name="Preferences">
    <GridPreference name="Grid"/>
    <FacePreference name="Face"/>
    <ViewPreference name="View" MouseConfig="./Schema/MouseConfigurations/Default"/>
    <VertexPreference name="Vertex"/>
    <BonePreference name="Bone"/>
    <NavigationPreference name="Navigation"/>
    <AssignmentPreference name="Assignments"/>
  </Folder>
</schema>)";

CViewTestHost::CViewTestHost(ComPtr<IUserClassRoot> userInterface) : uiRoot(std::move(userInterface))
{
    // The checks are EXPECT because ASSERT returns from the function, which a constructor does not
    // allow; a failed step is reported and the next one still runs.
    if (!uiRoot) {
        auto* record = new CUserClassRoot();
        // Attach takes over the reference that comes with the new object instead of adding one, so
        // `record` is only a borrowed pointer for the call to InitRoot.
        uiRoot.Attach(static_cast<IUserClassRoot*>(record));
        EXPECT_EQ(record->InitRoot(nullptr, L"UserInterface"), S_OK);
        EXPECT_EQ(uiRoot->Startup(), S_OK);
        EXPECT_EQ(uiRoot->MergeSchemaXML(kViewPreferenceSchema), S_OK);
    }
    // The same root seen through IUserObject, which path lookups, GetUserInterface and listeners
    // on the root need. A root given by the caller goes through this step too, so it must offer
    // that interface.
    EXPECT_EQ(uiRoot.As(&uiTop), S_OK);
}

CViewTestHost::~CViewTestHost()
{
    // Remaining listeners are taken off their objects before the root shuts down. These calls go
    // straight to the objects, so `stops` does not change; entries without an object are simply
    // dropped.
    for (auto& [cookie, registration] : live_)
        if (registration.object)
            registration.object->StopListening(registration.objectCookie);
    live_.clear();
    if (uiRoot)
        uiRoot->Shutdown();
}

ComPtr<IUserObject> CViewTestHost::Preference(const wchar_t* name)
{
    ComPtr<IUserObject> found;
    // The name is that of the object, not of its class: L"Grid" gives "./Schema/Preferences/Grid",
    // an object of class GridPreference. A failed lookup fails the test and shows the path.
    const std::wstring path = std::wstring(L"./Schema/Preferences/") + name;
    EXPECT_EQ(uiTop->GetObjectByPath(path.c_str(), found.put()), S_OK) << path.c_str();
    return found;
}

STDMETHODIMP CViewTestHost::GetUserInterface(IUserObject** out) noexcept
{
    // The getters that hand out a field share this pattern: a null `out` is refused before
    // anything is written, then `out` receives the field, or null with E_FAIL when the field is
    // empty. By COM convention the caller releases what it receives.
    if (!out)
        return E_POINTER;
    *out = uiTop.CopyOut();
    return uiTop ? S_OK : E_FAIL;
}

STDMETHODIMP CViewTestHost::CreateTextureBlitter(ITextureBlitter** out) noexcept
{
    // The qualified name selects the free function of the outer namespace; without it the call
    // would find this member and recurse without end.
    return kinovane::CreateTextureBlitter(out);
}

STDMETHODIMP CViewTestHost::SetSelection(IUserObject* object, ULONG) noexcept
{
    // A null object is accepted and counted as well; it clears the selection, so GetSelection then
    // fails. The flags are ignored.
    ++selections;
    selection = ComPtr<IUserObject>(object);
    return S_OK;
}

STDMETHODIMP CViewTestHost::GetSelection(IUserObject** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = selection.CopyOut();
    return selection ? S_OK : E_FAIL;
}

STDMETHODIMP CViewTestHost::LoadTexture(LPCWSTR path, LONG, ITexture* texture, eTextureFormat) noexcept
{
    // Recorded before the load can be refused, so failed loads show up too; a null path is kept as
    // an empty string.
    texturePaths.push_back(path ? path : L"");
    if (refuseTextures || !texture)
        return E_FAIL;
    // Four equal pixels of four bytes each, so a row of two takes 8 bytes, the pitch passed below.
    // The default 0xFFFF00FF lies in memory as FF 00 FF FF, which in B, G, R, A order is opaque
    // magenta. The requested filter and format play no part.
    ULONG pixels[4] = {textureColor, textureColor, textureColor, textureColor};
    return texture->Create(2, 2, BGRA_8888, 8, reinterpret_cast<BYTE*>(pixels), nullptr, 0);
}

STDMETHODIMP CViewTestHost::GetSelMesh(IMesh** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = selMesh.CopyOut();
    return selMesh ? S_OK : E_FAIL;
}

STDMETHODIMP CViewTestHost::GetSkeleton(ISkeleton** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = skeleton.CopyOut();
    return skeleton ? S_OK : E_FAIL;
}

STDMETHODIMP CViewTestHost::GetSelAnimation(IAnimation** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = selAnimation.CopyOut();
    return selAnimation ? S_OK : E_FAIL;
}

STDMETHODIMP CViewTestHost::GetCharacter(ICharacter** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = character.CopyOut();
    return character ? S_OK : E_FAIL;
}

STDMETHODIMP CViewTestHost::GetSelBone(IBone** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = selBone.CopyOut();
    return selBone ? S_OK : E_FAIL;
}

STDMETHODIMP CViewTestHost::GetDefaultMesh(IMesh** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // `out` is cleared first because nothing else writes it when there is no character. Otherwise
    // the character's own result is passed back unchanged.
    return character ? character->GetDefaultMesh(out) : E_FAIL;
}

STDMETHODIMP CViewTestHost::GetModel(IModel** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // There is no separate model field to keep in step: giving the host another character changes
    // the model as well.
    return character ? character->GetModel(out) : E_FAIL;
}

STDMETHODIMP CViewTestHost::Listen(eEventSourceType source, IKinovaneEvents* listener, ULONG events, ULONG filter,
                                   eListenerType type, LPCWSTR sourcePath, LPCWSTR, ULONG* cookie) noexcept
{
    if (!listener || !cookie)
        return E_POINTER;
    // Counts calls that then fail to register too, so it can exceed the number of live listeners
    // even when nothing was stopped.
    ++listens;
    Registration registration;
    // Only this source is connected to an object. For another source the listener gets a cookie
    // and an entry without an object, and this method sends it no event.
    if (source == esUserInterface) {
        // A path that cannot be resolved ends the call before a cookie is given out or an entry
        // made. Without a path the listener goes on the root.
        if (sourcePath && FAILED(uiTop->GetObjectByPath(sourcePath, registration.object.put())))
            return E_FAIL;
        if (!registration.object)
            registration.object = uiTop;
        // The object issues a cookie of its own, which is stored because the object would not know
        // the host's. The filter path is not passed on; the object gets null in its place.
        if (FAILED(registration.object->Listen(listener, events, filter, type, nullptr, &registration.objectCookie)))
            return E_FAIL;
    }
    *cookie = nextCookie_++;
    // Cookie and entry are in place before the event below, so a listener can already stop itself
    // while handling it. Cookies count up from 1: the first two registrations get 1 and 2, and
    // stopping the first does not make 1 available again.
    live_[*cookie] = registration;
    // The host tells a new listener of refreshes about its root at once.
    if (source == esUserInterface && (events & eventRefresh)) {
        tagVornEvent event{};
        event.size = sizeof event;
        event.type = eventRefresh;
        event.cookie = *cookie;
        event.phase = SOURCE_PHASE;
        // This is the root even when `sourcePath` named another object. It is lent without an
        // added reference, so a listener that keeps it must take its own.
        event.obj = uiTop.Get();
        // Runs before Listen returns, so a listener must be ready for events before it registers.
        // Its result is ignored.
        listener->onEvent(&event);
    }
    return S_OK;
}

STDMETHODIMP CViewTestHost::StopListening(ULONG cookie) noexcept
{
    // Counted before the lookup, so a call with an unknown cookie, such as one stopped earlier,
    // adds to the count although it returns E_INVALIDARG.
    ++stops;
    auto found = live_.find(cookie);
    if (found == live_.end())
        return E_INVALIDARG;
    // The entry holds the object's own cookie, so it can be erased only after this call.
    if (found->second.object)
        found->second.object->StopListening(found->second.objectCookie);
    live_.erase(found);
    return S_OK;
}

ComPtr<ITexture> AddOneColourPalettisedTexture(ICharacter* character, int size, BYTE index, tagPaletteColor color)
{
    ComPtr<IModel> model;
    EXPECT_EQ(character->GetModel(model.put()), S_OK);
    ComPtr<ITexture> texture;
    Bstr name(L"Indexed"), path(L"");
    EXPECT_EQ(model->CreateTexture(name, path, 0, texture.put()), S_OK);
    // EXPECT lets the function run on after a failure, so a missing texture must be caught before
    // Create is called on it; the caller then gets a null pointer.
    if (!texture)
        return texture;
    // One byte per pixel makes a row `size` bytes long, which is the pitch passed to Create. Size
    // 4 with index 7 gives 16 bytes of value 7 and a pitch of 4.
    std::vector<BYTE> indices(std::size_t(size) * std::size_t(size), index);
    // With 256 entries each value a BYTE can hold has its colour, so palette[index] below stays in
    // range whatever index is given.
    std::vector<tagPaletteColor> palette(256, tagPaletteColor{0, 0, 0, 255});
    palette[index] = color;
    EXPECT_EQ(texture->Create(size, size, BGR_8, size, indices.data(), palette.data(), 256), S_OK);
    return texture;
}

} // namespace kinovane::testing
