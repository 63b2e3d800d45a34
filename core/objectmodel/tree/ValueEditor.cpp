/*
 * Holds one process-wide editor function and calls it on request. EditValueInProgram works on its
 * own copy of the current one, and an empty function or a thrown exception both answer false.
 */
#include "tree/ValueEditor.h"

#include "Replaceable.h"

namespace kinovane {

namespace {

CReplaceable<ValueEditor>& Current()
{
    static CReplaceable<ValueEditor> editors;
    return editors;
}

} // namespace

ValueEditor SetValueEditor(ValueEditor editor)
{
    return Current().Replace(std::move(editor));
}

bool EditValueInProgram(IEditCharacter* host, IUserObject* dataType, IUserObject* object, const wchar_t* property,
                        HWND owner) noexcept
{
    const ValueEditor editor = Current().Current();
    try {
        return editor && editor(host, dataType, object, property, owner);
    } catch (...) {
        return false;
    }
}

} // namespace kinovane
