// LoadLibraryA / GetProcAddress / FreeLibrary over the three built-in modules, with test hooks.

#include "platform/modules.h"
#include "platform/internal.h"
#include "platform/testswitches.h"

#include <atomic>
#include <set>
#include <strings.h>

namespace platform
{
namespace detail
{

namespace
{

// One record per built-in module: its address serves as the module handle, References counts
// LoadLibraryA calls not yet matched by FreeLibrary, LoadFails makes LoadLibraryA fail, and Hidden
// lists entry point names that GetProcAddress will not resolve.
struct CModule
{
    explicit CModule(const char* pModuleName)
        : pName(pModuleName)
    {}
    const char* pName;
    // Atomic so that NoteCall and ModuleReferenceCount can read it without taking g_ModuleLock.
    std::atomic<unsigned> References{0};
    bool LoadFails = false;
    std::set<std::string> Hidden;
};

struct CModules
{
    CModule Items[ModuleCount] = {CModule("hid.dll"), CModule("cfgmgr32.dll"),
                                  CModule("setupapi.dll")};
};
CLasting<CModules> g_ModulesStore;
// FindModule's index is passed to ModuleEntryPoints, so this array order must agree with
// ModuleHid, ModuleCfgMgr and ModuleSetupApi.
CModule (&g_Modules)[ModuleCount] = g_ModulesStore.Value.Items;
// Hooks and load/free; the counts are also read without it.
CLasting<std::mutex> g_ModuleLockStore;
std::mutex& g_ModuleLock = g_ModuleLockStore.Value;
std::atomic<unsigned> g_UnloadedCalls{0};

// "HID.DLL", "hid" and "hid.dll" name the same module, as on Windows.
int FindModule(const std::string& Name)
{
    for (int i = 0; i < ModuleCount; ++i)
    {
        const std::string Full = g_Modules[i].pName;
        // Drops the four-character ".dll" suffix, so "setupapi.dll" also matches "setupapi"; every
        // entry ends in ".dll", so the size never underflows.
        const std::string Base = Full.substr(0, Full.size() - 4);
        if (strcasecmp(Name.c_str(), Full.c_str()) == 0
            || strcasecmp(Name.c_str(), Base.c_str()) == 0)
            return i;
    }
    return -1;
}

// A handle is valid only if it equals the address of one of the entries; any other pointer,
// including null, gives -1.
int ModuleOfHandle(HMODULE Handle)
{
    for (int i = 0; i < ModuleCount; ++i)
        if (reinterpret_cast<HMODULE>(&g_Modules[i]) == Handle)
            return i;
    return -1;
}

} // namespace

// Counts a call into a module whose reference count is zero, meaning it was never loaded or has
// been freed as often as it was loaded.
void NoteCall(int Module)
{
    if (g_Modules[Module].References.load() == 0)
        ++g_UnloadedCalls;
}

std::vector<CEntryPoint> ModuleEntryPoints(int Module)
{
    switch (Module)
    {
        case ModuleHid: return HidEntryPoints();
        case ModuleCfgMgr: return CfgMgrEntryPoints();
        case ModuleSetupApi: return SetupApiEntryPoints();
        // An out-of-range index yields no entry points, so any name lookup on it fails.
        default: return {};
    }
}

} // namespace detail

void SetModuleLoadFails(const std::string& Module, bool Fails)
{
    std::lock_guard<std::mutex> Lock(detail::g_ModuleLock);
    const int i = detail::FindModule(Module);
    // An unknown module name is silently ignored.
    if (i >= 0)
        detail::g_Modules[i].LoadFails = Fails;
}

void SetEntryPointHidden(const std::string& Module, const std::string& EntryPoint, bool Hidden)
{
    std::lock_guard<std::mutex> Lock(detail::g_ModuleLock);
    const int i = detail::FindModule(Module);
    if (i < 0)
        return;
    if (Hidden)
        detail::g_Modules[i].Hidden.insert(EntryPoint);
    else
        detail::g_Modules[i].Hidden.erase(EntryPoint);
}

// Only the hooks are cleared; reference counts and the unloaded-call count are left as they are.
void ResetModuleHooks()
{
    std::lock_guard<std::mutex> Lock(detail::g_ModuleLock);
    for (auto& Module : detail::g_Modules)
    {
        Module.LoadFails = false;
        Module.Hidden.clear();
    }
}

unsigned ModuleReferenceCount(const std::string& Module)
{
    const int i = detail::FindModule(Module);
    return i < 0 ? 0 : detail::g_Modules[i].References.load();
}

unsigned CallsIntoUnloadedModules()
{
    return detail::g_UnloadedCalls.load();
}

} // namespace platform

using namespace platform::detail;

HMODULE LoadLibraryA(LPCSTR lpLibFileName)
{
    if (!lpLibFileName)
    {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> Lock(g_ModuleLock);
    const int i = FindModule(lpLibFileName);
    if (i < 0 || g_Modules[i].LoadFails)
    {
        SetError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Every load returns the same handle and adds one reference, so FreeLibrary must be called
    // once per load before calls count as unloaded.
    ++g_Modules[i].References;
    SetError(ERROR_SUCCESS);
    return reinterpret_cast<HMODULE>(&g_Modules[i]);
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    std::lock_guard<std::mutex> Lock(g_ModuleLock);
    const int i = ModuleOfHandle(hModule);
    // A handle whose references have all been freed is rejected the same way as an unknown one.
    if (i < 0 || g_Modules[i].References.load() == 0)
    {
        SetError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Ordinals (values below 0x10000 in place of a name) are not exported.
    if (!lpProcName || reinterpret_cast<std::uintptr_t>(lpProcName) < 0x10000)
    {
        SetError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // A hidden name skips the search entirely and ends in ERROR_PROC_NOT_FOUND.
    if (!g_Modules[i].Hidden.count(lpProcName))
        for (const auto& Entry : ModuleEntryPoints(i))
            if (std::string(Entry.pName) == lpProcName)
            { // names are case-sensitive
                SetError(ERROR_SUCCESS);
                return Entry.Address;
            }
    SetError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    std::lock_guard<std::mutex> Lock(g_ModuleLock);
    const int i = ModuleOfHandle(hLibModule);
    if (i < 0 || g_Modules[i].References.load() == 0)
    {
        SetError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    // Reached only when the count is above zero, so it cannot wrap below zero.
    --g_Modules[i].References;
    SetError(ERROR_SUCCESS);
    return TRUE;
}
