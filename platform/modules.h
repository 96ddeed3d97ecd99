#pragma once

// The three modules LoadLibraryA knows and their entry points.

#include "platform/win32.h"

#include <vector>

namespace platform
{
namespace detail
{

enum
{
    ModuleHid = 0,
    ModuleCfgMgr = 1,
    ModuleSetupApi = 2,
    ModuleCount = 3
};

struct CEntryPoint
{
    const char* pName;
    FARPROC Address;
};

std::vector<CEntryPoint> ModuleEntryPoints(int Module);

} // namespace detail
} // namespace platform
