// The entry point, the ClockWindow and the routing of its messages.
#pragma once

#include "platform/mmsystem.h"
#include "platform/types.h"

// Returns the exit code. The previous instance and the show command are not used.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

// Brings a running instance (and its last active popup) forward; nonzero when one was found.
int FindRunningInstance();
// Sets recaptureOnPaint for "-c" or "/c" (either case) at the start of the line, spaces ignored.
void ParseCommandLine(LPCSTR commandLine);
// Registers the class and creates the ClockWindow; nonzero on success.
int CreateClockWindow(HINSTANCE instance);

LRESULT ClockWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The steps the routing table names.
LRESULT OnCreate(HWND window);
void OnDestroy();
// MM_MCINOTIFY: the chime player first, then the alarm's wave; each takes only its own
// device's notices.
void OnMciNotify(WPARAM code, MCIDEVICEID device);
void OnDesktopChange();
void OnRefresh();
void OnPaint(HWND window);
void OnTimer();
void OnChar(WPARAM ch);
void OnActivateApp(WPARAM active);
LRESULT OnPaletteRealize();
// 1 (alive) when TrueType is enabled and a TrueType font is installed, else 0 after a message.
int CheckTrueType(HWND window);
