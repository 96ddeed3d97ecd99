#pragma once

// The window tests' scene: a simulated limiter (or none), the real window against it and the
// access to its ticks. Torn down window first, then the device it reads.

#include "simulator/simulatedlimiter.h"
#include "tests/support/mainwindowaccess.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class CWindowFixture
{
public:
    ~CWindowFixture();

    void PlugLimiter(uint8_t Model);
    void UnplugLimiter();
    // How long the window's transactions wait for a reply. A busy machine (sanitizers, tests
    // side by side) may hold a write or a reply past the program's limits, so the window tests
    // wait much longer for both; a test of reply time-outs keeps the program's reply limit for
    // its window, until Reset(). The limits are the process's: the last window started sets
    // them, and they are the program's again once the fixture is gone.
    enum class ReplyLimit
    {
        Long,
        Program
    };
    static constexpr int LongWriteLimitMs = 5000;
    static constexpr int LongReplyLimitMs = 10000;

    // A window at the form's own size whose timers only the test delivers.
    void StartWindow(ReplyLimit Limit = ReplyLimit::Long);
    // One connect tick; true when it connected.
    bool Connect();
    // What the window shows, for a failed step's message: the status line, whether the
    // handler holds a connection and the limiter's last request, as in
    // QVERIFY2(F.Connect(), F.Why()). Valid until the next call.
    const char* Why() const;
    // Window and limiter gone, the long limits back.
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
    mutable QByteArray m_Why;
};
