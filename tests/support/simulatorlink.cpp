/*
 * Runs the USB HID stack against a simulated limiter for tests. The constructor turns real devices
 * off. Connect enumerates through a fresh manager and gives the first interface's pipe to the
 * handler. Teardown releases the manager, then the handler, then the simulator.
 */
#include "tests/support/simulatorlink.h"

#include "platform/testswitches.h"
#include "usbhid/usbhiddevice.h"
#include "usbhid/usbhidpipe.h"

CSimulatorLink::CSimulatorLink(uint8_t ModelCode)
    : m_pSimulator(new CSimulatedLimiter(ModelCode))
{
    platform::SetRealDevicesEnabled(false);
}

CSimulatorLink::~CSimulatorLink()
{
    // As the window does: the manager (and with it the read thread) goes before the handler.
    m_pManager.reset();
    m_pHandler.reset();
    m_pSimulator.reset();
}

bool CSimulatorLink::Connect()
{
    // Each call replaces the manager, so an earlier one is released with its devices.
    m_pManager.reset(new CUsbHidManager);
    m_pManager->SetFilter(CSimulatedLimiter::DefaultVendorId(), CSimulatedLimiter::DefaultProductId,
                          QString(), QString(), -1);
    m_pManager->Enumerate();
    if (m_pManager->GetDeviceCount() == 0)
        return false;
    CUsbHid* pInterface = m_pManager->GetDevice(0)->GetInterface(0);
    // Only a pipe can be handed to the handler: any other interface type fails the connect.
    auto* pPipe = dynamic_cast<CUsbHidPipe*>(pInterface);
    if (pPipe == nullptr)
        return false;
    Handler().SetPipe(pPipe);
    return Handler().Start();
}

CAppDataHandler& CSimulatorLink::Handler()
{
    // Built on first use, so a test can set the handler up before Connect.
    if (!m_pHandler)
        m_pHandler.reset(new CAppDataHandler);
    return *m_pHandler;
}

std::vector<uint8_t> CSimulatorLink::Commands() const
{
    std::vector<uint8_t> List;
    for (const auto& Request : m_pSimulator->GetRequests())
        List.push_back(Request.cmd);
    return List;
}
