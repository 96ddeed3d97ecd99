#pragma once

// Result codes of the USB HID device layer: 0 is success, every failure has its own code.
// Callers outside the device layer test only for 0.
namespace UsbHidResult
{
constexpr int Ok = 0;
constexpr int IoFailed = 1; // write refused at once, or the wait for a transfer failed
constexpr int OpenFailed = 2;
constexpr int NotOpen = 3;
constexpr int NotRegistered = 5; // device-change notifications
constexpr int AlreadyRegistered = 6;
constexpr int RegisterFailed = 7;
constexpr int UnregisterFailed = 8;
constexpr int NoWindow = 9;
constexpr int StillAbsent = 10; // an arrival found the interface (or a device) still absent
constexpr int Reopened = 11;
constexpr int NotPresent = 12;
constexpr int Changed = 13; // an interface of the manager's devices closed or re-opened
constexpr int NoChange = 14;
constexpr int OtherEvent = 15;
constexpr int SyncWriteFailed = 16; // blocking write or feature-report write refused
constexpr int WriteTimeout = 17;
constexpr int GetFeatureFailed = 18;
constexpr int ReadTimeout = 19;
}
