#pragma once

#include "usbhid/usbhidwin.h"

// Run-time loading of "hid.dll", "cfgmgr32.dll" and "setupapi.dll". Process-wide and
// reference-counted: the first LoadHidApi loads, the last UnloadHidApi frees. Holders are
// created and destroyed on one thread, so the count takes no lock.
bool LoadHidApi();
void UnloadHidApi();
bool IsHidApiLoaded();

// The node two levels above DevInst in the device tree; 0 when either step up fails.
void GetGrandparentDevInst(DEVINST* pGrandparent, DEVINST DevInst);

// One forwarder per loaded entry point, named after it. They live in their own namespace so
// they never clash with the system's declarations of the same names; call them qualified.
// A forwarder whose entry point is not loaded returns the entry point's failure value.
namespace UsbHidApi
{
BOOLEAN HidD_GetAttributes(HANDLE HidDeviceObject, PHIDD_ATTRIBUTES Attributes);
void HidD_GetHidGuid(LPGUID HidGuid); // a zeroed GUID when not loaded
BOOLEAN HidD_GetPreparsedData(HANDLE HidDeviceObject, PHIDP_PREPARSED_DATA* PreparsedData);
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA PreparsedData, PHIDP_CAPS Capabilities);
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA PreparsedData);
BOOLEAN HidD_GetNumInputBuffers(HANDLE HidDeviceObject, PULONG NumberBuffers);
BOOLEAN HidD_SetNumInputBuffers(HANDLE HidDeviceObject, ULONG NumberBuffers);

// The string forwarders narrow the UTF-16 result in place to one byte per character (its
// low byte; a character whose low byte is 0 ends the string). A failed call leaves "".
BOOLEAN HidD_GetManufacturerString(HANDLE HidDeviceObject, char* pBuffer, ULONG BufferLength);
BOOLEAN HidD_GetSerialNumberString(HANDLE HidDeviceObject, char* pBuffer, ULONG BufferLength);
BOOLEAN HidD_GetIndexedString(HANDLE HidDeviceObject, ULONG StringIndex, char* pBuffer,
                              ULONG BufferLength);
BOOLEAN HidD_GetProductString(HANDLE HidDeviceObject, char* pBuffer, ULONG BufferLength);

BOOLEAN HidD_GetFeature(HANDLE HidDeviceObject, PVOID ReportBuffer, ULONG ReportBufferLength);
BOOLEAN HidD_SetFeature(HANDLE HidDeviceObject, PVOID ReportBuffer, ULONG ReportBufferLength);

CONFIGRET CM_Locate_DevNodeA(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags);
CONFIGRET CM_Get_Child(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
CONFIGRET CM_Get_Sibling(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
CONFIGRET CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);

BOOL SetupDiOpenDeviceInterfaceA(HDEVINFO DeviceInfoSet, PCSTR DevicePath, DWORD OpenFlags,
                                 PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData);
BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet,
                                      PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A DeviceInterfaceDetailData,
                                      DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                      PSP_DEVINFO_DATA DeviceInfoData);
HDEVINFO SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, HWND hwndParent,
                              DWORD Flags);
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                 const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                 PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);
}
