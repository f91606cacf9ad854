// WinHelp: the platform's help viewer, a window of its own showing the program's help topics
// (the kHelpTopicsType resource, platform/resources.h) by context number.
#pragma once

#include "platform/types.h"

constexpr UINT HELP_CONTEXT = 0x0001;  // data: the context number of the topic
constexpr UINT HELP_QUIT = 0x0002;     // closes the viewer, if it is open
constexpr UINT HELP_CONTENTS = 0x0003; // the contents topic

// The viewer's class and caption: different from every program window's, so a search for
// the program's main window never finds it.
inline constexpr const char* kHelpViewerClass = "QuorvelHelpViewer";

// Opens the viewer (or reuses the open one) at a topic; an unknown context shows a page that
// says there is no help for the item. The viewer has no owner and takes input while a modal
// dialog of the program is open. TRUE on success.
BOOL WinHelp(HWND window, LPCSTR helpFile, UINT command, DWORD data);
