/*
 * Keeps the program's one driver in a function-local static built on first use; a new driver
 * replaces and destroys the old one, and asking before one is set aborts.
 */
#include "drivers/driver.h"

#include <cstdio>
#include <cstdlib>

#include "platform/program_identity.h"

namespace platform {

namespace {
std::unique_ptr<Driver>& Slot() {
  static std::unique_ptr<Driver> driver;
  return driver;
}
}  // namespace

Driver& CurrentDriver() {
  if (!Slot()) {
    std::fprintf(stderr, "%s: no display driver was set\n", CurrentProgramIdentity().name);
    std::abort();
  }
  return *Slot();
}

void SetCurrentDriver(std::unique_ptr<Driver> driver) { Slot() = std::move(driver); }

bool HaveCurrentDriver() { return Slot() != nullptr; }

}  // namespace platform
