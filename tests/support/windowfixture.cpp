#include "tests/support/windowfixture.h"

#include <QStatusBar>

CWindowFixture::~CWindowFixture()
{
    Reset();
}

void CWindowFixture::PlugLimiter(uint8_t Model)
{
    m_pLimiter.reset(new CSimulatedLimiter(Model));
}

void CWindowFixture::UnplugLimiter()
{
    m_pLimiter.reset();
}

void CWindowFixture::StartWindow()
{
    m_pAccess.reset();
    m_pWindow.reset(new MainWindow);
    m_pAccess.reset(new CMainWindowAccess(*m_pWindow));
    m_pWindow->resize(1000, 761);
}

bool CWindowFixture::Connect()
{
    m_pAccess->Tick(CMainWindowAccess::Timer::Connect);
    return m_pAccess->Handler().connected && Status() == "Connected to Limiter.";
}

void CWindowFixture::Reset()
{
    m_pAccess.reset();
    m_pWindow.reset();
    m_pLimiter.reset();
}

QString CWindowFixture::Status() const
{
    return m_pWindow->statusBar()->currentMessage();
}

bool CWindowFixture::StatusIsFailure() const
{
    return m_pWindow->statusBar()->styleSheet() == "color: red;";
}

std::vector<CSimulatedLimiter::Request> CWindowFixture::Requests(uint8_t Cmd) const
{
    std::vector<CSimulatedLimiter::Request> Matching;
    for (const auto& Request : m_pLimiter->GetRequests())
        if (Request.cmd == Cmd)
            Matching.push_back(Request);
    return Matching;
}
