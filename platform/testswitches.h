#pragma once

// Process-wide switches of the platform layer, for tests and benchmarks: which devices are
// listed, where the hidraw backend looks, and the module loader's hooks and counters.
// Thread-safe; meant to be set before the code under test runs.

#include <string>

namespace platform
{

// Real hidraw devices are listed by default; tests switch them off to see only virtual ones.
void SetRealDevicesEnabled(bool Enabled);
bool RealDevicesEnabled();
// Roots of the hidraw backend: sysfs ("/sys": class/hidraw and devices below it) and the
// folder of the hidraw nodes ("/dev"). Fixture tests point them at a prepared tree.
void SetSysfsRoot(const std::string& Root);
void SetDevRoot(const std::string& Root);
std::string SysfsRoot();
std::string DevRoot();

// Module test hooks: make LoadLibraryA of a module fail (ERROR_MOD_NOT_FOUND), or make
// GetProcAddress of one entry point fail (ERROR_PROC_NOT_FOUND). Module names as LoadLibraryA
// takes them ("hid.dll"). ResetModuleHooks clears all hooks.
void SetModuleLoadFails(const std::string& Module, bool Fails);
void SetEntryPointHidden(const std::string& Module, const std::string& EntryPoint, bool Hidden);
void ResetModuleHooks();
// Reference count of a module (LoadLibraryA minus FreeLibrary); 0 = not loaded.
unsigned ModuleReferenceCount(const std::string& Module);
// Calls made to an entry point while its module was not loaded (a caller bug on Windows).
unsigned CallsIntoUnloadedModules();

} // namespace platform
