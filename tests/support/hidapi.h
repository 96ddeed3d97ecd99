/*
 * Loads hid.dll, cfgmgr32.dll and setupapi.dll at run time and resolves their HID,
 * configuration-manager and SetupDi exports into typed function-pointer fields. Load must return
 * true before List, Grandparent or Walk are used, since these call through the pointers without
 * checking them. List gives the present HID interfaces with their paths and device instances.
 * Grandparent climbs two levels of the device tree, Walk flattens the whole tree, and Narrow turns
 * a HID string buffer into 8-bit text.
 */
#pragma once

// The tests reach the 22 entry points as the device layer does: LoadLibraryA + GetProcAddress.

#include "platform/win32.h"

#include <string>
#include <vector>

struct CHidApi
{
    // Module handles are null until Load. When one module fails to load, Load can leave the others
    // set.
    HMODULE Hid = nullptr, CfgMgr = nullptr, SetupApi = nullptr;
    platform::PFN_HidD_GetAttributes GetAttributes = nullptr;
    platform::PFN_HidD_GetHidGuid GetHidGuid = nullptr;
    platform::PFN_HidD_GetPreparsedData GetPreparsedData = nullptr;
    platform::PFN_HidP_GetCaps GetCaps = nullptr;
    platform::PFN_HidD_FreePreparsedData FreePreparsedData = nullptr;
    platform::PFN_HidD_GetNumInputBuffers GetNumInputBuffers = nullptr;
    platform::PFN_HidD_SetNumInputBuffers SetNumInputBuffers = nullptr;
    platform::PFN_HidD_GetString GetManufacturerString = nullptr;
    platform::PFN_HidD_GetString GetSerialNumberString = nullptr;
    platform::PFN_HidD_GetIndexedString GetIndexedString = nullptr;
    platform::PFN_HidD_GetString GetProductString = nullptr;
    platform::PFN_HidD_GetFeature GetFeature = nullptr;
    platform::PFN_HidD_SetFeature SetFeature = nullptr;
    platform::PFN_CM_Locate_DevNodeA LocateDevNode = nullptr;
    // All three share one pointer type, each filled from its own export.
    platform::PFN_CM_Get_Relative GetChild = nullptr, GetSibling = nullptr, GetParent = nullptr;
    platform::PFN_SetupDiOpenDeviceInterfaceA OpenDeviceInterface = nullptr;
    platform::PFN_SetupDiGetDeviceInterfaceDetailA GetDeviceInterfaceDetail = nullptr;
    platform::PFN_SetupDiGetClassDevsA GetClassDevs = nullptr;
    platform::PFN_SetupDiEnumDeviceInterfaces EnumDeviceInterfaces = nullptr;
    platform::PFN_SetupDiDestroyDeviceInfoList DestroyDeviceInfoList = nullptr;

    template <class T>
    static void Resolve(HMODULE Module, const char* pName, T& Address)
    {
        // GetProcAddress returns a generic pointer, and the cast to the field's own type T lets
        // one template fill every field. A missing export leaves the field null.
        Address = reinterpret_cast<T>(GetProcAddress(Module, pName));
    }

    bool Load()
    {
        Hid = LoadLibraryA("hid.dll");
        CfgMgr = LoadLibraryA("cfgmgr32.dll");
        SetupApi = LoadLibraryA("setupapi.dll");
        // Returns before anything is resolved, so every function pointer stays null on this path,
        // while modules that did load stay held until Unload.
        if (!Hid || !CfgMgr || !SetupApi)
            return false;
        Resolve(Hid, "HidD_GetAttributes", GetAttributes);
        Resolve(Hid, "HidD_GetHidGuid", GetHidGuid);
        Resolve(Hid, "HidD_GetPreparsedData", GetPreparsedData);
        Resolve(Hid, "HidP_GetCaps", GetCaps);
        Resolve(Hid, "HidD_FreePreparsedData", FreePreparsedData);
        Resolve(Hid, "HidD_GetNumInputBuffers", GetNumInputBuffers);
        Resolve(Hid, "HidD_SetNumInputBuffers", SetNumInputBuffers);
        Resolve(Hid, "HidD_GetManufacturerString", GetManufacturerString);
        Resolve(Hid, "HidD_GetSerialNumberString", GetSerialNumberString);
        Resolve(Hid, "HidD_GetIndexedString", GetIndexedString);
        Resolve(Hid, "HidD_GetProductString", GetProductString);
        Resolve(Hid, "HidD_GetFeature", GetFeature);
        Resolve(Hid, "HidD_SetFeature", SetFeature);
        Resolve(CfgMgr, "CM_Locate_DevNodeA", LocateDevNode);
        Resolve(CfgMgr, "CM_Get_Child", GetChild);
        Resolve(CfgMgr, "CM_Get_Sibling", GetSibling);
        Resolve(CfgMgr, "CM_Get_Parent", GetParent);
        Resolve(SetupApi, "SetupDiOpenDeviceInterfaceA", OpenDeviceInterface);
        Resolve(SetupApi, "SetupDiGetDeviceInterfaceDetailA", GetDeviceInterfaceDetail);
        Resolve(SetupApi, "SetupDiGetClassDevsA", GetClassDevs);
        Resolve(SetupApi, "SetupDiEnumDeviceInterfaces", EnumDeviceInterfaces);
        Resolve(SetupApi, "SetupDiDestroyDeviceInfoList", DestroyDeviceInfoList);
        // True only when all 22 exports resolved. One missing export fails the whole load, though
        // the fields that did resolve keep their values.
        return GetAttributes && GetHidGuid && GetPreparsedData && GetCaps && FreePreparsedData
               && GetNumInputBuffers && SetNumInputBuffers && GetManufacturerString
               && GetSerialNumberString && GetIndexedString && GetProductString && GetFeature
               && SetFeature && LocateDevNode && GetChild && GetSibling && GetParent
               && OpenDeviceInterface && GetDeviceInterfaceDetail && GetClassDevs
               && EnumDeviceInterfaces && DestroyDeviceInfoList;
    }

    void Unload()
    {
        // Each handle is freed only if set and is then nulled, so Unload may follow a partial Load
        // or be called twice.
        for (HMODULE* pModule : {&Hid, &CfgMgr, &SetupApi})
            if (*pModule)
            {
                FreeLibrary(*pModule);
                *pModule = nullptr;
            }
    }

    // One listed interface: the device path from the interface detail and the device instance that
    // owns it.
    struct CListed
    {
        std::string Path;
        DEVINST DevInst;
    };

    // The present HID interfaces in listing order, as the enumeration lists them.
    std::vector<CListed> List() const
    {
        std::vector<CListed> Result;
        GUID Guid;
        GetHidGuid(&Guid);
        // DIGCF_PRESENT leaves out devices not attached now, and DIGCF_DEVICEINTERFACE makes the
        // set list the interfaces of the HID class GUID.
        HDEVINFO Set = GetClassDevs(&Guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (Set == INVALID_HANDLE_VALUE)
            return Result;
        SP_DEVICE_INTERFACE_DATA Interface = {};
        Interface.cbSize = sizeof(Interface);
        // The loop ends at the first index for which EnumDeviceInterfaces returns false, which
        // includes running past the last interface.
        for (DWORD Index = 0; EnumDeviceInterfaces(Set, nullptr, &Guid, Index, &Interface); ++Index)
        {
            SP_DEVINFO_DATA Info = {};
            Info.cbSize = sizeof(Info);
            DWORD Required = 0;
            // The first call, without a buffer, only reports the size needed in Required; its
            // failure return is expected and ignored.
            GetDeviceInterfaceDetail(Set, &Interface, nullptr, 0, &Required, &Info);
            std::vector<char> Buffer(Required);
            auto* pDetail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(Buffer.data());
            // cbSize is the fixed structure size, not Required, while the buffer is Required bytes
            // long so the path string fits behind the fixed part.
            pDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
            // Interfaces whose detail call fails are skipped, so Result can hold fewer entries
            // than indices visited.
            if (GetDeviceInterfaceDetail(Set, &Interface, pDetail, Required, nullptr, &Info))
                Result.push_back({pDetail->DevicePath, Info.DevInst});
        }
        // The set is freed on every path past the invalid-handle check.
        DestroyDeviceInfoList(Set);
        return Result;
    }

    // Returns 0 when either step up fails, for example for the root or for a direct child of the
    // root.
    DEVINST Grandparent(DEVINST Node) const
    {
        DEVINST Parent = 0, Grand = 0;
        if (GetParent(&Parent, Node, 0) != CR_SUCCESS || GetParent(&Grand, Parent, 0) != CR_SUCCESS)
            return 0;
        return Grand;
    }

    // Every node of the tree in depth-first pre-order from the root.
    std::vector<DEVINST> Walk() const
    {
        std::vector<DEVINST> Nodes;
        DEVINST Node = 0;
        // A null device ID locates the root of the tree.
        if (LocateDevNode(&Node, nullptr, 0) != CR_SUCCESS)
            return Nodes;
        for (;;)
        {
            Nodes.push_back(Node);
            DEVINST Next = 0;
            // Descending first puts each node before its children and its children before its
            // later siblings, which gives pre-order.
            if (GetChild(&Next, Node, 0) == CR_SUCCESS)
            {
                Node = Next;
                continue;
            }
            // With no child, the walk climbs until the node or some ancestor has a next sibling,
            // and a failed parent lookup means the root was passed. For example, with root R,
            // children A and B, and C below A, the order is R, A, C, B, and the walk ends at R's
            // failed parent lookup.
            for (;;)
            {
                if (GetSibling(&Next, Node, 0) == CR_SUCCESS)
                {
                    Node = Next;
                    break;
                }
                if (GetParent(&Next, Node, 0) != CR_SUCCESS)
                    return Nodes;
                Node = Next;
            }
        }
    }

    // A HID string as 8-bit text (low bytes of the UTF-16 units, as the device layer narrows).
    static std::string Narrow(const BYTE* pBuffer, ULONG Length)
    {
        std::string Text;
        // Takes bytes in pairs, keeping the first of each, and stops at a zero pair or when fewer
        // than two bytes remain. For example, bytes 'S',0,'N',0,0,0 with Length 6 give "SN", and
        // an odd Length drops the last byte.
        for (ULONG i = 0; 2 * i + 1 < Length && (pBuffer[2 * i] || pBuffer[2 * i + 1]); ++i)
            Text += static_cast<char>(pBuffer[2 * i]);
        return Text;
    }
};
