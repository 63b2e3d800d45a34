// Keeps a property browser's edit manager in step with the data types of one
// root: every data type of the root (with its drop-down editors, pop-up pages
// and control values) becomes a browser type of the same name, a class
// listener follows their creation, removal and changes, and a request of the
// browser to edit a value of such a type is first offered to the tree as
// eventBeginEdit and otherwise to the program's data-type editor.
#pragma once

#include "Kinovane_h.h"
#include "Properties_h.h"
#include "SinkAdvise.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "events/EventConnection.h"

#include <memory>
#include <vector>

namespace kinovane {

// Shows the program's editor for a data type; sets the record's
// preventDefault when it handled the edit.
using DataTypeEditor = void (*)(IEditCharacter* host, IUserObject* dataType, tagVornEvent* record);

// The program's data-type editor: the value editor the program handed to the
// object model (none until it does, and then nothing is handled).
void ProgramDataTypeEditor(IEditCharacter* host, IUserObject* dataType, tagVornEvent* record) noexcept;

class CSchemaMirror;

// One mirrored data type: listens to its browser type's edit requests.
class CSchemaMirrorSink : public CComObject<IQdPropertyTypeEvents> {
public:
    CSchemaMirrorSink(CSchemaMirror* mirror, IUserObject* dataType, IQdPropertyType* type) noexcept;

    STDMETHODIMP OnEditValue(IQdPropertyType* type, IQdEditRequest* request) noexcept override;

    IUserObject* DataType() const noexcept { return dataType_.Get(); }
    // Starts listening to the browser type's edit requests.
    void Connect();
    // Stops listening; the mirror then no longer reaches it.
    void Disconnect() noexcept;

private:
    ~CSchemaMirrorSink() override = default;

    CSchemaMirror* mirror_; // not counted: the mirror outlives its sinks
    ComPtr<IUserObject> dataType_;
    ComPtr<IQdPropertyType> type_;
    std::unique_ptr<CSinkAdvise> advise_;
};

class CSchemaMirror : public CComObject<IKinovaneEvents> {
public:
    explicit CSchemaMirror(DataTypeEditor editor = &ProgramDataTypeEditor) noexcept : editor_(editor) {}

    // Keeps the three, builds the browser types of every data type of the
    // root and starts listening. The root must not be null.
    HRESULT Attach(IUserClassRoot* root, IQdEditManager* manager, IEditCharacter* host) noexcept;
    // Stops listening and drops every sink; the browser types stay.
    void Detach() noexcept;
    // The browser asks to edit a value of the data type's browser type.
    HRESULT OnEditValue(IUserObject* dataType, IQdEditRequest* request) noexcept;

    STDMETHODIMP onEvent(tagVornEvent* event) noexcept override;

    std::size_t SinkCount() const noexcept { return sinks_.size(); }

private:
    ~CSchemaMirror() override;

    enum class Kind { None, DataType, DropDown, Popup, CtrlValue };
    static Kind KindOf(IUserObject* object) noexcept;

    HRESULT FindMirrorType(IUserObject* object, IQdPropertyType** type) const noexcept;
    HRESULT FindMirrorDropDown(IUserObject* object, IQdDropDownInfo** dropDown) const noexcept;
    HRESULT FindMirrorPopup(IUserObject* object, IQdPopupInfo** popup) const noexcept;
    HRESULT FindMirrorCtrlValue(IUserObject* object, IQdControlValue** value) const noexcept;
    // The browser entry of a schema object of any kind, as its IDispatch.
    HRESULT FindMirrorEntry(IUserObject* object, IDispatch** entry) const noexcept;

    HRESULT MirrorObject(IUserObject* parent, IUserObject* object) noexcept;
    void MirrorTree(IUserObject* parent, IUserObject* object) noexcept;
    void AddVirtualKeyEnums() noexcept;
    void RemoveSinkOf(IUserObject* dataType) noexcept;
    // Removes the browser entry of an object that still bears the name.
    void RemoveMirrorEntry(IUserObject* parent, IUserObject* object, const wchar_t* name) noexcept;

    void OnConstructor(tagVornEvent* event) noexcept;
    void OnDestructor(tagVornEvent* event) noexcept;
    void OnProperty(tagVornEvent* event) noexcept;

    DataTypeEditor editor_;
    std::unique_ptr<CEventConnection> connection_;
    ComPtr<IUserClassRoot> root_;
    ComPtr<IQdEditManager> manager_;
    ComPtr<IEditCharacter> host_;
    std::vector<ComPtr<CSchemaMirrorSink>> sinks_;
};

} // namespace kinovane
