/*
 * Groups the interface objects of one physical device, deleting each one when it is removed. The
 * device is marked as claimed by holding a named mutex handle for as long as the claim lasts,
 * named after the node taken from the latest added interface.
 */
#include "usbhid/usbhiddevice.h"

CUsbHidDevice::~CUsbHidDevice()
{
    RemoveAllInterfaces();
    Claim(false);
}

CUsbHid* CUsbHidDevice::GetInterface(uint8_t Index) const
{
    return Index < m_Interfaces.size() ? m_Interfaces.at(Index) : nullptr;
}

int CUsbHidDevice::GetInterfaceCount() const
{
    return m_Interfaces.size();
}

DEVINST CUsbHidDevice::GetDevInst() const
{
    return m_DevInst;
}

int CUsbHidDevice::AddInterface(CUsbHid* pInterface)
{
    if (pInterface == nullptr || m_Interfaces.size() >= MaxInterfaces)
        return -1;
    // Each added interface overwrites the node, so the device reports the node of its most recent
    // interface.
    m_DevInst = pInterface->GetParentDevInst();
    m_Interfaces.append(pInterface);
    return m_Interfaces.size() - 1;
}

bool CUsbHidDevice::RemoveInterface(uint8_t Index)
{
    if (Index >= m_Interfaces.size())
        return false;
    // takeAt shifts later interfaces down by one, so indices held by callers change after a
    // removal.
    delete m_Interfaces.takeAt(Index);
    return true;
}

void CUsbHidDevice::RemoveAllInterfaces()
{
    while (!m_Interfaces.isEmpty())
        RemoveInterface(0);
}

QByteArray CUsbHidDevice::ClaimName() const
{
    // Example: node 0x1A2B gives "claimdevice_1a2b", lowercase hex with no leading zeros.
    return "claimdevice_" + QByteArray::number(static_cast<qulonglong>(m_DevInst), 16);
}

bool CUsbHidDevice::Claim(bool DoClaim)
{
    if (!DoClaim)
    {
        if (m_hClaimMutex != nullptr)
            CloseHandle(m_hClaimMutex);
        m_hClaimMutex = nullptr;
        return true;
    }
    if (m_hClaimMutex != nullptr)
        return true;
    HANDLE hMutex = CreateMutexA(nullptr, FALSE, ClaimName().constData());
    if (hMutex == nullptr)
        return false;
    // CreateMutexA still returns a handle to the existing mutex here; it is closed so this process
    // holds no share in it.
    if (GetLastError() == ERROR_ALREADY_EXISTS)
    {
        // Another process claims the device.
        CloseHandle(hMutex);
        return false;
    }
    m_hClaimMutex = hMutex;
    return true;
}

bool CUsbHidDevice::IsClaimedElsewhere() const
{
    if (m_hClaimMutex != nullptr)
        return false;
    HANDLE hMutex = CreateMutexA(nullptr, FALSE, ClaimName().constData());
    // A failed probe counts as claimed; when no mutex existed, the probe creates one briefly and
    // closing the only handle removes it again.
    const bool Claimed = hMutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS;
    if (hMutex != nullptr)
        CloseHandle(hMutex);
    return Claimed;
}

CUsbHidDeviceInfo& CUsbHidDevice::GetDeviceInfo()
{
    return m_DeviceInfo;
}

const CUsbHidDeviceInfo& CUsbHidDevice::GetDeviceInfo() const
{
    return m_DeviceInfo;
}
