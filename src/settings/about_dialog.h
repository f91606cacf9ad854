// The AboutDialog: the program's name, version and where its settings and alarms are kept.
#pragma once

#include "platform/types.h"

// The bytes of one of the program's resources, valid until the next LockResourceData; null
// when there is no such resource, or (after the low-resource end has begun) when it cannot be
// loaded. With `size`, its byte count is stored there.
const void* LockCompiledResource(int id, LPCSTR type, DWORD* size = nullptr);

// Runs the dialog modally over `owner` unless it is open already.
void OpenAboutDialog(HWND owner);
BOOL AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
