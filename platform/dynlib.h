#pragma once

#include <string>

namespace vnt {

// Run-time loaded libraries (dlopen/dlsym) and the program's own directory.
using LibraryHandle = void*;

// Loads a shared library by path (or bare name, searched as the dynamic loader does);
// nullptr on failure, with the reason in LastLibraryError().
LibraryHandle LoadSharedLibrary(const std::string& path);
void* LibrarySymbol(LibraryHandle library, const char* name);
void FreeSharedLibrary(LibraryHandle library);
// The loader's text for the last failure on this thread ("" when none).
std::string LastLibraryError();

// The directory of the running executable, with a trailing '/'. Tests and tools may
// override it (for example to a temporary directory) with SetProgramDirectory.
std::string ProgramDirectory();
void SetProgramDirectory(std::string directory);

}  // namespace vnt
