/*
 * Implements the limiter protocol endpoint over a USB HID pipe. OnData runs on the read thread and
 * turns each incoming report into event signals, a debug signal, or a reply pushed into a ring
 * buffer. The command functions run one transaction at a time: they build a request with
 * PrepareRequest, pass it through Exchange and Transact, and take the reply out of that ring.
 * Transact, Resync, Send and Await consult a CResyncRule at each step, so an echo carrying the
 * rule's token goes out first whenever the rule asks for one. The write and reply limits are
 * file-wide values shared by every handler instance.
 */
#include "protocol/appdatahandler.h"

#include "usbhid/usbhidpipe.h"
#include "usbhid/usbhidreport.h"

#include <QByteArray>
#include <QDate>
#include <QDeadlineTimer>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace
{
// Each code goes into the request's cmd byte, and Exchange accepts a reply only when the reply
// carries the same code back.
constexpr uint8_t CmdSystemInfo = 0x00;
constexpr uint8_t CmdGetClock = 0x01;
constexpr uint8_t CmdSetClock = 0x02;
constexpr uint8_t CmdGetSetting = 0x04;
constexpr uint8_t CmdGetSettingValue = 0x05;
constexpr uint8_t CmdSetSettingValue = 0x06;
// Taken from CResyncRule so that the echo Resync sends and the echo the rule recognises use the
// same code.
constexpr uint8_t CmdEcho = CResyncRule::CmdEcho;
constexpr uint8_t CmdGetUserData = 0x20;
constexpr uint8_t CmdSetUserData = 0x21;
constexpr uint8_t CmdByte30 = 0x30;
constexpr uint8_t CmdGetCalendarInfo = 0x40;
constexpr uint8_t CmdGetTimeslots = 0x41;
constexpr uint8_t CmdSetTimeslots = 0x42;
constexpr uint8_t CmdCommitTimeslots = 0x43;
constexpr uint8_t CmdGetBypass = 0x44;
constexpr uint8_t CmdSetBypass = 0x45;
constexpr uint8_t CmdCommitBypasses = 0x46;
constexpr uint8_t CmdLimiterThreshold = 0x50;
constexpr uint8_t CmdLimiterOutput = 0x51;
constexpr uint8_t CmdLimiterControlFlags = 0x52;
constexpr uint8_t CmdPeakThresholdOffset = 0x60;
constexpr uint8_t CmdPeakTriggerLevel = 0x61;
constexpr uint8_t CmdPeakReductionLevel = 0x62;
constexpr uint8_t CmdPeakAttackTime = 0x63;
constexpr uint8_t CmdPeakReleaseTime = 0x64;
constexpr uint8_t CmdByteB0 = 0xB0;
constexpr uint8_t CmdByteB1 = 0xB1;
constexpr uint8_t CmdByteB2 = 0xB2;
constexpr uint8_t CmdByteB3 = 0xB3;
constexpr uint8_t CmdWordByteB4 = 0xB4;
constexpr uint8_t CmdWordB5 = 0xB5;
constexpr uint8_t CmdGuardedB6 = 0xB6;
constexpr uint8_t CmdWordB7 = 0xB7;
constexpr uint8_t CmdByteB8 = 0xB8;
constexpr uint8_t CmdVolume = 0xB9;

// The only rc value Exchange accepts in a reply.
constexpr uint8_t RcSuccess = 1;
// One event record is an id byte followed by a 16-bit data word, read at Pos and Pos + 1 in
// OnData.
constexpr int EventRecordSize = 3;
constexpr int TimeslotDayBytes = 9;
constexpr int BypassBytes = 10;
constexpr int BypassDateOnlyBytes = 6;
// The name starts right after the time stamp, so a reply's name length is cnt minus this offset.
constexpr int UserDataNameOffset = offsetof(user_data_t, installer);
// A time stamp and at least one byte of name (the NUL of an empty one), at most 50 bytes.
constexpr int UserDataMinCnt = UserDataNameOffset + 1;
constexpr int UserDataMaxCnt = sizeof(user_data_t);
// rc is one byte, so ReadSettings can ask for at most 256 descriptors, indexes 0 to 255.
constexpr int LastSettingIndex = 255;
// The top bit of the release-time word carries the enabled flag; the low 15 bits carry the time.
constexpr uint16_t ReleaseTimeEnabled = 0x8000;

// File-scope limits, so SetLimitsMs changes them for every handler at once.
int g_WriteLimitMs = CAppDataHandler::WriteTimeoutMs;
int g_ReplyLimitMs = CAppDataHandler::ReplyTimeoutMs;

int64_t NowMs()
{
    using namespace std::chrono;
    // A steady clock, so time stamps given to the resync rule never jump when the wall clock is
    // set.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

clock_time_t ToClockTime(const QDateTime& DateTime)
{
    const QDate Date = DateTime.date();
    const QTime Time = DateTime.time();
    clock_time_t Clock;
    Clock.minute = static_cast<uint8_t>(Time.minute());
    Clock.hour = static_cast<uint8_t>(Time.hour());
    Clock.day = static_cast<uint8_t>(Date.day());
    Clock.month = static_cast<uint8_t>(Date.month());
    // Years before 2000 are stored as 0, and 2024 is stored as 24.
    Clock.year = Date.year() >= 2000 ? static_cast<uint8_t>(Date.year() - 2000) : 0;
    // Qt numbers Monday as 1 and Sunday as 7, so the limiter gets 0 for Monday and 6 for Sunday.
    Clock.weekday = static_cast<uint8_t>(Date.dayOfWeek() - 1);
    return Clock;
}

// The limiter's fields are wall-clock fields: kept in UTC, which no daylight saving touches, so
// an hour the local zone skips or repeats stands as the limiter holds it.
void FromClockTime(const clock_time_t& Clock, QDateTime& DateTime)
{
    // The two-digit year is read as 20xx, the reverse of ToClockTime.
    DateTime = QDateTime(QDate(Clock.year + 2000, Clock.month, Clock.day),
                         QTime(Clock.hour, Clock.minute), Qt::UTC);
}

// The longest prefix of Utf8 of at most MaxBytes bytes that ends on a character boundary.
QByteArray CutUtf8(const QByteArray& Utf8, int MaxBytes)
{
    if (Utf8.size() <= MaxBytes)
        return Utf8;
    // Utf8.at(MaxBytes) is the first byte past the cut. If it is a continuation byte, the cut
    // would split a character. For "Müller" (ü is two bytes) with MaxBytes 2, at(2) is the second
    // byte of ü, so Cut drops to 1 and the result is "M".
    int Cut = MaxBytes;
    // Never end inside a multi-byte sequence: back off continuation bytes (10xxxxxx).
    while (Cut > 0 && (static_cast<uint8_t>(Utf8.at(Cut)) & 0xC0) == 0x80)
        --Cut;
    return Utf8.left(Cut);
}
}

int CAppDataHandler::WriteLimitMs()
{
    return g_WriteLimitMs;
}

int CAppDataHandler::ReplyLimitMs()
{
    return g_ReplyLimitMs;
}

void CAppDataHandler::SetLimitsMs(int WriteMs, int ReplyMs)
{
    g_WriteLimitMs = WriteMs;
    g_ReplyLimitMs = ReplyMs;
}

CAppDataHandler::CAppDataHandler() = default;

CAppDataHandler::~CAppDataHandler() = default;

void CAppDataHandler::Init(QObject* pReceiver, const char* DataSlot, const char* EventSlot,
                           const char* DebugSlot, bool DropNewWhenFull)
{
    // Chooses whether a push into a full ring drops the new reply or makes room for it.
    m_ReplyRing.SetDropNewWhenFull(DropNewWhenFull);
    // Drops every earlier connection from this object, so calling Init again does not deliver each
    // signal twice.
    disconnect(this, nullptr, nullptr, nullptr);
    connect(this, SIGNAL(sig_DataAvailable(CAppDataHandler*, bool)), pReceiver, DataSlot);
    connect(this, SIGNAL(sig_AsyncEvent(CAppDataHandler*, ev_event_t)), pReceiver, EventSlot);
    connect(this, SIGNAL(sig_AsyncDebug(CAppDataHandler*, CAppReplyReport)), pReceiver, DebugSlot);
    // The signals are emitted on the read thread and cross to the receiver's thread, which needs
    // the argument types registered.
    qRegisterMetaType<CAppReplyReport>("CAppReplyReport");
    qRegisterMetaType<ev_event_t>("ev_event_t");
    m_Resync.Connected();
}

bool CAppDataHandler::Transact(const CAppSendReport& Request, CAppReplyReport& Reply, int TimeoutMs)
{
    // When the rule wants an echo first and that echo exchange fails, the request itself is never
    // written.
    if (m_Resync.Start() == CResyncRule::Next::SendEcho && !Resync(TimeoutMs))
        return false;
    // Stale replies are cleared before the write, so only replies that arrive after it can be
    // taken.
    m_ReplyRing.Clear();
    return Send(Request) && Await(TimeoutMs, Reply);
}

bool CAppDataHandler::Resync(int TimeoutMs)
{
    CAppSendReport Echo;
    if (!PrepareRequest(Echo, CmdEcho, 0) || Echo.GetDataSize() < CResyncRule::TokenBytes)
        return false;
    // The token is written as 32 bits at offset 0, and cnt is set to the offset SetU32 returns, so
    // it covers exactly the token.
    Echo.SetCnt(Echo.SetU32(0, m_Resync.Token()));
    // What came since the last transaction is stale, but tells the rule what the limiter did.
    CAppReplyReport Received;
    // Timeout 0 empties the ring without waiting, and each leftover reply still updates the rule.
    while (ReadReply(Received, 0))
        m_Resync.Arrived(Received, NowMs());
    return Send(Echo) && Await(TimeoutMs, Received);
}

bool CAppDataHandler::Send(const CAppSendReport& Report)
{
    const bool Done = WriteRequest(Report, WriteLimitMs());
    // A write only counts when the rule, told whether the write succeeded, says to wait for a
    // reply.
    return m_Resync.Written(Report.GetCmd(), Done, NowMs()) == CResyncRule::Next::Wait;
}

bool CAppDataHandler::Await(int TimeoutMs, CAppReplyReport& Reply)
{
    // All reads share one deadline, so dropped replies do not extend the total wait beyond
    // TimeoutMs.
    const QDeadlineTimer Deadline(TimeoutMs);
    while (ReadReply(Reply, int(Deadline.remainingTime())))
    {
        // Replies the rule marks Drop are discarded and the read is retried. Any other verdict
        // leaves the reply in Reply and ends the wait.
        if (m_Resync.Arrived(Reply, NowMs()) != CResyncRule::Next::Drop)
            return true;
    }
    // When the deadline passes with no reply taken, the rule decides whether the wait counts as a
    // failure.
    return m_Resync.WaitEnded() != CResyncRule::Next::Fail;
}

bool CAppDataHandler::WriteRequest(const CAppSendReport& Request, int TimeoutMs)
{
    CUsbHidPipe* pPipe = GetPipe();
    if (pPipe == nullptr)
        return false;
    // The HID layer writes from a mutable buffer; the caller's request stays untouched.
    CUsbHidReport Copy(Request);
    // The pipe signals success by returning 0.
    return pPipe->Write(Copy, TimeoutMs) == 0;
}

bool CAppDataHandler::ReadReply(CAppReplyReport& Reply, int TimeoutMs)
{
    return m_ReplyRing.Pop(Reply, TimeoutMs);
}

bool CAppDataHandler::OnData(CUsbHidReport& Report)
{
    // The read loop reuses its report for the next read: keep a copy.
    CAppReplyReport Received;
    // The copy lets the HID layer overwrite its own report on the next read without affecting the
    // one being handled.
    Received = Report;

    switch (Received.GetCmd())
    {
        case CmdEventReport:
        {
            // Only whole records inside the report exist, whatever cnt claims.
            const int Bytes = std::min<int>(Received.GetCnt(), std::max(Received.GetDataSize(), 0));
            for (int Pos = 0; Pos + EventRecordSize <= Bytes; Pos += EventRecordSize)
            {
                ev_event_t Event;
                Event.id = Received.GetU8(static_cast<uint8_t>(Pos));
                Event.data = static_cast<int16_t>(Received.GetU16(static_cast<uint8_t>(Pos + 1)));
                emit sig_AsyncEvent(this, Event);
            }
            return true;
        }
        case CmdDebugReport: emit sig_AsyncDebug(this, Received); return true;
        default:
        {
            const bool Stored = m_ReplyRing.Push(Received);
            // The receiver also hears about a reply that the full ring did not store, with Stored
            // false.
            emit sig_DataAvailable(this, Stored);
            return Stored;
        }
    }
}

void CAppDataHandler::SetAbortFlag()
{
    m_AbortFlag = true;
}

bool CAppDataHandler::PrepareRequest(CAppSendReport& Request, uint8_t Cmd, uint8_t Rc)
{
    CUsbHidPipe* pPipe = GetPipe();
    if (pPipe == nullptr || pPipe->CheckPresent() != 0)
        return false;
    pPipe->PrepareOutputReport(&Request);
    Request.SetCmd(Cmd);
    Request.SetRc(Rc);
    return true;
}

bool CAppDataHandler::Exchange(const CAppSendReport& Request, CAppReplyReport& Reply)
{
    // The setters write nothing that does not fit, so such a frame would go out wrong.
    if (Request.GetDataSize() < 0 || Request.GetCnt() > Request.GetDataSize())
        return false;
    if (!Transact(Request, Reply, ReplyLimitMs()))
        return false;
    // The transaction can succeed and still yield false, for a reply to another command or an rc
    // other than 1.
    return Reply.GetCmd() == Request.GetCmd() && Reply.GetRc() == RcSuccess;
}

bool CAppDataHandler::Fetch(uint8_t Cmd, uint8_t Rc, int Expected, CAppReplyReport& Reply)
{
    CAppSendReport Request;
    if (!PrepareRequest(Request, Cmd, Rc))
        return false;
    // Checking Expected against the data size keeps the caller's later GetBytes of Expected bytes
    // inside the report.
    return Exchange(Request, Reply) && Reply.GetCnt() == Expected
           && Expected <= Reply.GetDataSize();
}

bool CAppDataHandler::SendPayload(uint8_t Cmd, uint8_t Rc, const void* pPayload, int len)
{
    CAppSendReport Request;
    CAppReplyReport Reply;
    if (!PrepareRequest(Request, Cmd, Rc))
        return false;
    // Rejects an oversized payload before the uint8_t cast below could shrink len.
    if (len > Request.GetDataSize())
        return false;
    // The commit commands pass nullptr with length 0, so their request carries an empty payload.
    Request.SetCnt(Request.SetBytes(0, pPayload, static_cast<uint8_t>(len)));
    return Exchange(Request, Reply);
}

bool CAppDataHandler::ReadSystemInfo()
{
    CAppReplyReport Reply;
    if (!Fetch(CmdSystemInfo, 0, CSystemInfo::Size, Reply))
        return false;
    uint8_t Bytes[CSystemInfo::Size];
    Reply.GetBytes(0, Bytes, sizeof(Bytes));
    // m_SystemInfo changes only after the whole reply has passed Fetch's length test.
    m_SystemInfo.SetBytes(Bytes);
    return true;
}

bool CAppDataHandler::GetClock(QDateTime& DateTime)
{
    CAppReplyReport Reply;
    if (!Fetch(CmdGetClock, 0, sizeof(clock_time_t), Reply))
        return false;
    clock_time_t Clock;
    Reply.GetBytes(0, &Clock, sizeof(Clock));
    FromClockTime(Clock, DateTime);
    return true;
}

bool CAppDataHandler::SetClock(const QDateTime& DateTime)
{
    const clock_time_t Clock = ToClockTime(DateTime);
    return SendPayload(CmdSetClock, 0, &Clock, sizeof(Clock));
}

bool CAppDataHandler::SendEchoCommand(const void* pData, uint8_t len, CAppReplyReport& Reply)
{
    CAppSendReport Request;
    if (!PrepareRequest(Request, CmdEcho, 0))
        return false;
    if (len > Request.GetDataSize())
        return false;
    Request.SetCnt(Request.SetBytes(0, pData, len));
    // The reply must carry back exactly as many bytes as were sent. Its content is not compared.
    return Exchange(Request, Reply) && Reply.GetCnt() == len;
}

bool CAppDataHandler::GetUserData(QDateTime& Timestamp, QString& Installer)
{
    CAppSendReport Request;
    CAppReplyReport Reply;
    if (!PrepareRequest(Request, CmdGetUserData, 0) || !Exchange(Request, Reply))
        return false;
    const int Cnt = Reply.GetCnt();
    // cnt must hold at least the time stamp and one name byte, must not exceed user_data_t, and
    // must lie inside the report.
    if (Cnt < UserDataMinCnt || Cnt > UserDataMaxCnt || Cnt > Reply.GetDataSize())
        return false;

    clock_time_t Clock;
    Reply.GetBytes(0, &Clock, sizeof(Clock));
    QByteArray Name(Cnt - UserDataNameOffset, '\0');
    Reply.GetBytes(UserDataNameOffset, Name.data(), static_cast<uint8_t>(Name.size()));
    // The name ends at the first NUL. If there is none, every byte after the time stamp is taken
    // as name.
    const int Nul = Name.indexOf('\0');
    if (Nul >= 0)
        Name.truncate(Nul);

    FromClockTime(Clock, Timestamp);
    Installer = QString::fromUtf8(Name);
    return true;
}

bool CAppDataHandler::SetUserData(const QString& Installer)
{
    CAppSendReport Request;
    CAppReplyReport Reply;
    if (!PrepareRequest(Request, CmdSetUserData, 0))
        return false;
    // The limiter keeps 50 bytes of name; the NUL must fit the payload as well.
    const int MaxBytes = std::min(user_data_t::MaxInstallerBytes, Request.GetDataSize() - 1);
    // True when the output report has no payload room at all.
    if (MaxBytes < 0)
        return false;
    const QByteArray Name = CutUtf8(Installer.toUtf8(), MaxBytes);
    uint8_t Pos = Request.SetBytes(0, Name.constData(), static_cast<uint8_t>(Name.size()));
    Pos = Request.SetU8(Pos, 0);
    // cnt counts the name and its NUL. "Bob" is sent as four bytes, B o b 0, with cnt 4.
    Request.SetCnt(Pos);
    return Exchange(Request, Reply);
}

bool CAppDataHandler::SetByte30(uint8_t Value)
{
    return SendByteCommand(CmdByte30, Value, 0);
}

bool CAppDataHandler::GetCalendarInfo(calendar_info_t* pInfo)
{
    CAppReplyReport Reply;
    if (!Fetch(CmdGetCalendarInfo, 0, sizeof(calendar_info_t), Reply))
        return false;
    Reply.GetBytes(0, pInfo, sizeof(calendar_info_t));
    return true;
}

bool CAppDataHandler::GetTimeslots(uint8_t Day, void* pBuffer9)
{
    CAppReplyReport Reply;
    if (!Fetch(CmdGetTimeslots, Day, TimeslotDayBytes, Reply))
        return false;
    Reply.GetBytes(0, pBuffer9, TimeslotDayBytes);
    return true;
}

bool CAppDataHandler::SetTimeslots(uint8_t Day, timeslot_entry_t Slot0, timeslot_entry_t Slot1,
                                   timeslot_entry_t Slot2)
{
    const timeslot_entry_t Slots[3] = {Slot0, Slot1, Slot2};
    // Three entries must fill the nine bytes GetTimeslots reads back, which rules out padding.
    static_assert(sizeof(Slots) == TimeslotDayBytes, "a day is three packed timeslots");
    return SendPayload(CmdSetTimeslots, Day, Slots, sizeof(Slots));
}

bool CAppDataHandler::CommitTimeslots()
{
    return SendPayload(CmdCommitTimeslots, 0, nullptr, 0);
}

bool CAppDataHandler::GetBypass(uint8_t Index, void* pBuffer10)
{
    CAppReplyReport Reply;
    if (!Fetch(CmdGetBypass, Index, BypassBytes, Reply))
        return false;
    Reply.GetBytes(0, pBuffer10, BypassBytes);
    return true;
}

bool CAppDataHandler::GetBypassDateOnly(uint8_t Index, void* pBuffer6)
{
    CAppReplyReport Reply;
    // The same command as GetBypass; the reply's cnt decides which of the two lengths is accepted.
    if (!Fetch(CmdGetBypass, Index, BypassDateOnlyBytes, Reply))
        return false;
    Reply.GetBytes(0, pBuffer6, BypassDateOnlyBytes);
    return true;
}

bool CAppDataHandler::SetBypass(uint8_t Index, bypass_point_t Start, bypass_point_t End)
{
    const bypass_point_t Points[2] = {Start, End};
    static_assert(sizeof(Points) == BypassBytes, "a bypass is two packed points");
    return SendPayload(CmdSetBypass, Index, Points, sizeof(Points));
}

bool CAppDataHandler::SetBypassDateOnly(uint8_t Index, bypass_date_t Start, bypass_date_t End)
{
    const bypass_date_t Dates[2] = {Start, End};
    static_assert(sizeof(Dates) == BypassDateOnlyBytes, "a date-only bypass is two packed dates");
    // The same command as SetBypass; the limiter tells the two forms apart by cnt, 6 here and 10
    // there.
    return SendPayload(CmdSetBypass, Index, Dates, sizeof(Dates));
}

bool CAppDataHandler::CommitBypasses()
{
    return SendPayload(CmdCommitBypasses, 0, nullptr, 0);
}

bool CAppDataHandler::SetLimiterThreshold(int16_t Value)
{
    return SendWordCommand(CmdLimiterThreshold, Value, 0);
}

bool CAppDataHandler::SetLimiterOutput(int16_t Value)
{
    return SendWordCommand(CmdLimiterOutput, Value, 0);
}

bool CAppDataHandler::SetLimiterControlFlags(uint16_t Flags)
{
    // The cast only reinterprets the bits; SendWordCommand casts back to uint16_t, so all 16 flag
    // bits go out unchanged.
    return SendWordCommand(CmdLimiterControlFlags, static_cast<int16_t>(Flags), 0);
}

bool CAppDataHandler::SetPeakLimiterThresholdOffset(uint8_t Value)
{
    return SendByteCommand(CmdPeakThresholdOffset, Value, 0);
}

bool CAppDataHandler::SetPeakLimiterTriggerLevel(uint8_t Value)
{
    return SendByteCommand(CmdPeakTriggerLevel, Value, 0);
}

bool CAppDataHandler::SetPeakLimiterReductionLevel(uint8_t Value)
{
    return SendByteCommand(CmdPeakReductionLevel, Value, 0);
}

bool CAppDataHandler::SetPeakLimiterAttackTime(int16_t Value)
{
    return SendWordCommand(CmdPeakAttackTime, Value, 0);
}

bool CAppDataHandler::SetPeakLimiterReleaseTime(uint16_t Value, bool Enabled)
{
    // For example, 300 (0x012C) with Enabled is sent as 0x812C. Without Enabled, a value that
    // already has bit 15 set keeps it.
    if (Enabled)
        Value |= ReleaseTimeEnabled;
    return SendWordCommand(CmdPeakReleaseTime, static_cast<int16_t>(Value), 0);
}

bool CAppDataHandler::SetByteB0(uint8_t Value)
{
    return SendByteCommand(CmdByteB0, Value, 0);
}

bool CAppDataHandler::SetByteB1(uint8_t Value)
{
    return SendByteCommand(CmdByteB1, Value, 0);
}

bool CAppDataHandler::SetByteB2(uint8_t Value)
{
    return SendByteCommand(CmdByteB2, Value, 0);
}

bool CAppDataHandler::SetByteB3(uint8_t Value)
{
    return SendByteCommand(CmdByteB3, Value, 0);
}

bool CAppDataHandler::SetWordByteB4(uint16_t Word, uint8_t Value)
{
    CAppSendReport Request;
    CAppReplyReport Reply;
    if (!PrepareRequest(Request, CmdWordByteB4, 0))
        return false;
    // Each setter returns the next offset, so the word lands at 0, the byte at 2, and cnt ends as
    // 3.
    Request.SetCnt(Request.SetU8(Request.SetU16(0, Word), Value));
    return Exchange(Request, Reply);
}

bool CAppDataHandler::SetWordB5(int16_t Value)
{
    return SendWordCommand(CmdWordB5, Value, 0);
}

bool CAppDataHandler::SendGuardedB6(uint8_t Value)
{
    CAppSendReport Request;
    CAppReplyReport Reply;
    if (!PrepareRequest(Request, CmdGuardedB6, 0))
        return false;
    // The guard word goes first and the value after it, so cnt covers five bytes.
    Request.SetCnt(Request.SetU8(Request.SetU32(0, GuardWordB6), Value));
    return Exchange(Request, Reply);
}

bool CAppDataHandler::SetWordB7(int16_t Value)
{
    return SendWordCommand(CmdWordB7, Value, 0);
}

bool CAppDataHandler::SetByteB8(uint8_t Value)
{
    return SendByteCommand(CmdByteB8, Value, 0);
}

bool CAppDataHandler::SetVolume(int16_t Value)
{
    return SendWordCommand(CmdVolume, Value, 0);
}

bool CAppDataHandler::SendByteCommand(uint8_t Cmd, uint8_t Value, uint8_t Rc)
{
    CAppSendReport Request;
    CAppReplyReport Reply;
    if (!PrepareRequest(Request, Cmd, Rc))
        return false;
    // cnt is the offset SetU8 returns, one byte of payload.
    Request.SetCnt(Request.SetU8(0, Value));
    return Exchange(Request, Reply);
}

bool CAppDataHandler::SendWordCommand(uint8_t Cmd, int16_t Value, uint8_t Rc)
{
    CAppSendReport Request;
    CAppReplyReport Reply;
    if (!PrepareRequest(Request, Cmd, Rc))
        return false;
    Request.SetCnt(Request.SetU16(0, static_cast<uint16_t>(Value)));
    return Exchange(Request, Reply);
}

bool CAppDataHandler::WriteRaw(const void* pData, int len, int TimeoutMs)
{
    CUsbHidPipe* pPipe = GetPipe();
    if (pPipe == nullptr)
        return false;
    CAppSendReport Request;
    // Unlike PrepareRequest, this neither checks that the device is present nor sets cmd, rc or
    // cnt. The raw bytes fill the payload area as they are.
    pPipe->PrepareOutputReport(&Request);
    if (len < 0 || len > Request.GetDataSize())
        return false;
    Request.SetBytes(0, pData, static_cast<uint8_t>(len));
    // Goes straight to the pipe, so the ring and the resync rule are left untouched and no reply
    // is awaited.
    return pPipe->Write(Request, TimeoutMs) == 0;
}

bool CAppDataHandler::ReadSettings(CLimiterSettingList& List)
{
    List.Clear();
    CAppSendReport Request;
    if (!PrepareRequest(Request, CmdGetSetting, 0))
        return false;
    for (int Index = 0; Index <= LastSettingIndex; ++Index)
    {
        CAppReplyReport Reply;
        // The same request is reused for every index; only rc changes, and it names the descriptor
        // asked for.
        Request.SetRc(static_cast<uint8_t>(Index));
        if (!Exchange(Request, Reply))
            return false;
        // An empty reply marks the end of the list. The read counts as successful only if every
        // appended descriptor is valid.
        if (Reply.GetCnt() == 0)
            return List.AllValid();
        List.Append(CLimiterSetting(Reply));
    }
    // rc is one byte: a limiter that has not ended its list by then is not understood.
    return false;
}

bool CAppDataHandler::GetSettingValue(CLimiterSettingList& List, uint8_t Index, int16_t* pOut)
{
    CAppSendReport Request;
    CAppReplyReport Reply;
    if (!PrepareRequest(Request, CmdGetSettingValue, Index) || !Exchange(Request, Reply))
        return false;
    // Decoding works on a copy, so the cnt change below never alters the reply the transaction
    // returned.
    CAppReplyReport Copy(Reply);
    if (List.DecodeSettingValue(Copy, Index, pOut))
        return true;
    // An 8-bit value may come with cnt 1: read the two bytes anyway.
    Copy.SetCnt(2);
    // The second try forces cnt to 2, so a reply of cnt 1 is decoded as a full 16-bit value.
    return List.DecodeSettingValue(Copy, Index, pOut);
}

bool CAppDataHandler::SetSettingValue(CLimiterSettingList& List, uint8_t Index, int16_t Value,
                                      bool Masked)
{
    CAppSendReport Request;
    CAppReplyReport Reply;
    if (!PrepareRequest(Request, CmdSetSettingValue, 0))
        return false;
    // Encoding can fail for an index or value the list rejects; then nothing is sent.
    const bool Encoded = Masked ? List.EncodeSettingValueMasked(Request, Index, Value)
                                : List.EncodeSettingValue(Request, Index, Value);
    return Encoded && Exchange(Request, Reply);
}

bool CAppDataHandler::SetSetting(CLimiterSettingList& List, uint8_t Index, int16_t Value)
{
    // SetSetting always uses the masked encoding, and SetSettingUnmasked below always uses the
    // plain one.
    return SetSettingValue(List, Index, Value, true);
}

bool CAppDataHandler::SetSettingUnmasked(CLimiterSettingList& List, uint8_t Index, int16_t Value)
{
    return SetSettingValue(List, Index, Value, false);
}
