// TODO(gdi): temporary weak stand-ins until branches kernel (fault switch) and core (window
// canvases) are merged; the real definitions replace these. Remove this file then.
#include "internal/fault_injection.h"
#include "internal/window_surface.h"

namespace platform::internal {

__attribute__((weak)) bool CountResourceCreation() { return true; }
__attribute__((weak)) bool GetWindowCanvas(HWND, WindowCanvas&) { return false; }
__attribute__((weak)) void PresentCanvas(HWND, const RECT&) {}

}  // namespace platform::internal
