/*
 * Drives the program's main window against a simulated limiter. PlugLimiter creates the limiter.
 * StartWindow sets the handler's time limits and builds the window with its access object. Connect
 * fires the connect timer, and Why describes the outcome. Teardown releases access, then window,
 * then limiter.
 */
#include "tests/support/windowfixture.h"

#include <QStatusBar>

CWindowFixture::~CWindowFixture()
{
    Reset();
    // The limits are static, so the program's defaults are restored before later tests run.
    CAppDataHandler::SetLimitsMs(CAppDataHandler::WriteTimeoutMs, CAppDataHandler::ReplyTimeoutMs);
}

void CWindowFixture::PlugLimiter(uint8_t Model)
{
    // Replaces, and so releases, any limiter plugged before.
    m_pLimiter.reset(new CSimulatedLimiter(Model));
}

void CWindowFixture::UnplugLimiter()
{
    m_pLimiter.reset();
}

void CWindowFixture::StartWindow(ReplyLimit Limit)
{
    // No window test waits for a write to time out: its limit is long in every one.
    const int ReplyMs =
        Limit == ReplyLimit::Long ? LongReplyLimitMs : CAppDataHandler::ReplyTimeoutMs;
    CAppDataHandler::SetLimitsMs(LongWriteLimitMs, ReplyMs);
    // The access object is built from the window, so it goes before the window it was given is
    // replaced.
    m_pAccess.reset();
    m_pWindow.reset(new MainWindow);
    m_pAccess.reset(new CMainWindowAccess(*m_pWindow));
    m_pWindow->resize(1000, 761);
}

bool CWindowFixture::Connect()
{
    m_pAccess->Tick(CMainWindowAccess::Timer::Connect);
    // Success needs both the handler's flag and the status text.
    return m_pAccess->Handler().connected && Status() == "Connected to Limiter.";
}

const char* CWindowFixture::Why() const
{
    QString Text = QString("status \"%1\"%2").arg(Status(), StatusIsFailure() ? " (failure)" : "");
    Text += m_pAccess->Handler().connected ? ", handler connected" : ", handler not connected";
    if (!m_pLimiter)
        Text += ", no limiter";
    else if (const auto Log = m_pLimiter->GetRequests(); Log.empty())
        Text += ", the limiter received no request";
    else
        Text += QString::asprintf(", the limiter received %zu request%s, the last 0x%02X",
                                  Log.size(), Log.size() == 1 ? "" : "s", Log.back().cmd);
    // Kept in a member so the returned pointer stays valid until the next call or destruction.
    m_Why = Text.toUtf8();
    return m_Why.constData();
}

void CWindowFixture::Reset()
{
    m_pAccess.reset();
    m_pWindow.reset();
    m_pLimiter.reset();
    CAppDataHandler::SetLimitsMs(LongWriteLimitMs, LongReplyLimitMs);
}

QString CWindowFixture::Status() const
{
    return m_pWindow->statusBar()->currentMessage();
}

bool CWindowFixture::StatusIsFailure() const
{
    // A failure shows only as the status bar's red style sheet.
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
