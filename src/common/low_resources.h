// Termination when memory or a drawing object cannot be had.
#pragma once

#include "platform/types.h"

// The one message of a low-resource end.
extern const char kLowResourcesText[];

// Only the first call acts; always returns 0, which the caller returns as its own failure.
int AbortOnLowResources();
// Releases the window's device context first, then AbortOnLowResources; returns 0.
int ReleaseDcAndAbort(HWND window, HDC dc);
