#include "drivers/driver.h"

namespace platform {

std::unique_ptr<Driver> OpenX11Driver(const char*, std::string& error) {
  error = "the X11 display driver is not built yet; run with --headless";
  return nullptr;
}

}  // namespace platform
