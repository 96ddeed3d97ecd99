#pragma once

// The one place that knows which system provides the Windows HID, device-installation and
// configuration-manager interfaces: Windows itself, or our stand-in for them elsewhere.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <dbt.h>
#include <setupapi.h>
#include <cfgmgr32.h>
extern "C" {
#include <hidsdi.h>
}
#else
#include "platform/win32.h"
#endif
