#pragma once

// The whole stack against a simulated limiter: virtual device, enumeration through the device
// manager, the first interface's pipe with the protocol handler as its data handler. Used by
// the protocol tests and the benchmarks.

#include "platform/virtualhid.h"
#include "protocol/appdatahandler.h"
#include "simulator/simulatedlimiter.h"
#include "usbhid/usbhiddevice.h"
#include "usbhid/usbhidmanager.h"
#include "usbhid/usbhidpipe.h"

#include <memory>

class CSimulatorLink
{
public:
    explicit CSimulatorLink(uint8_t ModelCode = CSimulatedLimiter::Zpr3Ts)
        : m_pSimulator(new CSimulatedLimiter(ModelCode))
    {
        platform::SetRealDevicesEnabled(false);
    }

    ~CSimulatorLink()
    {
        // As the window does: the manager (and with it the read thread) goes before the handler.
        m_pManager.reset();
        m_pHandler.reset();
        m_pSimulator.reset();
    }

    // Enumerates and attaches the handler to the first interface of the first device.
    bool Connect()
    {
        m_pManager.reset(new CUsbHidManager);
        m_pManager->SetFilter(CSimulatedLimiter::DefaultVendorId(),
                              CSimulatedLimiter::DefaultProductId, QString(), QString(), -1);
        m_pManager->Enumerate();
        if (m_pManager->GetDeviceCount() == 0)
            return false;
        CUsbHid* pInterface = m_pManager->GetDevice(0)->GetInterface(0);
        auto* pPipe = dynamic_cast<CUsbHidPipe*>(pInterface);
        if (pPipe == nullptr)
            return false;
        Handler().SetPipe(pPipe);
        return Handler().Start();
    }

    CSimulatedLimiter& Simulator() { return *m_pSimulator; }
    CAppDataHandler& Handler()
    {
        if (!m_pHandler)
            m_pHandler.reset(new CAppDataHandler);
        return *m_pHandler;
    }
    CUsbHidManager& Manager() { return *m_pManager; }

private:
    std::unique_ptr<CSimulatedLimiter> m_pSimulator;
    std::unique_ptr<CAppDataHandler> m_pHandler;
    std::unique_ptr<CUsbHidManager> m_pManager;
};
