#pragma once
// Loading shared libraries by the names the program asks for, and finding their functions.
//
// The program names its plug-ins as "MmeLink.dll" and so on. A bare name ending in ".dll" (any
// case) stands for the shared object of the same stem with ".so" in the library folder, which is
// the folder of the running program unless a test chose another. Other bare names are looked up
// in that folder as they stand; a name holding a '/' is a path and is used as it stands, with the
// same ".dll" to ".so" mapping.
//
// Libraries are loaded with every symbol bound at once and kept out of the global symbol scope,
// so a library that lacks a symbol it needs fails to load instead of failing later.
#include <string>

// A loaded library. Null means none.
typedef struct LoadedLibrary* LibraryHandle;

// Null when the file is missing or cannot be loaded; the reason is kept for LastLibraryError.
LibraryHandle LoadLibrary(const char* fileName);

// The address of the exported symbol `name`, or null when the library has none.
void* GetProcAddress(LibraryHandle library, const char* name);

// Unloads the library (the count of loads drops by one). False for a null handle or a failure.
bool FreeLibrary(LibraryHandle library);

// What the last failed LoadLibrary on this thread reported; empty when there was none.
std::string LastLibraryError();

// The path LoadLibrary would try for fileName.
std::string LibraryPathFor(const char* fileName);

// The folder holding the running program, without a trailing '/'.
std::string ProgramFolder();

// For tests: libraries are taken from folder instead of the program's folder.
void SetLibraryFolder(const std::string& folder);
// For tests: back to the program's folder.
void ResetLibraryFolder();

// The error mode of the classic loader: whether the system may show its own dialogs when a
// library or drive is missing. Nothing here ever shows one; the mode is only kept, so that code
// which sets it and restores it afterwards reads back what it set.
constexpr unsigned SEM_FAILCRITICALERRORS = 0x0001;
constexpr unsigned SEM_NOOPENFILEERRORBOX = 0x8000;
// Sets the process's mode and returns the previous one.
unsigned SetErrorMode(unsigned mode);
