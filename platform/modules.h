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
// Each module's own list, next to its entry points.
std::vector<CEntryPoint> HidEntryPoints();
std::vector<CEntryPoint> CfgMgrEntryPoints();
std::vector<CEntryPoint> SetupApiEntryPoints();

template <class F>
FARPROC Proc(F Function)
{
    return reinterpret_cast<FARPROC>(Function);
}

} // namespace detail
} // namespace platform
