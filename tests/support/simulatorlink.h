#pragma once

// The whole stack against a simulated limiter: virtual device, enumeration through the device
// manager, the first interface's pipe with the protocol handler as its data handler. Used by
// the protocol tests and the benchmarks.

#include "protocol/appdatahandler.h"
#include "simulator/simulatedlimiter.h"
#include "usbhid/usbhidmanager.h"

#include <memory>
#include <vector>

class CSimulatorLink
{
public:
    explicit CSimulatorLink(uint8_t ModelCode = CSimulatedLimiter::Zpr3Ts);
    ~CSimulatorLink();

    // Enumerates and attaches the handler to the first interface of the first device.
    bool Connect();

    CSimulatedLimiter& Simulator() { return *m_pSimulator; }
    CAppDataHandler& Handler();
    CUsbHidManager& Manager() { return *m_pManager; }
    // The command codes of the requests the limiter received, in order.
    std::vector<uint8_t> Commands() const;

private:
    std::unique_ptr<CSimulatedLimiter> m_pSimulator;
    std::unique_ptr<CAppDataHandler> m_pHandler;
    std::unique_ptr<CUsbHidManager> m_pManager;
};
