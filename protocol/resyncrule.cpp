#include "protocol/resyncrule.h"

CResyncRule::Next CResyncRule::Start()
{
    if (m_InStep)
    {
        m_DropEchoAnswers = false;
        m_Phase = Phase::BeforeRequest;
        return Next::SendRequest;
    }
    // A token no earlier echo carried: only this echo's answer can bring it back.
    ++m_Token;
    m_Phase = Phase::BeforeEcho;
    return Next::SendEcho;
}

CResyncRule::Next CResyncRule::Written(uint8_t Cmd, bool Done, int64_t NowMs)
{
    if (Cmd != CmdEcho)
        m_LastOtherMs = NowMs;
    // A write that timed out may still have gone out: its reply may come late.
    if (!Done)
        return OutOfStep();
    if (m_Phase == Phase::BeforeEcho)
    {
        m_EchoWrittenMs = NowMs;
        m_Phase = Phase::EchoWait;
    }
    else
    {
        m_RequestCmd = Cmd;
        m_Phase = Phase::ReplyWait;
    }
    return Next::Wait;
}

CResyncRule::Next CResyncRule::Arrived(const CAppReplyReport& Reply, int64_t NowMs)
{
    const bool EchoAnswer = Reply.GetCmd() == CmdEcho;
    if (!EchoAnswer)
        m_LastOtherMs = NowMs;
    else if (CarriesToken(Reply, false))
        m_Echoed = true;

    switch (m_Phase)
    {
        case Phase::EchoWait:
            // In order: nothing older than this answer can still come.
            if (CarriesToken(Reply, true))
                return Synced(false);
            if (EchoAnswer && Quiet())
                return Synced(true);
            return Next::Drop;
        case Phase::ReplyWait:
            if (EchoAnswer && m_DropEchoAnswers)
                return Next::Drop;
            // A reply to another command is a late one: this request's may still come.
            if (Reply.GetCmd() != m_RequestCmd)
                m_InStep = false;
            m_Phase = Phase::BeforeRequest;
            return Next::Take;
        case Phase::BeforeEcho:
        case Phase::BeforeRequest: break;
    }
    return Next::Drop;
}

CResyncRule::Next CResyncRule::WaitEnded()
{
    if (m_Phase == Phase::EchoWait && Quiet())
        return Synced(true);
    return OutOfStep();
}

void CResyncRule::Connected()
{
    m_Echoed = false;
    m_TokenAtConnect = m_Token;
}

bool CResyncRule::CarriesToken(const CAppReplyReport& Reply, bool LastOnly) const
{
    if (Reply.GetCmd() != CmdEcho || Reply.GetCnt() != TokenBytes
        || Reply.GetDataSize() < TokenBytes)
        return false;
    const uint32_t Value = Reply.GetU32(0);
    if (LastOnly)
        return Value == m_Token;
    // Tokens count up from the connect's: unsigned arithmetic keeps the range across a wrap.
    return uint32_t(Value - m_TokenAtConnect - 1) < uint32_t(m_Token - m_TokenAtConnect);
}

bool CResyncRule::Quiet() const
{
    return !m_Echoed && m_EchoWrittenMs - m_LastOtherMs >= QuietMs;
}

CResyncRule::Next CResyncRule::Synced(bool DropEchoAnswers)
{
    m_InStep = true;
    m_DropEchoAnswers = DropEchoAnswers;
    m_Phase = Phase::BeforeRequest;
    return Next::SendRequest;
}

CResyncRule::Next CResyncRule::OutOfStep()
{
    m_InStep = false;
    m_Phase = Phase::BeforeRequest;
    return Next::Fail;
}
