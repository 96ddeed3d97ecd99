#pragma once

// The window tests' scene: a simulated limiter (or none), the real window against it and the
// access to its ticks. Torn down window first, then the device it reads.

#include "simulator/simulatedlimiter.h"
#include "tests/support/mainwindowaccess.h"

#include <QString>

#include <memory>
#include <vector>

class CWindowFixture
{
public:
    ~CWindowFixture();

    void PlugLimiter(uint8_t Model);
    void UnplugLimiter();
    // A window at the form's own size whose timers only the test delivers.
    void StartWindow();
    // One connect tick; true when it connected.
    bool Connect();
    void Reset();

    CSimulatedLimiter& Limiter() { return *m_pLimiter; }
    MainWindow& Window() { return *m_pWindow; }
    CMainWindowAccess& Access() { return *m_pAccess; }
    Ui_MainWindow& Ui() { return m_pAccess->Ui(); }

    QString Status() const;
    bool StatusIsFailure() const;

    // The limiter's request log, for one command code.
    std::vector<CSimulatedLimiter::Request> Requests(uint8_t Cmd) const;
    size_t CountCommand(uint8_t Cmd) const { return Requests(Cmd).size(); }

private:
    std::unique_ptr<CSimulatedLimiter> m_pLimiter;
    std::unique_ptr<MainWindow> m_pWindow;
    std::unique_ptr<CMainWindowAccess> m_pAccess;
};
