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

// Whether this process may create files in the program directory: false only when the folder
// exists and this user is denied writing to it (or its file system is read-only).
bool ProgramDirectoryWritable();

// Where the user's own files live (vnt.ini when InstallPath does not name one, ODBCCON.TXT,
// ODBCFAIL.TXT, crash reports), with a trailing '/': the program directory when this process
// may write to it (a build tree, a copy the user unpacked), else UserConfigDirectory() (a
// package installed under /opt), which is created 0700 on first use. Never cached, so a test
// may change the program directory or XDG_CONFIG_HOME between calls.
std::string DataDirectory();

}  // namespace vnt
