// Everything the program may call of the platform.
#pragma once

#include "platform/types.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "platform/mmsystem.h"
#include "platform/commdlg.h"
#include "platform/help.h"
