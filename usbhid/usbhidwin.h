#pragma once

// The one place that knows which system provides the Windows HID, device-installation and
// configuration-manager interfaces: Windows itself, or our stand-in for them elsewhere.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// windows.h first: the other headers build on its types.
#include <windows.h>

#include <cfgmgr32.h>
#include <dbt.h>
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
}
// winnls.h makes GetCalendarInfo a macro (GetCalendarInfoA or W), which would rename the
// protocol handler's command in some files and not in others; nothing here uses the NLS call.
#undef GetCalendarInfo
#else
#include "platform/win32.h"
#endif
