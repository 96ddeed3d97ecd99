#pragma once

#include "protocol/appreplyreport.h"

#include <cstdint>
#include <limits>

// When a reply may be taken for a request: the transaction's one rule for getting back in step
// with the limiter after a time-out. Plain logic: it is told what was written and what arrived,
// with their times in ms of any steady clock, and answers what to do next. It never waits.
//
// It assumes that the limiter answers in order, and that a limiter which does not echo the
// token answers nothing later than QuietMs after the request.
//
// In step, a request goes out at once and its first reply is taken. A time-out (write or reply)
// or a reply to another command puts the link out of step: a late reply may still come, and
// must not pass for a later request's. Out of step, every request first sends an echo with a
// fresh token, and every reply is dropped until the one that carries the token back (command
// 0x1F, cnt and bytes as sent, any rc): the limiter answers in order, so nothing older can
// come after it. Without that answer within the reply limit the request fails unsent.
//
// A limiter that does not echo the token (refuses it bare, ignores it, answers it wrongly) is
// let back by the quiet rule: when for QuietMs before the echo went out nothing but echoes was
// written and nothing but echo answers arrived, nothing else can still come. Once the echo's
// wait ends, with any answer or none, the link is in step, and the request's reply is the
// first that is not an echo answer. A limiter that has echoed a token since the connect is
// silent because it is busy, not because it ignores the echo: for it only the token counts.
class CResyncRule
{
public:
    static constexpr int64_t QuietMs = 5000;
    static constexpr uint8_t CmdEcho = 0x1F;
    // The token's bytes: an echo carries nothing else.
    static constexpr uint8_t TokenBytes = 4;

    enum class Next
    {
        SendEcho, // write the echo carrying Token(), then wait for replies
        SendRequest, // write the request, then wait for its reply
        Wait, // written: wait for replies
        Drop, // a stale reply: wait on
        Take, // the request's reply
        Fail, // the transaction fails
    };

    // A transaction begins: the echo goes first while out of step.
    Next Start();
    uint32_t Token() const { return m_Token; }
    // A report was written, or its write failed or timed out; it may have gone out all the same.
    Next Written(uint8_t Cmd, bool Done, int64_t NowMs);
    // A reply reached the ring, or was found there before the echo went out.
    Next Arrived(const CAppReplyReport& Reply, int64_t NowMs);
    // The reply limit passed without the reply the wait was for.
    Next WaitEnded();
    // A new connect: the limiter may be another one, and may not echo. The link stays as it
    // is, as the same limiter may still answer.
    void Connected();

    bool InStep() const { return m_InStep; }
    // The limiter has echoed a token since the connect.
    bool Echoed() const { return m_Echoed; }

private:
    enum class Phase
    {
        BeforeEcho,
        EchoWait,
        BeforeRequest,
        ReplyWait,
    };

    // Carries an echo's token sent since the connect: the last one, or any.
    bool CarriesToken(const CAppReplyReport& Reply, bool LastOnly) const;
    bool Quiet() const;
    Next Synced(bool DropEchoAnswers);
    Next OutOfStep();

    static constexpr int64_t LongAgo = std::numeric_limits<int64_t>::min() / 4;

    bool m_InStep = true;
    bool m_Echoed = false;
    // The reply wait drops echo answers: in step by the quiet rule, they may still come.
    bool m_DropEchoAnswers = false;
    Phase m_Phase = Phase::BeforeRequest;
    uint8_t m_RequestCmd = 0;
    uint32_t m_Token = 0;
    uint32_t m_TokenAtConnect = 0;
    int64_t m_EchoWrittenMs = 0;
    // The last time a report other than an echo was written or a reply other than an echo
    // answer arrived.
    int64_t m_LastOtherMs = LongAgo;
};
