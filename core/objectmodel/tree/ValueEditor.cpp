#include "tree/ValueEditor.h"

#include <mutex>

namespace kinovane {

namespace {

struct ValueEditors {
    std::mutex mutex;
    ValueEditor editor;
};

ValueEditors& Current()
{
    static ValueEditors editors;
    return editors;
}

} // namespace

ValueEditor SetValueEditor(ValueEditor editor)
{
    ValueEditors& current = Current();
    std::lock_guard lock(current.mutex);
    std::swap(current.editor, editor);
    return editor;
}

bool EditValueInProgram(IEditCharacter* host, IUserObject* dataType, IUserObject* object, const wchar_t* property,
                        HWND owner) noexcept
{
    ValueEditor editor;
    {
        ValueEditors& current = Current();
        std::lock_guard lock(current.mutex);
        editor = current.editor;
    }
    try {
        return editor && editor(host, dataType, object, property, owner);
    } catch (...) {
        return false;
    }
}

} // namespace kinovane
