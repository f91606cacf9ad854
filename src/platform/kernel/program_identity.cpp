// The program's identity, handed over once at start-up and read wherever the platform needs
// a name.
#include "platform/program_identity.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
std::atomic<const ProgramIdentity*> identity{nullptr};
}

void SetProgramIdentity(const ProgramIdentity* set) {
  identity = set;
}

const ProgramIdentity& CurrentProgramIdentity() {
  const ProgramIdentity* set = identity;
  if (!set) {
    // Guessing a name would put files in a folder the program never looks at.
    std::fputs("platform: used before the program set its identity (SetProgramIdentity)\n",
               stderr);
    std::abort();
  }
  return *set;
}

}  // namespace platform
