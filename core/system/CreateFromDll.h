// Creation of a COM object from a library shipped beside the program, so that
// its classes work without being registered; registered classes stay the
// fall-back.
#pragma once
#include <objbase.h>
#include <functional>
#include <optional>
#include <string>

// The folder of the program's executable, ending with a backslash; empty when
// the program's path cannot be read.
std::wstring ProgramFolder();

// The folder of a loaded module (a plug-in finds its own folder with the
// module that holds its code), ending with a backslash; empty when the
// module's path cannot be read. Null is the program's executable.
std::wstring ModuleFolder(HMODULE module);

// The full path of fileName in the folder of the program's executable; empty
// when fileName is not a plain file name (a folder part, a drive, "." or "..")
// or the program's path cannot be read.
std::wstring PathBesideProgram(const wchar_t* fileName);

// Loads the library fileName from the program's folder by its full path,
// never through the search order; null when fileName is not a plain file
// name or the library cannot be loaded.
HMODULE LoadLibraryBesideProgram(const wchar_t* fileName);

// The class object of clsid from the DllGetClassObject of that library.
HRESULT GetClassObjectBesideProgram(const wchar_t* dllFileName, REFCLSID clsid, REFIID iid, void** object) noexcept;

// Asks the DllGetClassObject of the library dllFileName beside the program for
// the class; when there is no such library, export, class or instance, the
// object is created with CoCreateInstance instead, and that HRESULT is
// returned. The library stays loaded: the object created lives in its code.
HRESULT CreateFromDll(const wchar_t* dllFileName, REFCLSID clsid, REFIID iid, void** object) noexcept;

// Makes objects of one class as CreateFromDll does, with the same results; the
// library's class object is looked up at the first object and kept for the
// next ones, for callers that make many objects of one class (the library
// stays loaded as with CreateFromDll). Making objects is safe from any thread.
using ClassMaker = std::function<HRESULT(REFIID iid, void** object)>;
ClassMaker ClassMakerFromDll(const wchar_t* dllFileName, REFCLSID clsid);
