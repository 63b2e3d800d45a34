// The fixed class IDs of the built-in classes. Every root that holds one of
// these classes gives it this ID, so code can rely on the numbers.
#pragma once

#include <windows.h>

namespace kinovane {

enum BuiltinClassID : DWORD {
    kClassInstance = 0,
    kClassClass = 1,
    kClassProperty = 2,
    kClassMethod = 3,
    kClassParameter = 4,
    kClassReturnValue = 5,
    kClassEnumList = 6,
    kClassEnumVal = 7,
    kClassCreate = 8,
    kClassInherit = 9,
    kClassDataType = 10,
    kClassShortcut = 11,
    kClassChild = 12,
    kClassDefaultValue = 13,
    kClassCustomEvent = 14,
    kClassExtension = 15,
    kClassToolShortcut = 16,
    kClassTimer = 18,
    kClassToolWrapper = 32,
    kClassText = 66,
    kClassBool = 67,
    kClassFloat = 68,
    kClassLong = 69,
    kClassColor = 70,
    kClassEnum = 71,
    kClassPercent = 72,
    kClassFile = 73,
    kClassFlags = 74,
    kClassStatic = 75,
    kClassCLSID = 76,
    kClassInvoke = 77,
    kClassObjectRef = 78,
    kClassDouble = 80,
    kClassChar = 81,
    kClassByte = 82,
    kClassShort = 83,
    kClassWord = 84,
    kClassDword = 85,
    kClassObjectPath = 86,
    kClassCollection = 87,
    kClassInt = 88,
    kClassUint = 89,
    kClassUnknown = 90,
    kClassDropDown = 95,
    kClassPopup = 96,
    kClassCtrlValue = 97,
    kClassFolder = 100,
    kClassDataTypeFolder = 104,
    kClassClassFolder = 105,
    kClassEnumListFolder = 106,
    kClassShortcutFolder = 109,
    kClassGlobalFolder = 111,
    kClassExtensionFolder = 112,
    kClassScript = 120,
    kClassUIScript = 121,
    kClassListener = 122,
    kClassLocalListener = 123,
    kClassGlobalListener = 124,
    kClassBinding = 126,
    kClassToggleBoolScript = 128,
};

// Property flags, as the enumeration list "PropertyFlags" names them.
enum PropertyFlag : DWORD {
    kPropHidden = 1,
    kPropEmulated = 2,
    kPropReadOnly = 4,
    kPropNoPersist = 8,
    kPropUseMin = 16,
    kPropUseMax = 32,
    kPropID = 64,
    kPropRequired = 128,
};

} // namespace kinovane
