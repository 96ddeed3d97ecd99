#pragma once

#include "usbhid/usbhid.h"
#include "usbhid/usbhiddeviceinfo.h"

#include <QList>

#include <cstdint>

// One physical device: the matching interfaces whose nodes share the node two levels up.
// Owns its interfaces (each a CUsbHidPipe); holds at most MaxInterfaces of them.
class CUsbHidDevice
{
public:
    static constexpr int MaxInterfaces = 255;

    CUsbHidDevice() = default;
    CUsbHidDevice(const CUsbHidDevice&) = delete;
    CUsbHidDevice& operator=(const CUsbHidDevice&) = delete;
    // Removes all interfaces (stopping their read threads) and releases the claim.
    virtual ~CUsbHidDevice();

    CUsbHid* GetInterface(uint8_t Index) const;
    int GetInterfaceCount() const;
    DEVINST GetDevInst() const;

    // Takes ownership and returns the interface's index; -1 (ownership not taken) when the
    // device already holds MaxInterfaces.
    int AddInterface(CUsbHid* pInterface);
    bool RemoveInterface(uint8_t Index);
    void RemoveAllInterfaces();

    // Claims the device for this process through the named mutex "claimdevice_<node in hex>",
    // or releases the claim.
    bool Claim(bool DoClaim);
    bool IsClaimedElsewhere() const;

    // Read from the first matching interface when the device is created.
    CUsbHidDeviceInfo& GetDeviceInfo();
    const CUsbHidDeviceInfo& GetDeviceInfo() const;

private:
    QByteArray ClaimName() const;

    CUsbHidDeviceInfo m_DeviceInfo;
    QList<CUsbHid*> m_Interfaces;
    DEVINST m_DevInst = 0;
    HANDLE m_hClaimMutex = nullptr;
};
