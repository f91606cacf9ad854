// What tests read of the help viewer.
#pragma once

#include <string>

#include "platform/types.h"

namespace platform::help {

HWND ViewerWindow();        // 0 while closed
DWORD ViewerContext();      // the context asked for last
std::string ViewerTitle();  // the title of the page shown
int ViewerScroll();         // pixels of the page above the view
int ViewerLinkCount();
int ViewerFocusedLink();    // -1 for none

}  // namespace platform::help
