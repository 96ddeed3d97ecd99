#pragma once

// The Windows types, constants, records and calls that the USB HID device layer uses, for Linux.
// Names and meanings follow the documented Win32 API; the code behind them (platform/*.cpp)
// runs over Linux hidraw and over in-process virtual devices (platform/virtualhid.h).
//
// The entry points of "hid.dll", "cfgmgr32.dll" and "setupapi.dll" are deliberately NOT
// declared here as functions: the device layer declares forwarders of the same names in its own
// namespace and gets the addresses through LoadLibraryA / GetProcAddress. What each module
// exports is listed below, with the pointer types in namespace platform.
//
// This is a 64-bit build: record sizes differ from a 32-bit Windows build (SP_DEVINFO_DATA and
// SP_DEVICE_INTERFACE_DATA are 32 bytes, the fixed part of SP_DEVICE_INTERFACE_DETAIL_DATA_A is
// 8). Callers set cbSize with sizeof; the layer checks it as Windows does
// (ERROR_INVALID_USER_BUFFER when it is wrong).

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Basic types (fixed widths as on Windows: ULONG and LONG are 32-bit here too)

#define WINAPI
#define CALLBACK

typedef int BOOL;
typedef std::uint8_t BOOLEAN;
typedef std::uint8_t BYTE;
typedef std::uint8_t UCHAR;
typedef char CHAR;
typedef std::int16_t SHORT;
typedef std::uint16_t USHORT;
typedef std::uint16_t WORD;
typedef std::int32_t INT;
typedef std::uint32_t UINT;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::uint32_t DWORD;
typedef std::intptr_t INT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef char16_t WCHAR;
typedef LONG NTSTATUS;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef CHAR* PCHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef CHAR* DEVINSTID_A;
typedef const CHAR* PCSTR;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef ULONG* PULONG;
typedef BOOL* LPBOOL;

typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HMODULE;
typedef HMODULE HINSTANCE;
typedef PVOID HDEVINFO;
typedef PVOID HDEVNOTIFY;
typedef DWORD DEVINST;
typedef DWORD* PDEVINST;
typedef DWORD DEVNODE;
typedef DWORD CONFIGRET;
typedef USHORT USAGE;

// An entry point returned by GetProcAddress. Declared with no arguments and no result (on
// Windows it returns INT_PTR) so that casting it to the real signature with reinterpret_cast
// stays free of -Wcast-function-type warnings.
typedef void(WINAPI* FARPROC)(void);

#define TRUE 1
#define FALSE 0
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INFINITE 0xFFFFFFFFu
#define MAX_PATH 260
#define ANYSIZE_ARRAY 1

// ---------------------------------------------------------------------------------------------
// GUID

typedef struct _GUID
{
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID, *LPGUID;
typedef const GUID* LPCGUID;

inline bool operator==(const GUID& A, const GUID& B)
{
    if (A.Data1 != B.Data1 || A.Data2 != B.Data2 || A.Data3 != B.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (A.Data4[i] != B.Data4[i])
            return false;
    return true;
}
inline bool operator!=(const GUID& A, const GUID& B)
{
    return !(A == B);
}
inline bool IsEqualGUID(const GUID& A, const GUID& B)
{
    return A == B;
}

// Device-interface class of HID collections (what HidD_GetHidGuid returns):
// {4D1E55B2-F16F-11CF-88CB-001111000030}
constexpr GUID GUID_DEVINTERFACE_HID = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// Device setup class "HIDClass" (SP_DEVINFO_DATA.ClassGuid of HID collections):
// {745A17A0-74D3-11D0-B6FE-00A0C90F57DA}
constexpr GUID GUID_DEVCLASS_HIDCLASS = {
    0x745A17A0, 0x74D3, 0x11D0, {0xB6, 0xFE, 0x00, 0xA0, 0xC9, 0x0F, 0x57, 0xDA}};

// ---------------------------------------------------------------------------------------------
// Errors (GetLastError)

#define ERROR_SUCCESS 0u
#define NO_ERROR 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_INVALID_DATA 13u
#define ERROR_BAD_LENGTH 24u
#define ERROR_GEN_FAILURE 31u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_PROC_NOT_FOUND 127u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_NO_MORE_ITEMS 259u
#define ERROR_NOT_OWNER 288u
#define ERROR_OPERATION_ABORTED 995u
#define ERROR_IO_INCOMPLETE 996u
#define ERROR_IO_PENDING 997u
#define ERROR_NOACCESS 998u
#define ERROR_INVALID_FLAGS 1004u
#define ERROR_DEVICE_NOT_CONNECTED 1167u
#define ERROR_NOT_FOUND 1168u
#define ERROR_INVALID_USER_BUFFER 1784u
// setupapi's own codes (APPLICATION_ERROR_MASK | ERROR_SEVERITY_ERROR | n)
#define ERROR_NO_SUCH_DEVICE_INTERFACE 0xE000020Bu
#define ERROR_INVALID_CLASS 0xE0000209u

// Overlapped record status while an operation is in flight (OVERLAPPED.Internal)
#define STATUS_PENDING 0x00000103u
#define HasOverlappedIoCompleted(lpOverlapped) (((DWORD)(lpOverlapped)->Internal) != STATUS_PENDING)

// ---------------------------------------------------------------------------------------------
// Files, waits, events, mutexes

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_FLAG_OVERLAPPED 0x40000000u

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_IO_COMPLETION 0x000000C0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu

typedef struct _SECURITY_ATTRIBUTES
{
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Internal: status of the operation (STATUS_PENDING while in flight); InternalHigh: bytes
// transferred. Offset/OffsetHigh are unused by HID devices (Windows overlays them with a
// pointer in an anonymous union, which ISO C++ does not allow).
typedef struct _OVERLAPPED
{
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef void(WINAPI* LPOVERLAPPED_COMPLETION_ROUTINE)(DWORD dwErrorCode,
                                                      DWORD dwNumberOfBytesTransfered,
                                                      LPOVERLAPPED lpOverlapped);

// Paths: a virtual device's path is "\\?\hid#..." as CreateFileA takes it (see virtualhid.h);
// a real device's path is its hidraw node, "/dev/hidrawN" (below the settable /dev root).
// dwCreationDisposition must be OPEN_EXISTING; only HID device paths open.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// I/O on HID handles moves whole reports: a read takes a buffer of at least
// InputReportByteLength and returns one report, a write gives exactly OutputReportByteLength
// (ERROR_INVALID_USER_BUFFER otherwise). Pending I/O ends with ERROR_OPERATION_ABORTED on
// CancelIo (the calling thread's I/O), CloseHandle and the exit of the issuing thread, and with
// ERROR_DEVICE_NOT_CONNECTED when the device goes away. ReadFileEx's routine runs on the issuing
// thread in its next alertable wait (WaitForSingleObjectEx / SleepEx with bAlertable TRUE).
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
BOOL ReadFileEx(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                LPOVERLAPPED lpOverlapped, LPOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine);
BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped,
                         LPDWORD lpNumberOfBytesTransferred, BOOL bWait);
BOOL CancelIo(HANDLE hFile);

// Events are unnamed (a null or empty name; a name fails with ERROR_NOT_SUPPORTED). Named
// mutexes exist across processes (under $XDG_RUNTIME_DIR); their ownership is per process.
// WaitForSingleObject(Ex) waits on events and mutexes; other handles give WAIT_FAILED.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
BOOL ReleaseMutex(HANDLE hMutex);
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds, BOOL bAlertable);
DWORD SleepEx(DWORD dwMilliseconds, BOOL bAlertable);
void Sleep(DWORD dwMilliseconds);
BOOL CloseHandle(HANDLE hObject);
DWORD GetLastError(void);
void SetLastError(DWORD dwErrCode);
DWORD GetTickCount(void);

// ---------------------------------------------------------------------------------------------
// Modules: LoadLibraryA knows "hid.dll", "cfgmgr32.dll" and "setupapi.dll" (case-insensitive,
// ".dll" may be left out), reference-counted per module.

HMODULE LoadLibraryA(LPCSTR lpLibFileName);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);

// ---------------------------------------------------------------------------------------------
// Device-change notification (bookkeeping only: no window receives WM_DEVICECHANGE here)

#define WM_DEVICECHANGE 0x0219u
#define DBT_DEVICEARRIVAL 0x8000u
#define DBT_DEVICEQUERYREMOVE 0x8001u
#define DBT_DEVICEQUERYREMOVEFAILED 0x8002u
#define DBT_DEVICEREMOVEPENDING 0x8003u
#define DBT_DEVICEREMOVECOMPLETE 0x8004u
#define DBT_DEVICETYPESPECIFIC 0x8005u
#define DBT_DEVTYP_OEM 0x00000000u
#define DBT_DEVTYP_VOLUME 0x00000002u
#define DBT_DEVTYP_PORT 0x00000003u
#define DBT_DEVTYP_DEVICEINTERFACE 0x00000005u
#define DBT_DEVTYP_HANDLE 0x00000006u
#define DEVICE_NOTIFY_WINDOW_HANDLE 0x00000000u
#define DEVICE_NOTIFY_SERVICE_HANDLE 0x00000001u
#define DEVICE_NOTIFY_ALL_INTERFACE_CLASSES 0x00000004u

typedef struct _DEV_BROADCAST_HDR
{
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
} DEV_BROADCAST_HDR, *PDEV_BROADCAST_HDR;

typedef struct _DEV_BROADCAST_DEVICEINTERFACE_A
{
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    char dbcc_name[1];
} DEV_BROADCAST_DEVICEINTERFACE_A, *PDEV_BROADCAST_DEVICEINTERFACE_A;

// hRecipient must be non-null; NotificationFilter a DEV_BROADCAST_DEVICEINTERFACE_A whose
// dbcc_size is at least its fixed part and dbcc_devicetype DBT_DEVTYP_DEVICEINTERFACE.
HDEVNOTIFY RegisterDeviceNotificationA(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY Handle);

// ---------------------------------------------------------------------------------------------
// HID library records

typedef struct _HIDD_ATTRIBUTES
{
    ULONG Size;
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
} HIDD_ATTRIBUTES, *PHIDD_ATTRIBUTES;

typedef struct _HIDP_PREPARSED_DATA* PHIDP_PREPARSED_DATA;

typedef struct _HIDP_CAPS
{
    USAGE Usage;
    USAGE UsagePage;
    USHORT InputReportByteLength;
    USHORT OutputReportByteLength;
    USHORT FeatureReportByteLength;
    USHORT Reserved[17];
    USHORT NumberLinkCollectionNodes;
    USHORT NumberInputButtonCaps;
    USHORT NumberInputValueCaps;
    USHORT NumberInputDataIndices;
    USHORT NumberOutputButtonCaps;
    USHORT NumberOutputValueCaps;
    USHORT NumberOutputDataIndices;
    USHORT NumberFeatureButtonCaps;
    USHORT NumberFeatureValueCaps;
    USHORT NumberFeatureDataIndices;
} HIDP_CAPS, *PHIDP_CAPS;

#define HIDP_STATUS_SUCCESS ((NTSTATUS)0x00110000)
#define HIDP_STATUS_INVALID_PREPARSED_DATA ((NTSTATUS)0xC0110001u)

// ---------------------------------------------------------------------------------------------
// Configuration manager

#define CR_SUCCESS 0x00000000u
#define CR_DEFAULT 0x00000001u
#define CR_OUT_OF_MEMORY 0x00000002u
#define CR_INVALID_POINTER 0x00000003u
#define CR_INVALID_FLAG 0x00000004u
#define CR_INVALID_DEVNODE 0x00000005u
#define CR_INVALID_DEVINST CR_INVALID_DEVNODE
#define CR_NO_SUCH_DEVNODE 0x0000000Du
#define CR_NO_SUCH_DEVINST CR_NO_SUCH_DEVNODE
#define CR_FAILURE 0x00000013u
#define CR_INVALID_DEVICE_ID 0x0000001Eu
#define CM_LOCATE_DEVNODE_NORMAL 0x00000000u
#define MAX_DEVICE_ID_LEN 200

// ---------------------------------------------------------------------------------------------
// Device installation (setupapi)

#define DIGCF_DEFAULT 0x00000001u
#define DIGCF_PRESENT 0x00000002u
#define DIGCF_ALLCLASSES 0x00000004u
#define DIGCF_PROFILE 0x00000008u
#define DIGCF_DEVICEINTERFACE 0x00000010u

#define SPINT_ACTIVE 0x00000001u
#define SPINT_DEFAULT 0x00000002u
#define SPINT_REMOVED 0x00000004u

typedef struct _SP_DEVINFO_DATA
{
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;

typedef struct _SP_DEVICE_INTERFACE_DATA
{
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
} SP_DEVICE_INTERFACE_DATA, *PSP_DEVICE_INTERFACE_DATA;

typedef struct _SP_DEVICE_INTERFACE_DETAIL_DATA_A
{
    DWORD cbSize;
    CHAR DevicePath[ANYSIZE_ARRAY];
} SP_DEVICE_INTERFACE_DETAIL_DATA_A, *PSP_DEVICE_INTERFACE_DETAIL_DATA_A;

// ---------------------------------------------------------------------------------------------
// What the three modules export (names exactly as given to GetProcAddress). None of them is a
// global function here; call them through the address.
//
// "hid.dll"
//   BOOLEAN HidD_GetAttributes(HANDLE HidDeviceObject, PHIDD_ATTRIBUTES Attributes)
//       fills VendorID, ProductID, VersionNumber and sets Size; works on access-0 handles.
//   void    HidD_GetHidGuid(LPGUID HidGuid)                     GUID_DEVINTERFACE_HID
//   BOOLEAN HidD_GetPreparsedData(HANDLE, PHIDP_PREPARSED_DATA *PreparsedData)
//   NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA, PHIDP_CAPS Capabilities)
//       HIDP_STATUS_SUCCESS; report lengths include the report ID byte (1 more than the largest
//       report's data, also for devices without report IDs; 0 when there is no such report).
//   BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA)
//   BOOLEAN HidD_GetNumInputBuffers(HANDLE, PULONG NumberBuffers)
//   BOOLEAN HidD_SetNumInputBuffers(HANDLE, ULONG NumberBuffers)    2 ... 512, per handle
//   BOOLEAN HidD_GetManufacturerString(HANDLE, PVOID Buffer, ULONG BufferLength)
//   BOOLEAN HidD_GetSerialNumberString(HANDLE, PVOID Buffer, ULONG BufferLength)
//   BOOLEAN HidD_GetIndexedString(HANDLE, ULONG StringIndex, PVOID Buffer, ULONG BufferLength)
//   BOOLEAN HidD_GetProductString(HANDLE, PVOID Buffer, ULONG BufferLength)
//       the strings are zero-terminated UTF-16 (little-endian), cut to fit BufferLength bytes.
//   BOOLEAN HidD_GetFeature(HANDLE, PVOID ReportBuffer, ULONG ReportBufferLength)
//   BOOLEAN HidD_SetFeature(HANDLE, PVOID ReportBuffer, ULONG ReportBufferLength)
//       byte 0 of the buffer is the report ID (0 for a device without report IDs).
//
// "cfgmgr32.dll"
//   CONFIGRET CM_Locate_DevNodeA(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags)
//       a null or empty ID gives the root of the device tree.
//   CONFIGRET CM_Get_Child(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags)
//   CONFIGRET CM_Get_Sibling(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags)
//   CONFIGRET CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags)
//       CR_SUCCESS, or CR_NO_SUCH_DEVNODE when there is no such relative, CR_INVALID_DEVNODE
//       for an unknown node, CR_INVALID_POINTER, CR_INVALID_FLAG (flags must be 0).
//
// "setupapi.dll"
//   BOOL SetupDiOpenDeviceInterfaceA(HDEVINFO, LPCSTR DevicePath, DWORD OpenFlags,
//                                    PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData /* may be null */)
//   BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO, PSP_DEVICE_INTERFACE_DATA,
//                                         PSP_DEVICE_INTERFACE_DETAIL_DATA_A DetailData /* or null */,
//                                         DWORD DetailDataSize, PDWORD RequiredSize /* or null */,
//                                         PSP_DEVINFO_DATA DeviceInfoData /* or null */)
//       with no buffer: FALSE, ERROR_INSUFFICIENT_BUFFER and the required size.
//   HDEVINFO SetupDiGetClassDevsA(const GUID *ClassGuid, PCSTR Enumerator, HWND hwndParent, DWORD Flags)
//       INVALID_HANDLE_VALUE on failure; Flags must hold DIGCF_DEVICEINTERFACE.
//   BOOL SetupDiEnumDeviceInterfaces(HDEVINFO, PSP_DEVINFO_DATA DeviceInfoData /* null */,
//                                    const GUID *InterfaceClassGuid, DWORD MemberIndex,
//                                    PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData)
//       FALSE with ERROR_NO_MORE_ITEMS after the last member.
//   BOOL SetupDiDestroyDeviceInfoList(HDEVINFO)

namespace platform
{
typedef BOOLEAN(WINAPI* PFN_HidD_GetAttributes)(HANDLE, PHIDD_ATTRIBUTES);
typedef void(WINAPI* PFN_HidD_GetHidGuid)(LPGUID);
typedef BOOLEAN(WINAPI* PFN_HidD_GetPreparsedData)(HANDLE, PHIDP_PREPARSED_DATA*);
typedef NTSTATUS(WINAPI* PFN_HidP_GetCaps)(PHIDP_PREPARSED_DATA, PHIDP_CAPS);
typedef BOOLEAN(WINAPI* PFN_HidD_FreePreparsedData)(PHIDP_PREPARSED_DATA);
typedef BOOLEAN(WINAPI* PFN_HidD_GetNumInputBuffers)(HANDLE, PULONG);
typedef BOOLEAN(WINAPI* PFN_HidD_SetNumInputBuffers)(HANDLE, ULONG);
typedef BOOLEAN(WINAPI* PFN_HidD_GetString)(HANDLE, PVOID, ULONG); // manufacturer, serial, product
typedef BOOLEAN(WINAPI* PFN_HidD_GetIndexedString)(HANDLE, ULONG, PVOID, ULONG);
typedef BOOLEAN(WINAPI* PFN_HidD_GetFeature)(HANDLE, PVOID, ULONG);
typedef BOOLEAN(WINAPI* PFN_HidD_SetFeature)(HANDLE, PVOID, ULONG);
typedef CONFIGRET(WINAPI* PFN_CM_Locate_DevNodeA)(PDEVINST, DEVINSTID_A, ULONG);
typedef CONFIGRET(WINAPI* PFN_CM_Get_Relative)(PDEVINST, DEVINST, ULONG); // child, sibling, parent
typedef BOOL(WINAPI* PFN_SetupDiOpenDeviceInterfaceA)(HDEVINFO, LPCSTR, DWORD,
                                                      PSP_DEVICE_INTERFACE_DATA);
typedef BOOL(WINAPI* PFN_SetupDiGetDeviceInterfaceDetailA)(HDEVINFO, PSP_DEVICE_INTERFACE_DATA,
                                                           PSP_DEVICE_INTERFACE_DETAIL_DATA_A,
                                                           DWORD, PDWORD, PSP_DEVINFO_DATA);
typedef HDEVINFO(WINAPI* PFN_SetupDiGetClassDevsA)(const GUID*, PCSTR, HWND, DWORD);
typedef BOOL(WINAPI* PFN_SetupDiEnumDeviceInterfaces)(HDEVINFO, PSP_DEVINFO_DATA, const GUID*,
                                                      DWORD, PSP_DEVICE_INTERFACE_DATA);
typedef BOOL(WINAPI* PFN_SetupDiDestroyDeviceInfoList)(HDEVINFO);
} // namespace platform
