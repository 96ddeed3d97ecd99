/*
 * Keeps the matching HID devices as heap objects it owns, fills them through a stack CUsbHidEnum
 * on each Enumerate, and passes device-change events on to every interface of every device.
 * Indices are uint8_t, and MaxDevices of 255 keeps each index from 0 to 254 reachable. The HID API
 * is loaded in the constructor and given back in the destructor only after all devices are
 * deleted.
 */
#include "usbhid/usbhidmanager.h"

#include "usbhid/usbhidapi.h"
#include "usbhid/usbhidenum.h"
#include "usbhid/usbhidresult.h"

#include <cstring>

CUsbHidManager::CUsbHidManager()
    : m_HidApiLoaded(LoadHidApi())
{}

CUsbHidManager::~CUsbHidManager()
{
    UnregisterNotification();
    RemoveAllDevices();
    if (m_HidApiLoaded)
        UnloadHidApi();
}

void CUsbHidManager::SetFilter(uint16_t VendorID, uint16_t ProductID, const QString& Product,
                               const QString& SecondName, int8_t Selector)
{
    m_Filter.VendorID = VendorID;
    m_Filter.ProductID = ProductID;
    m_Filter.Product = Product;
    m_Filter.SecondName = SecondName;
    m_Filter.Selector = Selector;
}

int CUsbHidManager::Enumerate()
{
    // CUsbHidEnum::Enumerate expects an empty manager, so the old devices are deleted first.
    RemoveAllDevices();
    CUsbHidEnum Enum;
    return Enum.Enumerate(*this, m_Filter);
}

void CUsbHidManager::RemoveAllDevices()
{
    while (!m_Devices.isEmpty())
        RemoveDevice(0);
}

int CUsbHidManager::GetDeviceCount() const
{
    return m_Devices.size();
}

CUsbHidDevice* CUsbHidManager::GetDevice(uint8_t Index) const
{
    return Index < m_Devices.size() ? m_Devices.at(Index) : nullptr;
}

int CUsbHidManager::AddDevice()
{
    // At the limit nothing is appended; otherwise the new device's index is the last one.
    if (m_Devices.size() >= MaxDevices)
        return -1;
    m_Devices.append(new CUsbHidDevice);
    return m_Devices.size() - 1;
}

CUsbHidDevice* CUsbHidManager::FindDevice(const CUsbHid& Interface) const
{
    // A device is found by the parent device instance of the interface; the first device with that
    // instance wins, and nullptr means none has it.
    const DEVINST DevInst = Interface.GetParentDevInst();
    for (CUsbHidDevice* pDevice : m_Devices)
    {
        if (pDevice->GetDevInst() == DevInst)
            return pDevice;
    }
    return nullptr;
}

bool CUsbHidManager::RemoveDevice(uint8_t Index)
{
    if (Index >= m_Devices.size())
        return false;
    // The devices after Index each move down by one.
    delete m_Devices.takeAt(Index);
    return true;
}

bool CUsbHidManager::MoveDevice(uint8_t From, uint8_t To)
{
    if (From >= m_Devices.size())
        return false;
    // To is clamped to the last index: with 3 devices, MoveDevice(0, 9) puts device 0 at index 2.
    m_Devices.move(From, qMin<int>(To, m_Devices.size() - 1));
    return true;
}

int CUsbHidManager::RegisterNotification(HANDLE hRecipient)
{
    if (m_hNotification != nullptr)
        return UsbHidResult::AlreadyRegistered;
    if (hRecipient == nullptr)
        return UsbHidResult::NoWindow;

    DEV_BROADCAST_DEVICEINTERFACE_A Filter;
    std::memset(&Filter, 0, sizeof(Filter));
    Filter.dbcc_size = sizeof(Filter);
    Filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    // The HID class GUID limits the notifications to HID interfaces; a failed registration leaves
    // the handle null, so a later call may try again.
    UsbHidApi::HidD_GetHidGuid(&Filter.dbcc_classguid);
    m_hNotification = RegisterDeviceNotificationA(hRecipient, &Filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    return m_hNotification == nullptr ? UsbHidResult::RegisterFailed : UsbHidResult::Ok;
}

int CUsbHidManager::UnregisterNotification()
{
    if (m_hNotification == nullptr)
        return UsbHidResult::NotRegistered;
    // On failure the handle is kept, so unregistering can be tried again; the destructor ignores
    // the result.
    if (!UnregisterDeviceNotification(m_hNotification))
        return UsbHidResult::UnregisterFailed;
    m_hNotification = nullptr;
    return UsbHidResult::Ok;
}

int CUsbHidManager::OnDeviceChange(DWORD Event, const DEV_BROADCAST_HDR* pHeader)
{
    if (m_hNotification == nullptr)
        return UsbHidResult::NotRegistered;
    // Only arrivals and completed removals of device interfaces go on to the devices.
    if (Event != DBT_DEVICEARRIVAL && Event != DBT_DEVICEREMOVECOMPLETE)
        return UsbHidResult::OtherEvent;
    if (pHeader == nullptr || pHeader->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return UsbHidResult::NoChange;
    if (m_Devices.isEmpty())
        return UsbHidResult::StillAbsent;

    // The header does not say which interface changed, so every interface is asked.
    bool StillAbsent = false;
    bool Changed = false;
    for (CUsbHidDevice* pDevice : qAsConst(m_Devices))
    {
        for (int i = 0; i < pDevice->GetInterfaceCount(); ++i)
        {
            const int Result =
                pDevice->GetInterface(static_cast<uint8_t>(i))->OnDeviceChange(Event);
            // StillAbsent outranks a change: one interface still absent and another reopened give
            // StillAbsent.
            if (Result == UsbHidResult::StillAbsent)
                StillAbsent = true;
            else if (Result == UsbHidResult::Reopened || Result == UsbHidResult::NotPresent)
                Changed = true;
        }
    }
    if (StillAbsent)
        return UsbHidResult::StillAbsent;
    return Changed ? UsbHidResult::Changed : UsbHidResult::NoChange;
}

int CUsbHidManager::IsDeviceClaimedElsewhere(uint8_t Index) const
{
    const CUsbHidDevice* pDevice = GetDevice(Index);
    // -1 for an index outside the list, otherwise 1 or 0.
    if (pDevice == nullptr)
        return -1;
    return pDevice->IsClaimedElsewhere() ? 1 : 0;
}

uint8_t CUsbHidManager::RemoveDevicesClaimedElsewhere()
{
    uint8_t Removed = 0;
    int i = 0;
    while (i < m_Devices.size())
    {
        if (m_Devices.at(i)->IsClaimedElsewhere())
        {
            RemoveDevice(static_cast<uint8_t>(i)); // the next device moves up into index i
            ++Removed;
        }
        else
        {
            ++i;
        }
    }
    return Removed;
}

int CUsbHidManager::ClaimDevices(int Wanted, int Mode)
{
    int Claimed = 0;
    int i = 0;
    while (i < m_Devices.size())
    {
        // With Wanted -1 this never stops early; Wanted 0 stops at once.
        if (Wanted >= 0 && Claimed >= Wanted)
            break;
        if (m_Devices.at(i)->Claim(true))
        {
            ++Claimed;
            ++i;
        }
        else if (Mode == 0)
        {
            ++i;
        }
        else
        {
            // Modes 1 and 2 delete a device that fails to claim; i stays, as the next device moves
            // into it.
            RemoveDevice(static_cast<uint8_t>(i));
        }
    }
    // Mode 2 trims only when Wanted was reached. Example: 5 devices, Wanted 2, Mode 2, device 0
    // fails and the next two claim: device 0 is removed, the loop breaks at i 2 with 4 left, and
    // the last two are removed, leaving 2. Wanted 0 with Mode 2 removes all.
    if (Wanted >= 0 && Claimed >= Wanted)
    {
        // Mode 2 keeps exactly the claimed devices.
        if (Mode == 2)
        {
            while (m_Devices.size() > i)
                RemoveDevice(static_cast<uint8_t>(i));
        }
        return Wanted;
    }
    return Claimed;
}
