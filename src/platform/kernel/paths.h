// Inside the kernel: where the Windows directory is.
#pragma once

#include <string>

namespace platform::kernel {

// The user's configuration folder: $XDG_CONFIG_HOME (an absolute one), else ~/.config.
std::string ConfigHome();
// The program's Windows-directory variable (ProgramIdentity), else ConfigHome()/NAME, NAME
// being the program's.
std::string WindowsDirectory();
// Creates the directory (and missing parents) owner-only; true when it exists afterwards.
bool MakeWindowsDirectory();
// A plain file name in the Windows directory; a name with a '/' as given.
std::string ProfilePath(const char* fileName);

}  // namespace platform::kernel
